// The character sets of the two bank formats.
#include "dtaushelper_charsets.h"

#include <string>

namespace {

constexpr uint8_t kBlank = 0x20;

// Latin-1 codes of the German letters that both formats treat specially.
constexpr uint8_t kUpperAUmlaut = 0xC4;
constexpr uint8_t kUpperOUmlaut = 0xD6;
constexpr uint8_t kUpperUUmlaut = 0xDC;
constexpr uint8_t kSharpS = 0xDF;
constexpr uint8_t kLowerAUmlaut = 0xE4;
constexpr uint8_t kLowerOUmlaut = 0xF6;
constexpr uint8_t kLowerUUmlaut = 0xFC;

// The punctuation that both formats allow besides blank, digits and letters.
constexpr bool IsAllowedPunctuation(unsigned code) {
    return code == '$' || code == '%' || code == '&' || (code >= '*' && code <= '/');
}

constexpr bool IsDigitOrUpperLetter(unsigned code) {
    return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z');
}

constexpr std::array<uint8_t, 256> BuildDtausCharTable() {
    std::array<uint8_t, 256> table{};
    for (unsigned code = 0; code < 256; ++code) {
        uint8_t entry = kBlank;
        if (code == kBlank || IsAllowedPunctuation(code) || IsDigitOrUpperLetter(code) || code == kUpperAUmlaut ||
            code == kUpperOUmlaut || code == kUpperUUmlaut || code == kSharpS) {
            entry = static_cast<uint8_t>(code);
        } else if (code >= 'a' && code <= 'z') {
            entry = static_cast<uint8_t>(code - 32);
        } else if (code == kLowerAUmlaut) {
            entry = kUpperAUmlaut;
        } else if (code == kLowerOUmlaut) {
            entry = kUpperOUmlaut;
        } else if (code == kLowerUUmlaut) {
            entry = kUpperUUmlaut;
        }
        table[code] = entry;
    }
    return table;
}

// DIN 66003 (the German reference version of ISO 646) puts Ä Ö Ü ß on the codes of [ \ ] ~.
// Files written by DOS programs carry the code page 437/850 positions of the same letters, so
// the decoder accepts those as well.
constexpr std::array<uint8_t, 256> BuildEncodeTable() {
    std::array<uint8_t, 256> table{};
    for (unsigned code = 0; code < 256; ++code) table[code] = static_cast<uint8_t>(code);
    table[kUpperAUmlaut] = '[';
    table[kUpperOUmlaut] = '\\';
    table[kUpperUUmlaut] = ']';
    table[kSharpS] = '~';
    return table;
}

constexpr std::array<uint8_t, 256> BuildDecodeTable() {
    std::array<uint8_t, 256> table{};
    for (unsigned code = 0; code < 256; ++code) table[code] = static_cast<uint8_t>(code);
    table['['] = table[0x8E] = kUpperAUmlaut;
    table['\\'] = table[0x99] = kUpperOUmlaut;
    table[']'] = table[0x9A] = kUpperUUmlaut;
    table['~'] = table[0xE1] = kSharpS;
    return table;
}

constexpr std::array<uint8_t, 256> kEncodeTable = BuildEncodeTable();
constexpr std::array<uint8_t, 256> kDecodeTable = BuildDecodeTable();

}  // namespace

constexpr std::array<uint8_t, 256> DtausCharTable = BuildDtausCharTable();

void MapDtausChars(OLECHAR* text, uint32_t count, bool singleLine) noexcept {
    for (uint32_t i = 0; i < count; ++i) {
        const OLECHAR unit = text[i];
        if (unit > 0xFF) {
            text[i] = u' ';
        } else if (!singleLine && (unit == u'\r' || unit == u'\n')) {
            continue;
        } else {
            text[i] = DtausCharTable[unit];
        }
    }
}

void EncodeDin66003(uint8_t* buffer, uint32_t count) noexcept {
    for (uint32_t i = 0; i < count; ++i) buffer[i] = kEncodeTable[buffer[i]];
}

void DecodeDin66003(uint8_t* buffer, uint32_t count) noexcept {
    for (uint32_t i = 0; i < count; ++i) buffer[i] = kDecodeTable[buffer[i]];
}

vqCOM::BString MapDtazvChars(const OLECHAR* text, bool singleLine) {
    if (text == nullptr) return vqCOM::BString();
    uint32_t length = 0;
    while (text[length] != 0) ++length;
    vqCOM::BString upper(text, length);
    upper.MakeUpper();  // the ANSI code page's case rules: ä ö ü become Ä Ö Ü, ß stays

    std::u16string mapped;
    mapped.reserve(length * 2);
    const OLECHAR* units = upper.c_str();
    for (uint32_t i = 0; i < length; ++i) {
        const OLECHAR unit = units[i];
        if ((unit < 0x80 && (IsDigitOrUpperLetter(unit) || IsAllowedPunctuation(unit))) || unit == u' ') {
            mapped.push_back(unit);
        } else if (unit == u'\r' || unit == u'\n') {
            mapped.push_back(singleLine ? u' ' : unit);
        } else if (unit == kUpperAUmlaut) {
            mapped.append(u"AE");
        } else if (unit == kUpperOUmlaut) {
            mapped.append(u"OE");
        } else if (unit == kUpperUUmlaut) {
            mapped.append(u"UE");
        } else if (unit == kSharpS) {
            mapped.append(u"SS");
        } else {
            mapped.push_back(u' ');
        }
    }
    return vqCOM::BString(mapped.data(), static_cast<uint32_t>(mapped.size()));
}
