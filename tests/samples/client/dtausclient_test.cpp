// The sample client run as a user runs it: its exit codes, its messages, the files it writes and
// the XML it prints, on the bundled samples and on bad input, with names that hold umlauts and
// blanks.
#include <atlbase.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VQTALDT2.h"
#include "bin_folder.h"
#include "module_registration.h"
#include "scoped_hive.h"

// Runs dtausclient and the tools beside it as child processes and checks their exit codes, their
// output and the files they leave. ClientTest gives each test a registry hive and a folder;
// RunProgram starts the child with this process's environment, waits for it and returns what it
// printed as an Outcome. Several tests chain runs: the XML that one run prints is stored,
// sometimes edited or recoded, converted back by a second run, and the result compared byte for
// byte with the sample.
extern char** environ;

namespace {

const std::string kSamples = VQ_SAMPLE_DATA;

std::string ReadBytes(const std::string& path) {
    // A file that cannot be opened reads as empty text, without an error of its own.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are written before
    // a child process opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Paths are bytes on Linux: the names stay UTF-8 as given.
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// text recoded from one encoding to another by iconv; the test's texts always convert.
std::string Recode(const std::string& text, const char* from, const char* to) {
    iconv_t converter = iconv_open(to, from);
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
    // Four bytes for each input byte is ample: the widest growth here is ASCII to UTF-16, one byte
    // to two.
    std::string out(text.size() * 4 + 4, '\0');
    // iconv wants a pointer to non-const text although it only reads the input.
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* next = out.data();
    size_t outLeft = out.size();
    EXPECT_NE(static_cast<size_t>(-1), iconv(converter, &in, &inLeft, &next, &outLeft)) << from << " to " << to;
    iconv_close(converter);
    // outLeft is the part iconv did not fill. "Ü" as UTF-8 has 2 bytes and gets a buffer of 12;
    // UTF-16LE uses 2 of them, 10 are left, and the result is cut to 2.
    out.resize(out.size() - outLeft);
    return out;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced, so "UTF-8" hits the XML declaration at the head of a
    // document. A text that is not found fails the test, as the case would otherwise run on
    // unchanged input.
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// What a program run gave: its exit code (128 + the signal when it was killed) and its output.
struct Outcome {
    // Stays -1 when the program could not be started; a finished child cannot give this value.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with the arguments, stdin empty, stdout and stderr into files of folder.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) {
    // The captures lie in the test's own folder and are removed below, so that Files() does not
    // list them.
    const std::string outPath = folder + "/.stdout", errPath = folder + "/.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers refer to the caller's strings, which outlive the spawn call; the list must end
    // with a null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    Outcome outcome;
    // Takes the path as given and does not search PATH, so callers pass full paths. An error comes
    // back as the return value.
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so fits only void
    // functions.
    EXPECT_EQ(0, spawned) << program;
    if (spawned != 0) return outcome;
    int status = 0;
    // The output files are complete only once the child has ended, so the wait comes before
    // reading them.
    waitpid(child, &status, 0);
    // A child killed by signal 11 gives 139, which cannot be mistaken for one of the client's own
    // codes 0 to 3.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = ReadBytes(outPath);
    outcome.err = ReadBytes(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return outcome;
}

// A hive of the test's own in which the modules are registered (the DOM unless told otherwise),
// and a folder for the test's files; Client runs dtausclient there.
class ClientTest : public ::testing::Test {
protected:
    // The first flag registers the DTAUS module, the second the DOM that the client's XML output
    // needs; the test without registrations uses them separately.
    void Register(bool module, bool dom) {
        if (module) {
            ASSERT_EQ(S_OK, vqtest::RegisterModule(vqtest::BinPath("VQTALDT2.so")));
        }
        if (dom) {
            ASSERT_EQ(S_OK, vqtest::RegisterModule(vqtest::BinPath("libvqmsxml.so")));
        }
    }
    void SetUp() override { Register(true, true); }

    std::string PathOf(const std::string& name) const { return hive_.Folder() + "/" + name; }
    Outcome Client(const std::vector<std::string>& arguments) const {
        return RunProgram(vqtest::BinPath("dtausclient"), arguments, hive_.Folder());
    }
    // The files of the test's folder, the hive's own left out.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(hive_.Folder())) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 asks whether the name begins with the text, so files named
            // after the hive with a suffix are left out too.
            if (name.rfind("registry.hive", 0) != 0) names.insert(name);
        }
        return names;
    }
    // The sample with its first payment's bank code changed to one that names no bank: the file
    // loads (its sums are right), but Validate refuses it.
    std::string MakeValidateRefusedFile() const {
        const std::string path = PathOf("ungueltig.dta");
        EXPECT_EQ(S_OK, CoInitialize(nullptr));
        {
            // The inner block releases both smart pointers before CoUninitialize; a release after
            // it would call into a library that may be gone.
            CComPtr<ITALDTAUSFile> file;
            EXPECT_EQ(S_OK, file.CoCreateInstance(CLSID_TALDTAUSFile, nullptr, CLSCTX_INPROC_SERVER));
            EXPECT_EQ(S_OK, file->Load(CComBSTR((kSamples + "/gutschrift.dta").c_str())));
            CComPtr<ITALDTAUSRecord> record;
            EXPECT_EQ(S_OK, file->get_RecordItem(0, &record));
            // Neither this call nor SaveAs objects to the number, which is why the file can be
            // made with the library itself.
            EXPECT_EQ(S_OK, record->put_HisBankCode(CComBSTR(u"90000000")));
            EXPECT_EQ(S_OK, file->SaveAs(CComBSTR(path.c_str())));
        }
        CoUninitialize();
        return path;
    }

    // As a member it exists before SetUp runs, so the registrations go into this hive.
    vqtest::ScopedHive hive_;
};

TEST_F(ClientTest, SamplesLoadWithTheirExitCode) {
    struct Case {
        const char* file;
        int exitCode;
        const char* out;  // a line the printout holds
        const char* err;  // what stderr holds
    };
    const Case kCases[] = {
        {"lastschrift_umlaute.dta", 0, "JÜRGEN GROß / UND ERIKA GROß", ""},
        {"gutschrift.dta", 0, "Pruefung              in Ordnung", ""},
        {"auslandszahlung.dtazv", 0, "Pruefsumme (Z3)", ""},
        {"fehlerhaft.dta", 1, "Datei", ">E6<"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const Outcome outcome = Client({kSamples + "/" + c.file});
        EXPECT_EQ(c.exitCode, outcome.exitCode) << outcome.err;
        EXPECT_NE(std::string::npos, outcome.out.find(c.out)) << outcome.out;
        // An empty expectation needs its own branch: find("") succeeds on any text and would let
        // unexpected messages pass.
        if (*c.err == '\0')
            EXPECT_EQ("", outcome.err);
        else
            EXPECT_NE(std::string::npos, outcome.err.find(c.err)) << outcome.err;
    }
}

TEST_F(ClientTest, RefusedInputEndsWithExitCodeOneAndWritesNothing) {
    const std::string sample = ReadBytes(kSamples + "/lastschrift_umlaute.dta");
    WriteBytes(PathOf("leer.dta"), "");
    // The cut leaves one payment that loads before the data ends, and the message expected below
    // counts it.
    WriteBytes(PathOf("kurz.dta"), sample.substr(0, 500));
    WriteBytes(PathOf("kaputt.xml"), "<OBJECT FORMAT=\"DTAUS\"><Type>LK</Typ></OBJECT>");
    const Outcome dtausXml = Client({"--xml", kSamples + "/gutschrift.dta"});
    // The output is the raw material of a case below, so the test stops here if the run failed.
    ASSERT_EQ(0, dtausXml.exitCode);
    // Still well-formed XML, but its root element claims the other format.
    WriteBytes(PathOf("falsch.xml"), Replaced(dtausXml.out, "FORMAT=\"DTAUS\"", "FORMAT=\"DTAZV\""));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* err;  // what stderr holds
    };
    // 0x80070002 is the Windows error 2, file not found, as an HRESULT. Where the exact code does
    // not matter, only the start of the message is expected.
    const Case kCases[] = {
        {"missing file", {"--save-copy", PathOf("kopie.dta"), PathOf("fehlt.dta")}, "Fehler 0x80070002"},
        {"empty file", {"--save-copy", PathOf("kopie.dta"), PathOf("leer.dta")}, "Fehler 0x"},
        {"truncated file", {"--save-copy", PathOf("kopie.dta"), PathOf("kurz.dta")}, "Abgebrochen nach 1 Zahlung."},
        {"a data file as XML", {"--from-xml", kSamples + "/gutschrift.dta", PathOf("kopie.dta")}, "Source: "},
        {"XML that is not well-formed", {"--from-xml", PathOf("kaputt.xml"), PathOf("kopie.dta")}, "Line: 1"},
        {"a DTAUS document as DTAZV", {"--from-xml", PathOf("falsch.xml"), PathOf("kopie.dta")}, "Fehler 0x"},
        {"missing XML file", {"--from-xml", PathOf("fehlt.xml"), PathOf("kopie.dta")}, "fehlt.xml"},
        {"empty XML file", {"--from-xml", PathOf("leer.dta"), PathOf("kopie.dta")}, "leer"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Client(c.arguments);
        EXPECT_EQ(1, outcome.exitCode) << outcome.err;
        EXPECT_NE(std::string::npos, outcome.err.find(c.err)) << outcome.err;
        // The cases share this target name, so a file left behind by one would also fail those
        // after it.
        EXPECT_FALSE(Exists(PathOf("kopie.dta")));
    }
}

TEST_F(ClientTest, ValidateRefusalEndsWithExitCodeThreeAndWritesNothing) {
    const std::string refused = MakeValidateRefusedFile();
    Outcome outcome = Client({"--save-copy", PathOf("kopie.dta"), refused});
    EXPECT_EQ(3, outcome.exitCode) << outcome.err;
    // The refusal is part of the printed check result and therefore expected on stdout, not on
    // stderr.
    EXPECT_NE(std::string::npos, outcome.out.find("Fehler im Feld >C4< der Wert >90000000< ist ungültig!"));
    EXPECT_FALSE(Exists(PathOf("kopie.dta")));

    // The XML form is printed all the same; converted back, the file is not saved.
    outcome = Client({"--xml", refused});
    EXPECT_EQ(3, outcome.exitCode) << outcome.err;
    // The output is usable despite exit code 3, which here speaks of the payment data and not of
    // the conversion.
    WriteBytes(PathOf("ungueltig.xml"), outcome.out);
    outcome = Client({"--from-xml", PathOf("ungueltig.xml"), PathOf("kopie.dta")});
    EXPECT_EQ(3, outcome.exitCode) << outcome.err;
    EXPECT_FALSE(Exists(PathOf("kopie.dta")));
}

TEST_F(ClientTest, WrongArgumentsEndWithExitCodeTwoAndWriteNothing) {
    const std::string sample = kSamples + "/gutschrift.dta";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* err;
    };
    // The last three names hold bytes that are not UTF-8: a Latin-1 "Ä", a Latin-1 "ü", and a 0xC3
    // that begins a two-byte character but is followed by a dot. For the first, the message is
    // expected to show the byte as the readable text \xC4.
    const Case kCases[] = {
        {"unknown option", {"--bogus"}, "usage: dtausclient"},
        {"copy without a name", {sample, "--save-copy"}, "usage: dtausclient"},
        {"two files", {sample, sample}, "usage: dtausclient"},
        {"XML with a copy", {"--xml", "--save-copy", PathOf("kopie.dta"), sample}, "usage: dtausclient"},
        {"conversion without a target", {"--from-xml", PathOf("a.xml")}, "usage: dtausclient"},
        {"file name not UTF-8", {PathOf("\xC4nderung.dta")}, "\\xC4nderung.dta\" ist kein gültiges UTF-8"},
        {"copy name not UTF-8", {"--save-copy", PathOf("Kopie \xFC.dta"), sample}, "COPY"},
        {"XML name cut inside a character", {"--from-xml", PathOf("zur\xC3.xml"), PathOf("kopie.dta")}, "XML"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Client(c.arguments);
        EXPECT_EQ(2, outcome.exitCode) << outcome.err;
        EXPECT_NE(std::string::npos, outcome.err.find(c.err)) << outcome.err;
        EXPECT_EQ("", outcome.out);
        // The test writes no file itself and RunProgram removes its captures, so the folder must
        // be empty; this also catches a file written under an unexpected name.
        EXPECT_EQ(std::set<std::string>{}, Files());
    }
}

TEST_F(ClientTest, ToolsAnswerHelpWithTheirExitCodes) {
    struct Case {
        const char* program;
        const char* text;
    };
    const Case kCases[] = {
        {"dtausclient", "3  loaded, but Validate refused the DTAUS file"},
        {"vqregsvr", "usage: vqregsvr [/u] [/s] MODULE"},
        {"vqreg", "usage: vqreg"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.program);
        const Outcome outcome = RunProgram(vqtest::BinPath(c.program), {"--help"}, hive_.Folder());
        EXPECT_EQ(0, outcome.exitCode) << outcome.err;
        EXPECT_NE(std::string::npos, outcome.out.find(c.text)) << outcome.out;
        // Help that was asked for goes to stdout with exit code 0, whereas the usage text after
        // wrong arguments goes to stderr with code 2.
        EXPECT_NE(std::string::npos, outcome.out.find("Exit codes")) << outcome.out;
        EXPECT_EQ("", outcome.err);
    }
}

TEST_F(ClientTest, NamesWithUmlautsAndBlanksReachTheFileSystemUnchanged) {
    const std::string sample = ReadBytes(kSamples + "/lastschrift_umlaute.dta");
    WriteBytes(PathOf("Überweisung März.dta"), sample);
    Outcome outcome = Client({"--save-copy", PathOf("Kopie Größe.dta"), PathOf("Überweisung März.dta")});
    EXPECT_EQ(0, outcome.exitCode) << outcome.err;
    // The path must come back in the same UTF-8 bytes in which it was passed.
    EXPECT_NE(std::string::npos, outcome.out.find("Kopie                 " + PathOf("Kopie Größe.dta")));
    EXPECT_EQ(sample, ReadBytes(PathOf("Kopie Größe.dta")));

    outcome = Client({"--xml", PathOf("Kopie Größe.dta")});
    ASSERT_EQ(0, outcome.exitCode) << outcome.err;
    WriteBytes(PathOf("zurück ß.xml"), outcome.out);
    outcome = Client({"--from-xml", PathOf("zurück ß.xml"), PathOf("zurück ß.dta")});
    EXPECT_EQ(0, outcome.exitCode) << outcome.err;
    EXPECT_NE(std::string::npos, outcome.out.find("Gespeichert           " + PathOf("zurück ß.dta")));
    EXPECT_EQ(sample, ReadBytes(PathOf("zurück ß.dta")));
    // The whole folder is compared, so a name that was recoded, or split at its blank, shows up as
    // an extra entry.
    const std::set<std::string> expected = {"Überweisung März.dta", "Kopie Größe.dta", "zurück ß.xml", "zurück ß.dta"};
    EXPECT_EQ(expected, Files());
}

TEST_F(ClientTest, XmlOutputPassesXmllintAndConvertsBackToTheSameBytes) {
    for (const char* name : {"lastschrift_umlaute.dta", "gutschrift.dta", "auslandszahlung.dtazv"}) {
        SCOPED_TRACE(name);
        const Outcome xml = Client({"--xml", kSamples + "/" + name});
        ASSERT_EQ(0, xml.exitCode) << xml.err;
        // The DTAUS form carries a declaration, the DTAZV form none (UTF-8 then goes without saying).
        if (xml.out.rfind("<?xml", 0) == 0) {
            // Position 0 means that the output begins with exactly this declaration; any other
            // encoding name fails.
            EXPECT_EQ(0u, xml.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0)) << xml.out.substr(0, 80);
        }
        WriteBytes(PathOf("form.xml"), xml.out);
        // The full path is needed because RunProgram does not search PATH, so the test depends on
        // xmllint being installed there.
        const Outcome lint = RunProgram("/usr/bin/xmllint", {"--noout", PathOf("form.xml")}, hive_.Folder());
        EXPECT_EQ(0, lint.exitCode) << lint.err;
        EXPECT_EQ("", lint.err);
        const Outcome back = Client({"--from-xml", PathOf("form.xml"), PathOf("back")});
        EXPECT_EQ(0, back.exitCode) << back.err;
        // Both files are overwritten in each round, and the exit code checked just before tells
        // whether this one is fresh.
        EXPECT_EQ(ReadBytes(kSamples + "/" + name), ReadBytes(PathOf("back")));
    }
}

TEST_F(ClientTest, XmlFilesDecodeByTheirByteOrderMarkOrDeclaration) {
    const std::string original = ReadBytes(kSamples + "/lastschrift_umlaute.dta");
    const Outcome xml = Client({"--xml", kSamples + "/lastschrift_umlaute.dta"});
    ASSERT_EQ(0, xml.exitCode) << xml.err;
    const std::string utf8 = xml.out;
    const std::string undeclared = Replaced(utf8, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "");
    // The declaration is changed first and the text recoded afterwards, so that the declared
    // encoding and the bytes agree.
    const std::string latin1 = Recode(Replaced(utf8, "UTF-8", "ISO-8859-1"), "UTF-8", "ISO-8859-1");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // In the two UTF-16 cases the declaration still says UTF-8, so they pass only if the byte
    // order mark wins over it. The last case has nothing to do with encodings: it spells the
    // FORMAT attribute with blanks and single quotes.
    const Case kCases[] = {
        {"UTF-8 without declaration", undeclared},
        {"UTF-8 with byte order mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-16 LE with byte order mark", "\xFF\xFE" + Recode(utf8, "UTF-8", "UTF-16LE")},
        {"UTF-16 BE with byte order mark", "\xFE\xFF" + Recode(utf8, "UTF-8", "UTF-16BE")},
        {"ISO-8859-1 declared", latin1},
        {"windows-1252 declared", Recode(Replaced(utf8, "UTF-8", "windows-1252"), "UTF-8", "WINDOWS-1252")},
        {"FORMAT with blanks around =", Replaced(utf8, "FORMAT=\"DTAUS\"", "FORMAT = 'DTAUS'")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteBytes(PathOf("in.xml"), c.bytes);
        // Without this a correct file from the case before could hide that the current one wrote
        // nothing. Removing a file that is not there is no error.
        std::filesystem::remove(PathOf("out.dta"));
        const Outcome outcome = Client({"--from-xml", PathOf("in.xml"), PathOf("out.dta")});
        EXPECT_EQ(0, outcome.exitCode) << outcome.err;
        EXPECT_EQ(original, ReadBytes(PathOf("out.dta")));
    }

    // The DTAZV form is told by its root element's FORMAT as parsed, whatever its spelling.
    const Outcome dtazv = Client({"--xml", kSamples + "/auslandszahlung.dtazv"});
    ASSERT_EQ(0, dtazv.exitCode) << dtazv.err;
    // A line break before the equals sign is legal XML, but it defeats a plain search for
    // FORMAT="DTAZV".
    WriteBytes(PathOf("in.xml"), Replaced(dtazv.out, "FORMAT=\"DTAZV\"", "FORMAT\n= \"DTAZV\""));
    EXPECT_EQ(0, Client({"--from-xml", PathOf("in.xml"), PathOf("out.dtazv")}).exitCode);
    EXPECT_EQ(ReadBytes(kSamples + "/auslandszahlung.dtazv"), ReadBytes(PathOf("out.dtazv")));
}

TEST_F(ClientTest, XmlFilesThatDoNotDecodeAreRefusedWithTheOffset) {
    const Outcome xml = Client({"--xml", kSamples + "/lastschrift_umlaute.dta"});
    ASSERT_EQ(0, xml.exitCode) << xml.err;
    const std::string utf8 = xml.out;
    // Latin-1 bytes under a UTF-8 declaration: the first umlaut is where decoding stops.
    const std::string latin1 = Recode(utf8, "UTF-8", "ISO-8859-1");
    // 0xDC is "Ü" in Latin-1. The position counts bytes from zero, and the message is expected to
    // count the same way.
    const std::string firstUmlaut = std::to_string(latin1.find('\xDC'));
    struct Case {
        const char* name;
        std::string bytes;
        std::string err;
    };
    // 0x81 is a byte to which windows-1252 gives no character. The 0xC3 appended to the document
    // is its last byte, so its offset equals the old length: after 1000 bytes it is byte 1000. The
    // UTF-16 case keeps its UTF-8 bytes and only declares otherwise.
    const Case kCases[] = {
        {"Latin-1 declared UTF-8", latin1, "kein gültiges UTF-8 (Byte " + firstUmlaut + ")"},
        {"a byte windows-1252 lacks", Replaced(Replaced(utf8, "UTF-8", "windows-1252"), "<Type>", "<Type>\x81"),
         "kein gültiges windows-1252 (Byte "},
        {"UTF-8 cut inside a character", utf8 + "\xC3",
         "mitten in einem Zeichen (Byte " + std::to_string(utf8.size()) + ")"},
        {"an unknown encoding", Replaced(utf8, "UTF-8", "x-unbekannt"), "\"x-unbekannt\" ist unbekannt"},
        {"UTF-16 declared without byte order mark", Replaced(utf8, "UTF-8", "UTF-16"), "keine Byte-Order-Mark"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteBytes(PathOf("in.xml"), c.bytes);
        const Outcome outcome = Client({"--from-xml", PathOf("in.xml"), PathOf("out.dta")});
        EXPECT_EQ(1, outcome.exitCode) << outcome.err;
        // The message has to name the file as well as the reason.
        EXPECT_NE(std::string::npos, outcome.err.find("XML-Datei \"" + PathOf("in.xml") + "\"")) << outcome.err;
        EXPECT_NE(std::string::npos, outcome.err.find(c.err)) << outcome.err;
        EXPECT_FALSE(Exists(PathOf("out.dta")));
    }
}

TEST_F(ClientTest, AnErrorInAOneLineDocumentGivesAShortMessage) {
    // GetXML writes its document on one line; an error at its end must not put the whole line
    // into the message.
    const Outcome xml = Client({"--xml", kSamples + "/lastschrift_umlaute.dta"});
    ASSERT_EQ(0, xml.exitCode) << xml.err;
    const std::string filler = "<!--" + std::string(100000, 'x') + "-->";
    // The wrong end tag comes after the filler, so the parser meets the error more than 100000
    // characters into its line.
    WriteBytes(PathOf("lang.xml"), Replaced(xml.out, "</OBJECT>", filler + "</OBJEKT>"));
    const Outcome outcome = Client({"--from-xml", PathOf("lang.xml"), PathOf("out.dta")});
    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_NE(std::string::npos, outcome.err.find("Source: ")) << outcome.err.substr(0, 300);
    EXPECT_NE(std::string::npos, outcome.err.find("</OBJEKT>")) << outcome.err.substr(0, 300);
    // The limit leaves room for the path, the position and an excerpt, but not for the line. The
    // failure texts are cut to 300 characters for the same reason.
    EXPECT_LT(outcome.err.size(), 600u) << outcome.err.substr(0, 300);
}

TEST_F(ClientTest, DispatchScriptWritesAFileThatTheClientLoads) {
    // The script-style sample drives the objects by name only; what it saves must pass the client.
    const std::string path = PathOf("neu Größe.dta");
    const Outcome script = RunProgram(vqtest::BinPath("dispatchscript"), {path}, hive_.Folder());
    EXPECT_EQ(0, script.exitCode) << script.err;
    // The script tries a bank code that is refused, prints the reason and goes on, so its exit
    // code is still 0.
    EXPECT_NE(std::string::npos, script.out.find("abgelehnt: Fehler im Feld >C4< der Wert >123< ist ungültig!"));
    const Outcome client = Client({path});
    EXPECT_EQ(0, client.exitCode) << client.err;
    EXPECT_NE(std::string::npos, client.out.find("JÜRGEN GROß  [RECHNUNG 4711]")) << client.out;
}

class ClientTestWithoutRegistration : public ClientTest {
protected:
    // Registers nothing, so the test starts with a hive that lacks both modules and adds them as
    // it needs.
    void SetUp() override {}
};

TEST_F(ClientTestWithoutRegistration, MissingRegistrationsAreNamedWithTheCommandThatMendsThem) {
    const std::string sample = kSamples + "/gutschrift.dta";
    Outcome outcome = Client({sample});
    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_NE(std::string::npos, outcome.err.find("ist nicht registriert")) << outcome.err;
    EXPECT_NE(std::string::npos, outcome.err.find("vqregsvr " + vqtest::BinPath("VQTALDT2.so"))) << outcome.err;
    // The message must also name the hive that was searched, since a module may be registered in a
    // different one.
    EXPECT_NE(std::string::npos, outcome.err.find(hive_.HivePath())) << outcome.err;

    // With only the DTAUS module registered the client gets further, and the missing DOM shows up
    // when the XML is to be made.
    Register(true, false);
    outcome = Client({"--xml", sample});
    EXPECT_EQ(1, outcome.exitCode);
    // A failed conversion must leave stdout empty, so that redirected output does not hold half a
    // document.
    EXPECT_EQ("", outcome.out);
    EXPECT_NE(std::string::npos, outcome.err.find("MSXML.DOMDocument")) << outcome.err;
    EXPECT_NE(std::string::npos, outcome.err.find("vqregsvr " + vqtest::BinPath("libvqmsxml.so"))) << outcome.err;
}

}  // namespace
