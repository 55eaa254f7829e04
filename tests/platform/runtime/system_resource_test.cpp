// Resources compiled in from the test server's resource script: string tables in Windows-1252,
// a DTD of type 23, a named type (also from a file generated in the build folder) and the
// version block.
#include <bin_folder.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Loads the test server's module before each fixture test, frees it afterwards, and reads its
// compiled-in resources through the Windows resource calls. Data folds finding, loading, locking
// and sizing into one string, so that contents and failures are checked with the same comparison.
// The last test needs no fixture: it passes a null module and so asks the test program itself,
// which holds no resources.
class SystemResource : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA(vqtest::BinPath("libvqtestserver.so").c_str());
        ASSERT_NE(nullptr, module_);
    }
    void TearDown() override { FreeLibrary(module_); }

    std::string Data(LPCSTR name, LPCSTR type) {
        HRSRC resource = FindResourceA(module_, name, type);
        // The error code becomes part of the text, so a test can tell a missing name (1814) from a
        // missing type (1813).
        if (!resource) return "<missing " + std::to_string(GetLastError()) + ">";
        auto* bytes = static_cast<const char*>(LockResource(LoadResource(module_, resource)));
        // The length comes from the resource, not from a terminator, so zero bytes inside the data
        // survive; the UTF-16 key of the version block has many.
        return std::string(bytes, SizeofResource(module_, resource));
    }

    HMODULE module_ = nullptr;
};

TEST_F(SystemResource, LoadStringGivesAnsiTextCutToTheBuffer) {
    struct Case {
        const char* name;
        UINT id;
        int bufferSize;
        int expectedCount;
        const char* expectedText;
    };
    // bufferSize counts the terminator, expectedCount does not: a buffer of 3 holds "Gr" and gives
    // 2, a buffer of 1 holds only the terminator and gives 0. The literal with \xDF is split
    // because a hex escape would swallow the following "e".
    static constexpr Case kCases[] = {
        {"umlaut as one Windows-1252 byte", 4, 100, 47, "Fehler im Feld >%s< der Wert >%s< ist ung\xFCltig!"},
        {"symbolic id", 100, 100, 5,
         "Gr\xFC\xDF"
         "e"},
        {"cut to the buffer", 100, 3, 2, "Gr"},
        {"buffer of one", 100, 1, 0, ""},
        {"escapes", 17, 100, 20, "Zitat \"eins\" und\tTab"},
        {"missing id in a present block", 5, 100, 0, ""},
        {"missing block", 5000, 100, 0, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        char buffer[100];
        // Filled with 'x', the buffer compares equal only if the call wrote its own terminator,
        // also where it returns 0.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(c.expectedCount, LoadStringA(module_, c.id, buffer, c.bufferSize));
        EXPECT_STREQ(c.expectedText, buffer);
    }
}

TEST_F(SystemResource, FindsNumericAndNamedTypes) {
    std::ifstream dtd(VQ_TEST_SERVER_SOURCE_DIR "/test.dtd", std::ios::binary);
    std::stringstream expected;
    expected << dtd.rdbuf();
    EXPECT_EQ(expected.str(), Data(MAKEINTRESOURCEA(203), MAKEINTRESOURCEA(23)));
    // "#203" is the string spelling of the numeric id 203, and RT_HTML is type 23, so this must
    // find the same resource as the line above.
    EXPECT_EQ(expected.str(), Data("#203", RT_HTML));
    EXPECT_EQ("named resource data", Data(MAKEINTRESOURCEA(1), "TestData"));
    EXPECT_EQ("made at build time", Data(MAKEINTRESOURCEA(2), "TESTDATA"));
    EXPECT_EQ("<missing 1814>", Data(MAKEINTRESOURCEA(3), "TESTDATA"));
    EXPECT_EQ("<missing 1813>", Data(MAKEINTRESOURCEA(1), "TYPELIB"));

    // The version block in the Windows layout: its key and the fixed part's signature.
    std::string version = Data(MAKEINTRESOURCEA(1), RT_VERSION);
    // Guards the fixed offsets below. Three 16-bit words (6 bytes), 15 characters and a terminator
    // (32 bytes) end at 38, padded to 40; the fixed part that follows takes 52 bytes.
    ASSERT_GT(version.size(), 40u + 52u);
    EXPECT_EQ(std::u16string(u"VS_VERSION_INFO"),
              std::u16string(reinterpret_cast<const char16_t*>(version.data() + 6), 15));
    DWORD signature, fileVersionMs;
    std::memcpy(&signature, version.data() + 40, 4);
    // The file version follows the signature and the structure version, 4 bytes each, hence 40 +
    // 8. Its high word is the major number, so 0x00010002 means 1.2.
    std::memcpy(&fileVersionMs, version.data() + 48, 4);
    EXPECT_EQ(DWORD(0xFEEF04BD), signature);
    EXPECT_EQ(DWORD(0x00010002), fileVersionMs);
}

TEST(SystemResourceOfProgram, ProgramWithoutResources) {
    EXPECT_EQ(nullptr, FindResourceA(nullptr, MAKEINTRESOURCEA(1), RT_VERSION));
    EXPECT_EQ(DWORD(ERROR_RESOURCE_DATA_NOT_FOUND), GetLastError());
    char buffer[8] = "x";
    EXPECT_EQ(0, LoadStringA(nullptr, 1, buffer, sizeof buffer));
    EXPECT_STREQ("", buffer);
}

}  // namespace
