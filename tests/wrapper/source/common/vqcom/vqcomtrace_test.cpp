// Trace lines: header form, the message cut, the process name, and which entry gets the line.
#include "vqcomtrace.h"

#include "vqcomtesthelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// This program's name as the header shows it (the test programs' names carry no '.'), whatever
// folder the checkout lies in.
const std::string kThisProcessName = program_invocation_short_name;

// The header with this program's name, a thread id and a time text, followed by the message.
bool MatchesHeaderForm(const std::string& line, const std::string& message) {
    const std::string prefix = "----------------[" + kThisProcessName + ",";
    if (line.compare(0, prefix.size(), prefix) != 0) return false;
    size_t at = prefix.size();
    const size_t digits = line.find_first_not_of("0123456789", at);
    if (digits == at || digits == std::string::npos || line[digits] != ',') return false;
    at = digits + 1;
    const std::string time = "dd/dd/dddd dd:dd:dd]\r\n";  // d: any decimal digit
    if (line.size() < at + time.size()) return false;
    for (size_t i = 0; i < time.size(); ++i, ++at) {
        const bool digit = line[at] >= '0' && line[at] <= '9';
        if (time[i] == 'd' ? !digit : line[at] != time[i]) return false;
    }
    return line.substr(at) == message;
}

TEST(vqcom_Trace, HeaderThenMessageToTheErrorEntry) {
    vqcomtest::TraceCapture capture;
    WriteErrorTrace("value %d without line break", 7);
    WriteTrace("second entry\r\n");
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(capture.Entries(), (std::vector<int>{6, 5}));
    // "----------------[name,thread,DD/MM/YYYY HH:MM:SS]\r\n" and the message as formatted.
    EXPECT_TRUE(MatchesHeaderForm(lines[0], "value 7 without line break")) << lines[0];
    EXPECT_EQ(capture.Messages()[1], "second entry\r\n");
}

TEST(vqcom_Trace, LongMessageKeepsItsFirst4049Characters) {
    vqcomtest::TraceCapture capture;
    const std::string message(5000, 'm');
    WriteErrorTrace("%s", message.c_str());
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0], std::string(4049, 'm'));

    WriteTraceMessage("%s", message.c_str());
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(capture.Entries()[1], 5);
    EXPECT_EQ(lines[1], std::string(2049, 'm'));  // no header
}

TEST(vqcom_Trace, ProcessNameFromPath) {
    struct Case {
        const char* name;
        const char* path;
        const char* process;
    };
    constexpr Case kCases[] = {
        {"windows executable", "C:\\Apps\\Client.exe", "Client"},
        {"dot in a folder only", "C:\\My.Apps\\Client", "Client"},
        {"linux program in a hidden folder", "/home/user/.local/bin/client", "client"},
        {"dots in folder and name", "/opt/app.d/client.sh", "client"},
        {"linux path", "/usr/local/bin/client", "client"},
        {"no separator", "client.bin", "client"},
        {"no separator, no extension", "client", "client"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        char name[MAX_PATH + 1];
        vqCOM::ProcessNameFromPath(c.path, name, sizeof name);
        EXPECT_STREQ(name, c.process);
    }
}

}  // namespace
