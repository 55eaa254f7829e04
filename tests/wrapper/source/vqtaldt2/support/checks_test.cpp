// The value checks, the invalid-value error and the line functions.
#include <gtest/gtest.h>

#include <string>

#include "dtaushelper_checks.h"
#include "support_test_util.h"

namespace {

// A check's result: what it stored, or what it raised (then the stored value is unchanged).
struct CheckResult {
    std::u16string stored;
    HRESULT result;
    std::string description;
};

vqCOM::BString Text(const std::u16string& text) { return vqCOM::BString(text.data(), static_cast<UINT>(text.size())); }

// Runs one check with a NULL input for `isNull`, starting from the stored value "OLD".
template <class Check>
CheckResult RunCheck(const std::u16string* input, Check check) {
    vqCOM::BString value = input != nullptr ? Text(*input) : vqCOM::BString();
    vqCOM::BString out("OLD");
    const Outcome outcome = Capture([&] { check(value.Get(), out); });
    return {std::u16string(out.c_str(), out.Length()), outcome.result, outcome.description};
}

struct TextCheckCase {
    const char* name;
    bool dtazv;
    const char16_t* input;  // NULL: a NULL BSTR
    int32_t minLength;      // DTAZV only
    int32_t maxLineLength;
    int32_t maxLines;
    const char16_t* stored;    // NULL: refused, "OLD" stays
    const char* messageValue;  // the value in the refusal's message
};

TEST(support_Checks, TextChecks) {
    // Longer than the room a short text is converted in: 4 lines of 90 units.
    const std::u16string longInput = u"a" + std::u16string(89, u'b') + u"\r\n" + std::u16string(90, u'c') + u"\r\n" +
                                     std::u16string(90, u'd') + u"\r\n" + std::u16string(90, u'e');
    const std::u16string longStored = u"A" + std::u16string(89, u'B') + u"\r\n" + std::u16string(90, u'C') + u"\r\n" +
                                      std::u16string(90, u'D') + u"\r\n" + std::u16string(90, u'E');
    const std::string longShown(longStored.begin(), longStored.end());
    const TextCheckCase cases[] = {
        {"DTAZV long value passes", true, longInput.c_str(), 0, 90, 4, longStored.c_str(), nullptr},
        {"DTAZV long value with a surplus line", true, longInput.c_str(), 0, 90, 3, nullptr, longShown.c_str()},
        {"DTAZV long value with a long line", true, longInput.c_str(), 0, 89, 4, nullptr, longShown.c_str()},
        {"DTAUS NULL is stored empty", false, nullptr, 0, 27, 1, u"", nullptr},
        {"DTAZV NULL is stored empty", true, nullptr, 0, 35, 1, u"", nullptr},
        {"DTAZV NULL under a minimum", true, nullptr, 1, 35, 1, nullptr, ""},
        {"DTAUS 27 characters pass", false, u"abcdefghijklmnopqrstuvwxyza", 0, 27, 1, u"ABCDEFGHIJKLMNOPQRSTUVWXYZA",
         nullptr},
        {"DTAUS 28 characters show the converted text", false, u"abcdefghijklmnopqrstuvwxyzab", 0, 27, 1, nullptr,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZAB"},
        {"DTAUS single-line blanks the line break", false, u"AB\r\nCD", 0, 27, 1, u"AB  CD", nullptr},
        {"DTAUS surplus lines show the value as given", false, u"a\r\nb\r\n\u00FC", 0, 27, 2, nullptr,
         "a\r\nb\r\n\xFC"},
        {"DTAUS long second line shows the converted text", false, u"a\r\nbbbbbbbbbbbbbbbbbbbbbbbbbbbb", 0, 27, 2,
         nullptr, "A\r\nBBBBBBBBBBBBBBBBBBBBBBBBBBBB"},
        {"trailing line break opens a counted line", false, u"A\r\nB\r\n", 0, 27, 2, nullptr, "A\r\nB\r\n"},
        {"LF alone separates lines", false, u"A\nB", 0, 27, 2, u"A\nB", nullptr},
        // A CR that starts no CR LF is outside both sets.
        {"DTAUS lone CR becomes a blank", false, u"A\rB\r\r\nC\r", 0, 3, 2, u"A B\r\nC", nullptr},
        {"DTAZV lone CR becomes a blank", true, u"A\rB\r\r\nC\r", 0, 3, 2, u"A B\r\nC", nullptr},
        // What the conversion blanks is trimmed away at the ends of every line, as the readers
        // trim each line field.
        {"DTAUS trims the converted text", false, u"!!abc!!", 0, 27, 1, u"ABC", nullptr},
        {"DTAUS trims each converted line", false, u"(a)\r\n (b) ", 0, 27, 2, u"A\r\nB", nullptr},
        {"DTAZV trims each converted line", true, u"(a)\r\n (b) \r\n!", 0, 35, 3, u"A\r\nB\r\n", nullptr},
        {"DTAZV converts before it trims", true, u"!!abc!!", 0, 35, 1, u"ABC", nullptr},
        {"DTAZV limit after umlauts expand", true, u"\u00E4bcdefghijklmnopqrstuvwxyzabcdefghi", 0, 35, 1, nullptr,
         "AEBCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHI"},
        {"DTAZV single line exactly at its limit", true, u" \u00E4b ", 0, 3, 1, u"AEB", nullptr},
        {"DTAZV single line one beyond its limit", true, u"\u00E4bc", 0, 3, 1, nullptr, "AEBC"},
        {"DTAZV surplus lines show the converted text", true, u"a\r\nb\r\nc", 0, 35, 2, nullptr, "A\r\nB\r\nC"},
        {"DTAZV minimum counts line breaks", true, u"A\r\nB", 4, 35, 2, u"A\r\nB", nullptr},
        {"DTAZV below the minimum", true, u" ab ", 3, 35, 1, nullptr, "AB"},
        // Texts already in the set and trimmed (as the readers hand them in) are stored as given
        // and refused as any other text; a blank at the end of a line, a lone CR or a character
        // outside the set still takes the whole conversion.
        {"DTAUS text in the set is stored as given", false, u"KUNDE NUMMER 7\r\n\u00C4\u00D6\u00DC\u00DF & CO.", 0, 27,
         2, u"KUNDE NUMMER 7\r\n\u00C4\u00D6\u00DC\u00DF & CO.", nullptr},
        {"DTAUS text in the set with a long line", false, u"ABCDEFGHIJKLMNOPQRSTUVWXYZAB", 0, 27, 1, nullptr,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZAB"},
        {"DTAUS text in the set with a surplus line", false, u"A\r\nB\r\nC", 0, 27, 2, nullptr, "A\r\nB\r\nC"},
        {"DTAUS blanks at line breaks are trimmed", false, u"KUNDE NUMMER \r\n ABTEILUNG", 0, 27, 2,
         u"KUNDE NUMMER\r\nABTEILUNG", nullptr},
        {"DTAUS lone CR in upper case", false, u"ABCDEFGH\rIJ", 0, 27, 2, u"ABCDEFGH IJ", nullptr},
        {"DTAZV text in the set is stored as given", true, u"ACME TOOLS INC\r\n\r\n100 MAIN STREET\r\n", 0, 35, 4,
         u"ACME TOOLS INC\r\n\r\n100 MAIN STREET\r\n", nullptr},
        {"DTAZV text in the set under the minimum", true, u"AB", 3, 35, 1, nullptr, "AB"},
        {"DTAZV text in the set with a surplus line", true, u"A\nB\nC", 0, 35, 2, nullptr, "A\nB\nC"},
        {"DTAZV trailing blank of the last line", true, u"AB\r\nCDEFGHIJ ", 0, 35, 2, u"AB\r\nCDEFGHIJ", nullptr},
        {"DTAZV umlaut in an upper-case text", true, u"M\u00DCLLER", 0, 35, 1, u"MUELLER", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string input = c.input != nullptr ? c.input : u"";
        const CheckResult result =
            RunCheck(c.input != nullptr ? &input : nullptr, [&](BSTR value, vqCOM::BString& out) {
                if (c.dtazv)
                    CheckDtazvText(value, c.minLength, c.maxLineLength, c.maxLines, out, "Q5");
                else
                    CheckDtausText(value, c.maxLineLength, c.maxLines, out, "Q5");
            });
        if (c.stored != nullptr) {
            EXPECT_EQ(result.result, S_OK);
            EXPECT_EQ(result.stored, c.stored);
        } else {
            EXPECT_EQ(result.result, E_INVALIDARG);
            EXPECT_EQ(result.stored, u"OLD");
            // A long value is cut to 255 characters in the message, the message to 299.
            EXPECT_EQ(result.description,
                      InvalidValueMessage("Q5", std::string(c.messageValue).substr(0, 255)).substr(0, 299));
        }
    }

    // The DTAZV conversion ends at a NUL inside the string.
    const std::u16string withNul(u"ab\0cd", 5);
    const CheckResult cut =
        RunCheck(&withNul, [](BSTR value, vqCOM::BString& out) { CheckDtazvText(value, 0, 35, 2, out, "Q5"); });
    EXPECT_EQ(cut.result, S_OK);
    EXPECT_EQ(cut.stored, u"AB");
}

TEST(support_Checks, NumericText) {
    struct Case {
        const char* name;
        const char16_t* input;
        uint32_t minLength, maxLength;
        bool pad;
        const char16_t* stored;  // NULL: refused, the message shows the input unchanged
    };
    const Case cases[] = {
        {"padded to the maximum", u"123", 1, 10, true, u"0000000123"},
        {"empty under a minimum of 1", u"", 1, 10, true, nullptr},
        {"inner blank", u"12 3", 1, 10, true, nullptr},
        {"plus sign", u"+123", 1, 10, true, nullptr},
        {"minus sign", u"-1", 1, 10, true, nullptr},
        {"eleven digits", u"12345678901", 1, 10, true, nullptr},
        {"empty becomes zeros", u"", 0, 10, true, u"0000000000"},
        {"seven of eight digits", u"1234567", 8, 8, false, nullptr},
        {"not padded", u"123", 1, 10, false, u"123"},
        {"superscript two", u"1\u00B2", 1, 10, false, nullptr},
        {"Arabic-Indic digit", u"1\u0661", 1, 10, false, nullptr},
        {"full-width digit", u"1\uFF11", 1, 10, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string input = c.input;
        const CheckResult result = RunCheck(&input, [&](BSTR value, vqCOM::BString& out) {
            if (c.pad)
                CheckNumericTextPadded(value, c.minLength, c.maxLength, out, "T5");
            else
                CheckNumericText(value, c.minLength, c.maxLength, false, out, "T5");
        });
        if (c.stored != nullptr) {
            EXPECT_EQ(result.result, S_OK);
            EXPECT_EQ(result.stored, c.stored);
        } else {
            // The message narrows the value up to its first unit above 255.
            std::string shown;
            for (const char16_t* unit = c.input; *unit != 0 && *unit <= 0xFF; ++unit)
                shown.push_back(static_cast<char>(*unit));
            EXPECT_EQ(result.result, E_INVALIDARG);
            EXPECT_EQ(result.stored, u"OLD");
            EXPECT_EQ(result.description, InvalidValueMessage("T5", shown));
        }
    }

    // For a field whose empty string reads as its zeros, zeros only are stored as the empty string;
    // the checks stay the same.
    const struct {
        const char16_t* input;
        const char16_t* stored;  // NULL: refused
    } zerosCases[] = {
        {u"", u""},       {u"0", u""}, {u"0000000000", u""}, {u"0010", u"0000000010"}, {u"00000000000", nullptr},
        {u"0 0", nullptr}};
    for (const auto& c : zerosCases) {
        SCOPED_TRACE(Narrowed(c.input, std::char_traits<char16_t>::length(c.input)));
        const std::u16string input = c.input;
        const CheckResult result = RunCheck(
            &input, [](BSTR value, vqCOM::BString& out) { CheckNumericTextOrZeros(value, 0, 10, true, out, "T6"); });
        EXPECT_EQ(result.result, c.stored != nullptr ? S_OK : E_INVALIDARG);
        EXPECT_EQ(result.stored, c.stored != nullptr ? c.stored : u"OLD");
    }
    // Unpadded, only zeros of the full width stand for the default.
    const std::u16string threeZeros = u"000";
    EXPECT_EQ(RunCheck(&threeZeros,
                       [](BSTR value, vqCOM::BString& out) { CheckNumericTextOrZeros(value, 0, 10, false, out, "C4"); })
                  .stored,
              u"000");

    // A NUL unit is no digit: it would otherwise be written into a numeric field of the file.
    const std::u16string withNul(u"12\0", 3);
    EXPECT_EQ(
        RunCheck(&withNul, [](BSTR value, vqCOM::BString& out) { CheckNumericText(value, 0, 10, false, out, "T5"); })
            .result,
        E_INVALIDARG);
}

TEST(support_Checks, InstructionCode) {
    for (int32_t code : {0, 1, 2, 4, 6, 7, 9, 10, 11, 12, 90, 91, 95}) {
        int32_t out = -7;
        EXPECT_EQ(Capture([&] { CheckInstructionCode(code, out, "T22"); }).result, S_OK) << code;
        EXPECT_EQ(out, code);
    }
    for (int32_t code : {3, 5, 8, 13, 89, 92, 93, 94, 96, -1}) {
        int32_t out = -7;
        const Outcome outcome = Capture([&] { CheckInstructionCode(code, out, "T22"); });
        EXPECT_EQ(outcome.description, InvalidValueMessage("T22", std::to_string(code))) << code;
        EXPECT_EQ(out, -7);
    }
}

TEST(support_Checks, InvalidValueMessage) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string expected;
    };
    const std::u16string longValue(400, u'x');
    const Case cases[] = {
        {"number", [] { ThrowInvalidValue("C7a", int64_t{100}); }, InvalidValueMessage("C7a", "100")},
        {"negative number", [] { ThrowInvalidValue("T14", int64_t{-5}); }, InvalidValueMessage("T14", "-5")},
        {"8-bit text unchanged", [] { ThrowInvalidValue("A6", "\xE4x"); }, InvalidValueMessage("A6", "\xE4x")},
        {"UTF-16 stops before a unit above 255", [] { ThrowInvalidValue("A6", u"ab\u20ACcd"); },
         InvalidValueMessage("A6", "ab")},
        {"empty value", [] { ThrowInvalidValue("Q5", u""); }, InvalidValueMessage("Q5", "")},
        // Overlong values are cut: the value to 255 characters, the message to 299.
        {"overlong value", [&] { ThrowInvalidValue("A6", longValue.c_str()); },
         InvalidValueMessage("A6", std::string(255, 'x')).substr(0, 299)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Capture(c.raise);
        EXPECT_EQ(outcome.result, E_INVALIDARG);
        EXPECT_EQ(outcome.description, c.expected);
    }
}

TEST(support_Checks, PadLeftZeros) {
    const struct {
        int32_t count;
        const char* expected;
    } cases[] = {{7, "0000000123"}, {0, "123"}, {-2, "123"}};
    for (const auto& c : cases) {
        vqCOM::BString text("123");
        PadLeftZeros(text, c.count);
        EXPECT_EQ(Narrowed(text), c.expected) << c.count;
    }
}

TEST(support_Checks, GetTextLine) {
    const struct {
        const char16_t* text;
        uint32_t start;
        const char16_t* line;
        uint32_t next;
    } cases[] = {
        {u"AB\r\nCD", 0, u"AB", 4},
        {u"AB\r\nCD", 4, u"CD", 6},
        {u"AB\r\nCD", 6, u"", 6},
        {u"A\rB\nC", 0, u"A\rB", 4},
        {u"", 0, u"", 0},
        {u"A\r\n", 3, u"", 3},
        {u"A\r\r\nB", 0, u"A\r", 4},
        {u"AB\r\nCD", 3, u"", 4},
        {u"\nB", 0, u"", 1},
        // Line feeds found among eight units at once: at the end of a group, a CR LF across two
        // groups, and from a start inside the text.
        {u"ABCDEFG\nI", 0, u"ABCDEFG", 8},
        {u"ABCDEFG\r\nI", 0, u"ABCDEFG", 9},
        {u"AB\nCDEFGHIJKLMNOPQ\nR", 3, u"CDEFGHIJKLMNOPQ", 19},
        {u"ABCDEFGHIJKLMNOPQRS", 2, u"CDEFGHIJKLMNOPQRS", 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrowed(c.text, std::char_traits<char16_t>::length(c.text)) + " from " + std::to_string(c.start));
        vqCOM::BString line("OLD");
        EXPECT_EQ(GetTextLine(Text(c.text), c.start, line), c.next);
        EXPECT_EQ(std::u16string(line.c_str(), line.Length()), c.line);
    }
}

TEST(support_Checks, MultiLineText) {
    const struct {
        const char* name;
        std::vector<const char*> lines;
        const char* expected;
    } cases[] = {
        {"gaps kept, trailing blanks dropped", {"   ", " B ", "  ", "D", "   ", " "}, "\r\nB\r\n\r\nD"},
        {"all blank", {" ", " ", " ", " "}, ""},
        {"plain lines", {"A", "B"}, "A\r\nB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMultiLineText joined;
        for (const char* text : c.lines) {
            vqCOM::BString line(text);
            joined.AddLine(line);
        }
        BSTR text = joined.GetText();
        vqCOM::BString owned(text, false);
        EXPECT_EQ(Narrowed(owned), c.expected);
    }
}

}  // namespace
