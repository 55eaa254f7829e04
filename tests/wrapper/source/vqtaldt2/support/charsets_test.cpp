// The character sets of the bank formats: DTAUS and DTAZV text conversion, DIN 66003 coding.
#include <gtest/gtest.h>

#include <string>

#include "dtaushelper_charsets.h"

namespace {

struct TextCase {
    const char* name;
    std::u16string input;
    bool singleLine;
    std::u16string expected;
};

std::u16string MapDtaus(std::u16string text, bool singleLine) {
    MapDtausChars(text.data(), static_cast<uint32_t>(text.size()), singleLine);
    return text;
}

std::u16string Repeated(std::u16string_view text, int times) {
    std::u16string result;
    for (int i = 0; i < times; ++i) result.append(text);
    return result;
}

std::u16string MapDtazv(const std::u16string& text, bool singleLine) {
    const vqCOM::BString mapped = MapDtazvChars(text.c_str(), singleLine);
    return std::u16string(mapped.c_str(), mapped.Length());
}

const std::u16string kCompany = u"Müller & Söhne, Straße 5\r\nc/o Müller";
// A CR LF whose CR ends the first group of eight units and whose LF starts the next stays a line
// break; a CR that is no part of CR LF is no line break.
const std::u16string kLoneCrs = u"abcdefg\r\nhij\rklmn\ro\r";
const std::u16string kLoneCrsMapped = u"ABCDEFG\r\nHIJ KLMN O ";

TEST(support_Charsets, MapDtausChars) {
    const TextCase cases[] = {
        {"multi-line keeps ß, comma and line break", kCompany, false, u"MÜLLER & SÖHNE, STRAßE 5\r\nC/O MÜLLER"},
        {"single-line blanks CR and LF", u"A\r\nB", true, u"A  B"},
        {"multi-line blanks a CR without LF, in a group of eight, behind it, at the end", kLoneCrs, false,
         kLoneCrsMapped},
        {"brackets become blanks", u"[x]", false, u" X "},
        {"units above 255 and é become blanks", u"\u20AC\u0142\u00E9", false, u"   "},
        {"NUL units are converted, not a stop", std::u16string(u"a\0b", 3), false, u"A B"},
        {"allowed punctuation stays", u"$%&*+,-./", false, u"$%&*+,-./"},
        {"other ASCII punctuation", u"!\"#'():;<=>?@\\^_`{|}~", false, std::u16string(21, u' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MapDtaus(c.input, c.singleLine), c.expected);
    }
}

TEST(support_Charsets, DtausCharTableKeepsOnlyTheDtausSet) {
    int kept = 0, upperCased = 0, blanked = 0;
    for (unsigned code = 0; code < 256; ++code) {
        const unsigned entry = DtausCharTable[code];
        if (entry == code)
            ++kept;
        else if (entry == ' ')
            ++blanked;
        else
            ++upperCased;
        // No DIN 66003 code survives the table, so the file coding can be undone unambiguously.
        EXPECT_TRUE(entry != '[' && entry != '\\' && entry != ']' && entry != '~') << code;
    }
    EXPECT_EQ(kept, 50);
    EXPECT_EQ(upperCased, 29);
    EXPECT_EQ(blanked, 177);
}

// Each code 1-255, single-line, against the two sets as the formats define them: DTAUS keeps
// blank, $ % &, * to /, digits, A-Z, Ä Ö Ü ß and upper-cases a-z and ä ö ü; DTAZV upper-cases
// the same letters but spells Ä Ö Ü (either case) and ß with two letters. All else is a blank.
TEST(support_Charsets, EveryCodeMapsIntoItsSet) {
    const std::u16string kept = u" $%&*+,-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜß";
    const std::u16string lower = u"abcdefghijklmnopqrstuvwxyzäöü";
    const std::u16string upper = u"ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ";
    const std::u16string spelled[][2] = {{u"Ää", u"AE"}, {u"Öö", u"OE"}, {u"Üü", u"UE"}, {u"ß", u"SS"}};
    for (char16_t code = 1; code < 256; ++code) {
        SCOPED_TRACE(static_cast<int>(code));
        std::u16string dtaus(1, u' ');
        if (kept.find(code) != std::u16string::npos) dtaus.assign(1, code);
        if (const size_t letter = lower.find(code); letter != std::u16string::npos) dtaus.assign(1, upper[letter]);
        std::u16string dtazv = dtaus;
        for (const auto& [letters, spelling] : spelled)
            if (letters.find(code) != std::u16string::npos) dtazv = spelling;
        EXPECT_EQ(MapDtaus(std::u16string(1, code), true), dtaus);
        EXPECT_EQ(MapDtazv(std::u16string(1, code), true), dtazv);
    }
}

TEST(support_Charsets, MapDtazvChars) {
    const TextCase cases[] = {
        {"multi-line spells umlauts", kCompany, false, u"MUELLER & SOEHNE, STRASSE 5\r\nC/O MUELLER"},
        {"name with umlaut and ß", u"Jürgen Groß", false, u"JUERGEN GROSS"},
        {"three umlauts become six units", u"äöü", false, u"AEOEUE"},
        {"punctuation outside the set", u"a_b!c", false, u"A B C"},
        {"colon becomes a blank", u"Tel.: 089/123", false, u"TEL.  089/123"},
        {"empty input", u"", false, u""},
        {"copy stops at the first NUL", std::u16string(u"x\0y", 3), false, u"X"},
        {"single-line blanks CR and LF", u"A\r\nB", true, u"A  B"},
        {"multi-line keeps CR LF", u"A\r\nB", false, u"A\r\nB"},
        {"multi-line blanks a CR without LF, in a group of eight, behind it, at the end", kLoneCrs, false,
         kLoneCrsMapped},
        {"accented letters and units above 255", u"é\u20AC", false, u"  "},
        {"lower-case letters upper-cased outside the set", u"àÿšœ", false, u"    "},
        {"long text beyond the short-text room", std::u16string(300, u'ä'), false, Repeated(u"AE", 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MapDtazv(c.input, c.singleLine), c.expected);
    }
    EXPECT_EQ(MapDtazvChars(nullptr, false).Get(), nullptr);
    EXPECT_EQ(MapDtazvChars(u"", false).Get(), nullptr);
}

TEST(support_Charsets, Din66003) {
    std::string record = "M\xDCLLER \xC4\xD6\xDF";
    EncodeDin66003(reinterpret_cast<uint8_t*>(record.data()), static_cast<uint32_t>(record.size()));
    EXPECT_EQ(record, "M]LLER [\\~");

    const std::string decodedForms[] = {"M]LLER [\\~", "M\x9ALLER \x8E\x99\xE1"};
    for (std::string text : decodedForms) {
        SCOPED_TRACE(text);
        DecodeDin66003(reinterpret_cast<uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
        EXPECT_EQ(text, "M\xDCLLER \xC4\xD6\xDF");
    }

    // Every byte the DTAUS table can produce survives the coding both ways.
    for (unsigned code = 0; code < 256; ++code) {
        uint8_t byte = DtausCharTable[code];
        const uint8_t original = byte;
        EncodeDin66003(&byte, 1);
        DecodeDin66003(&byte, 1);
        EXPECT_EQ(byte, original) << code;
    }
}

// The converters test and copy groups of units or bytes at once where nothing in a group changes:
// each code at each place of a longer text, in a group or behind the last one, converts as it does
// on its own, and the text around it stays as it was.
TEST(support_Charsets, LongTextsConvertAsTheirCodesDo) {
    constexpr size_t kLength = 40;
    const size_t places[] = {0, 7, 8, 15, 16, 23, 31, 32, 39};
    for (unsigned code = 1; code < 256; ++code) {
        for (const size_t place : places) {
            SCOPED_TRACE(std::to_string(code) + " at " + std::to_string(place));
            std::u16string text(kLength, u'A');
            text[place] = static_cast<char16_t>(code);
            const std::u16string single(1, static_cast<char16_t>(code));
            for (const bool singleLine : {false, true}) {
                std::u16string expected = text;
                expected.replace(place, 1, MapDtaus(single, singleLine));
                EXPECT_EQ(MapDtaus(text, singleLine), expected);
                expected = text;
                expected.replace(place, 1, MapDtazv(single, singleLine));
                EXPECT_EQ(MapDtazv(text, singleLine), expected);
            }
            std::string bytes(kLength, 'A');
            bytes[place] = static_cast<char>(code);
            for (auto* convert : {&EncodeDin66003, &DecodeDin66003}) {
                uint8_t alone = static_cast<uint8_t>(code);
                convert(&alone, 1);
                std::string expected = bytes;
                expected[place] = static_cast<char>(alone);
                std::string converted = bytes;
                convert(reinterpret_cast<uint8_t*>(converted.data()), static_cast<uint32_t>(converted.size()));
                EXPECT_EQ(converted, expected);
            }
        }
    }
}

}  // namespace
