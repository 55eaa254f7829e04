// The Windows formatters and the system message texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

// A plain function pointer lets each row carry its own argument list: the lambdas capture nothing,
// so they convert to one type, and the formatter runs inside the test rather than while the table
// is built.
struct FormatCase {
    const char* name;
    std::string (*run)();
    const char* expected;
};

// The wsprintf family writes at most 1024 bytes with the terminator, which is why this buffer size
// holds any result. The returned count, not the terminator, sets the length of the string.
std::string Print(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = wvsprintfA(buffer, format, args);
    va_end(args);
    return std::string(buffer, size_t(n));
}

// The expected Grüße text is split after \xDF because the next letter, e, is a hex digit and would
// be read as part of the escape. The euro sign is byte 0x80 in code page 1252, while U+0100 has no
// place there and becomes "?". In the width row, "%5.2s" first cuts "xyz" to "xy", then pads to
// five. "%f" takes no argument, so the 9 is still there for "%d".
const FormatCase kFormats[] = {
    {"trace line", [] { return Print("Exception %08x thrown in File %s Line %d\r\n", 0x80070057u, "file.cpp", 42); },
     "Exception 80070057 thrown in File file.cpp Line 42\r\n"},
    {"UTF-16 text in the ANSI code page", [] { return Print("[%ws]", u"Grüße €"); },
     "[Gr\xFC\xDF"
     "e \x80]"},
    {"%S is UTF-16 text too", [] { return Print("%S", u"a\u0100"); }, "a?"},
    {"NULL strings",
     [] { return Print("%s %ws", static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr)); },
     "(null) (null)"},
    {"32-bit long", [] { return Print("%ld %lu %lx", LONG(-5), ULONG(4000000000u), ULONG(255)); }, "-5 4000000000 ff"},
    {"64-bit", [] { return Print("%I64d %I64u", LONGLONG(-9000000000LL), ULONGLONG(18000000000000000000ULL)); },
     "-9000000000 18000000000000000000"},
    {"width, precision, char", [] { return Print("%-4s|%5.2s|%c|%03d", "ab", "xyz", 'Q', 7); }, "ab  |   xy|Q|007"},
    {"no floats in wsprintfA", [] { return Print("%f|%d", 9); }, "f|9"},
};

TEST(OleautFormat, WindowsConversions) {
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.expected);
    }
}

TEST(OleautFormat, WsprintfStopsAt1024Bytes) {
    std::string longText(2000, 'x');
    char buffer[1100];
    // The buffer is larger than 1024 bytes, so the cut comes from the function's own limit: 1023
    // characters and the NUL.
    EXPECT_EQ(wsprintfA(buffer, "%s", longText.c_str()), 1023);
    EXPECT_EQ(buffer[1023], '\0');
}

TEST(OleautFormat, SnprintfTerminatesOnlyWithRoom) {
    char buffer[6];
    // The "#" filling shows which bytes a call left untouched.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(_snprintf(buffer, 6, "%d", 1234), 4);
    EXPECT_STREQ(buffer, "1234");
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(_snprintf(buffer, 4, "%d", 1234), 4);  // fills the buffer: no terminator
    EXPECT_EQ(std::string(buffer, 5), "1234#");
    std::memset(buffer, '#', sizeof(buffer));
    // Text that does not fit gives -1 instead of the needed length, and the three bytes that fit
    // are written without a terminator.
    EXPECT_EQ(_snprintf(buffer, 3, "%s", "abcdef"), -1);
    EXPECT_EQ(std::string(buffer, 4), "abc#");
    // Only the length is checked: 1.00 and 1.01 both have four characters, so the rounding of
    // 1.005 does not matter.
    EXPECT_EQ(_snprintf(buffer, 6, "%.2f", 1.005), 4);
}

struct MessageCase {
    DWORD code;
    const char* text;
};

// The table mixes HRESULTs with a plain Win32 code (2), since both go through the same lookup. The
// line break at the end belongs to the system text.
constexpr MessageCase kMessages[] = {
    {0x80070057, "The parameter is incorrect.\r\n"},
    {0x80004005, "Unspecified error\r\n"},
    {0x80004001, "Not implemented\r\n"},
    {0x80090005, "Bad Data.\r\n"},
    {0x8002000B, "Invalid index.\r\n"},
    {0x80040154, "Class not registered\r\n"},
    {0x80020005, "Type mismatch.\r\n"},
    {0x80070020, "The process cannot access the file because it is being used by another process.\r\n"},
    {2, "The system cannot find the file specified.\r\n"},
};

TEST(OleautSystemMessages, EnglishTexts) {
    for (const auto& c : kMessages) {
        SCOPED_TRACE(c.code);
        char* text = nullptr;
        // With ALLOCATE_BUFFER the buffer argument is really the address of a pointer that
        // receives the block, hence the cast. The caller frees the block with LocalFree, which
        // returns NULL on success.
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, c.code, 0,
                                 reinterpret_cast<LPSTR>(&text), 0, nullptr);
        EXPECT_NE(text, nullptr);
        if (text == nullptr) continue;
        EXPECT_EQ(std::string(text, n), c.text);
        EXPECT_EQ(LocalFree(text), nullptr);
    }
}

TEST(OleautSystemMessages, FailuresAndInserts) {
    char buffer[64];
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80041234, 0, buffer, sizeof(buffer), nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
    // The text has 29 characters with its line break, so room for 10 makes the call fail.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80070057, 0, buffer, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

    // A text with an insert: kept as written when inserts are ignored, refused without arguments.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 0x80030002, 0, buffer,
                             sizeof(buffer), nullptr);
    EXPECT_EQ(std::string(buffer, n), "%1 could not be found.\r\n");
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80030002, 0, buffer, sizeof(buffer), nullptr), 0u);
    // ARGUMENT_ARRAY makes the last parameter an array of pointer-sized values instead of a
    // va_list. %1 is a string by default, %2!d! prints the 7 as a number, %% gives one percent
    // sign and %n a line break.
    DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>("a.dat"), 7};
    n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1 at %2!d!%%%n", 0, 0, buffer,
                       sizeof(buffer), reinterpret_cast<va_list*>(arguments));
    EXPECT_EQ(std::string(buffer, n), "a.dat at 7%\r\n");
}

}  // namespace
