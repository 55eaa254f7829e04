// Windows-1252 and UTF-8 conversions and the code-page upper-casing.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Checks the conversions between UTF-16 and the two code pages in both directions, with their
// returned counts, last-error codes and replacement characters, and then the upper-casing of
// single bytes. The counts follow the length argument: with -1 the terminator is converted and
// counted, with an explicit length just the given units are. A call with a null buffer and size 0
// returns the size needed, which the tests compare with what the real conversion then writes.
TEST(OleautCodePage, AnsiRoundTripsEveryByte) {
    char bytes[256];
    // Byte 0 is part of the data, so both calls below pass the explicit length 256; with -1 the
    // conversion would stop at the first byte.
    for (int i = 0; i < 256; ++i) bytes[i] = char(i);
    WCHAR wide[256];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes, 256, wide, 256), 256);
    EXPECT_EQ(wide[0x80], 0x20AC);  // €
    EXPECT_EQ(wide[0x9F], 0x0178);  // Ÿ
    EXPECT_EQ(wide[0x81], 0x0081);  // unassigned: the C1 control of the same value
    EXPECT_EQ(wide[0xE4], 0x00E4);  // ä
    char back[256];
    // Preset to the opposite of the expected result, so the check below proves that the call wrote
    // it.
    BOOL usedDefault = TRUE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 256, back, 256, nullptr, &usedDefault), 256);
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(std::string(back, 256), std::string(bytes, 256));
}

TEST(OleautCodePage, UnmappableGivesDefaultCharacter) {
    const WCHAR text[] = u"a\u0100\U0001F600b";  // Ā and an emoji (a surrogate pair)
    char out[8] = {};
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof(out), nullptr, &usedDefault);
    // Six units go in and five bytes come out: a, one question mark for U+0100, one for the whole
    // surrogate pair, b and the terminator.
    EXPECT_EQ(n, 5);
    EXPECT_STREQ(out, "a??b");
    EXPECT_TRUE(usedDefault);
    // UTF-8 has no default character to report, so a non-null pointer for that flag makes the call
    // fail before converting.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof(out), nullptr, &usedDefault), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(OleautCodePage, Utf8AndBufferSizes) {
    const char utf8[] = "\xC3\xA4\xF0\x9F\x98\x80";  // ä and U+1F600
    // One unit for U+00E4, two for the surrogate pair of U+1F600 and one for the terminator.
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0), 4);
    WCHAR wide[4];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 4), 4);
    EXPECT_EQ(std::u16string(wide, 3), u"ä\U0001F600");
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 2), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    char back[8];
    // Three units without the terminator give 2 + 4 bytes.
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 3, back, 8, nullptr, nullptr), 6);
    EXPECT_EQ(std::string(back, 6), std::string(utf8, 6));
    // C3 announces a two-byte character, but the bracket after it is no continuation byte.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3(", 2, wide, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(GetACP(), 1252u);
}

// Runs of ASCII, which the codec takes several units at a time, of every length up to past two
// words and at every offset, between characters of each UTF-8 length, convert both ways exactly.
TEST(OleautCodePage, Utf8AsciiRunsOfEveryLengthBetweenOtherCharacters) {
    for (size_t run = 0; run <= 19; ++run) {
        SCOPED_TRACE(run);
        const std::u16string ascii = std::u16string(u"abcdefghijklmnopqrstu").substr(0, run);
        const std::u16string wide = ascii + u"\u00E4" + ascii + u"\u20AC" + ascii + u"\U0001F600" + ascii;
        const std::string utf8 = std::string(reinterpret_cast<const char*>(u8"abcdefghijklmnopqrstu")).substr(0, run);
        const std::string expected = utf8 + "\xC3\xA4" + utf8 + "\xE2\x82\xAC" + utf8 + "\xF0\x9F\x98\x80" + utf8;
        // The leading dots move each run against word boundaries, so a run starts at different
        // offsets within a word.
        for (size_t offset = 0; offset < 8; ++offset) {
            const std::u16string text = std::u16string(offset, u'.') + wide;
            const std::string bytes = std::string(offset, '.') + expected;
            char narrow[160] = {};
            ASSERT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0,
                                          nullptr, nullptr),
                      int(bytes.size()));
            ASSERT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), int(text.size()), narrow,
                                          int(sizeof narrow), nullptr, nullptr),
                      int(bytes.size()));
            EXPECT_EQ(std::string(narrow, bytes.size()), bytes);
            // The longest case has 7 + 4 * 19 + 4 = 87 units, and 7 + 4 * 19 + 9 = 92 bytes in
            // UTF-8, so both buffers have room.
            WCHAR back[100] = {};
            ASSERT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), nullptr, 0),
                      int(text.size()));
            ASSERT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), back, 100),
                      int(text.size()));
            EXPECT_EQ(std::u16string(back, text.size()), text);
        }
    }
}

// The strict flags refuse what has no exact form in the other encoding; without them it becomes
// U+FFFD (EF BF BD in UTF-8).
TEST(OleautCodePage, Utf8StrictFlagsRefuseMalformedInput) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The last entry is split into two literals because a hex escape takes every hex digit that
    // follows, and the letter a is one.
    const Case malformedUtf8[] = {
        {"overlong slash", "a\xC0\xAF"},
        {"overlong three-byte", "\xE0\x80\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"truncated at the end", "a\xE2\x82"},
        {"stray continuation byte",
         "\x80"
         "a"},
    };
    for (const Case& c : malformedUtf8) {
        SCOPED_TRACE(c.name);
        const int size = static_cast<int>(c.bytes.size());
        // Clears the code left by the previous round, which would otherwise satisfy the check even
        // if this call set none.
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), size, nullptr, 0), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
        WCHAR wide[8] = {};
        const int units = MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), size, wide, 8);
        EXPECT_NE(std::u16string(wide, size_t(units)).find(u'\xFFFD'), std::u16string::npos);
    }
    // In the third text the first high surrogate stands alone, while the second one pairs with the
    // low surrogate after it.
    const std::u16string loneSurrogates[] = {u"a\xD800",
                                             u"\xDC00"
                                             u"a",
                                             u"\xDBFF\xDBFF\xDC00"};
    for (const std::u16string& text : loneSurrogates) {
        // Printed as numbers, since an unpaired surrogate has no valid text form for the trace.
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(text.begin(), text.end())));
        const int units = static_cast<int>(text.size());
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), units, nullptr, 0, nullptr, nullptr),
                  0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
        char narrow[16] = {};
        const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), units, narrow, 16, nullptr, nullptr);
        EXPECT_NE(std::string(narrow, size_t(size)).find("\xEF\xBF\xBD"), std::string::npos);
    }
}

TEST(OleautCodePage, UpperCaseInCodePage1252) {
    unsigned char text[] = "abz\xE4\xF6\xFC\xDF\xF7\xFF\x9A\xB5";
    _mbsupr(text);
    // DF and F7 have no capital in this code page and B5 has none either, so they stay. FF becomes
    // 9F and 9A becomes 8A, which a fixed distance of 0x20, right for E4 to C4, would miss.
    EXPECT_STREQ(reinterpret_cast<char*>(text), "ABZ\xC4\xD6\xDC\xDF\xF7\x9F\x8A\xB5");
    EXPECT_EQ(_mbctoupper('1'), unsigned('1'));
}

}  // namespace
