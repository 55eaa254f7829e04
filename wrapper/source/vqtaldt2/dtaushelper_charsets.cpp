// The character sets of the two bank formats.
#include "dtaushelper_charsets.h"

#include <cstring>

namespace {

// One or two units (second 0 for one).
struct DtazvUnitMapping {
    OLECHAR first;
    OLECHAR second;
};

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

// What MapDtazvChars makes of each code 0-255, in the single-line form (CR and LF blanked) or the
// multi-line one (CR and LF kept): the code upper-cased by the ANSI code page's rule (the one
// BString::MakeUpper applies), then kept, spelled with two letters or blanked. Built from
// _mbctoupper itself, so the two cannot disagree. NUL maps to NUL, where the conversion stops.
std::array<DtazvUnitMapping, 256> BuildDtazvMappingTable(bool singleLine) {
    std::array<DtazvUnitMapping, 256> table{};
    for (unsigned code = 0; code < 256; ++code) {
        const unsigned upper = _mbctoupper(code) & 0xFF;
        DtazvUnitMapping& entry = table[code];
        if (code == 0 || (!singleLine && (code == '\r' || code == '\n'))) {
            entry = {static_cast<OLECHAR>(code), 0};
        } else if ((upper < 0x80 && (IsDigitOrUpperLetter(upper) || IsAllowedPunctuation(upper))) || upper == kBlank) {
            entry = {static_cast<OLECHAR>(upper), 0};
        } else if (upper == kUpperAUmlaut) {
            entry = {u'A', u'E'};
        } else if (upper == kUpperOUmlaut) {
            entry = {u'O', u'E'};
        } else if (upper == kUpperUUmlaut) {
            entry = {u'U', u'E'};
        } else if (upper == kSharpS) {
            entry = {u'S', u'S'};
        } else {
            entry = {u' ', 0};
        }
    }
    return table;
}

const std::array<DtazvUnitMapping, 256>& DtazvMappingTable(bool singleLine) {
    static const std::array<std::array<DtazvUnitMapping, 256>, 2> tables = {BuildDtazvMappingTable(false),
                                                                           BuildDtazvMappingTable(true)};
    return tables[singleLine ? 1 : 0];
}

constexpr std::array<uint8_t, 256> kEncodeTable = BuildEncodeTable();
constexpr std::array<uint8_t, 256> kDecodeTable = BuildDecodeTable();

}  // namespace

constexpr std::array<uint8_t, 256> DtausCharTable = BuildDtausCharTable();

namespace {

// The DTAUS mapping of the multi-line form, which keeps CR and LF.
constexpr std::array<uint8_t, 256> BuildDtausMultiLineTable() {
    std::array<uint8_t, 256> table = BuildDtausCharTable();
    table['\r'] = '\r';
    table['\n'] = '\n';
    return table;
}
constexpr std::array<uint8_t, 256> kDtausMultiLineTable = BuildDtausMultiLineTable();

// Eight bytes of a buffer as one word, in memory order.
uint64_t LoadWord(const uint8_t* bytes) noexcept {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

constexpr uint64_t kEachByte = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Whether a byte of the word equals value (exact: the borrow of a zero byte only reaches bytes
// above one that is zero already).
constexpr bool HasByte(uint64_t word, uint8_t value) noexcept {
    const uint64_t x = word ^ (kEachByte * value);
    return ((x - kEachByte) & ~x & kHighBits) != 0;
}

// Whether a word holds a byte that the decoder changes: [ \ ] ~ or any code above 127.
constexpr bool MayNeedDecoding(uint64_t word) noexcept {
    return (word & kHighBits) != 0 || HasByte(word, '[') || HasByte(word, '\\') || HasByte(word, ']') ||
           HasByte(word, '~');
}

// Applies the table to the bytes, skipping the words of eight bytes that need tests only.
template <class NeedsTable>
void Translate(uint8_t* buffer, uint32_t count, const std::array<uint8_t, 256>& table, NeedsTable needsTable) noexcept {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        if (!needsTable(LoadWord(buffer + i))) continue;
        for (uint32_t j = i; j < i + 8; ++j) buffer[j] = table[buffer[j]];
    }
    for (; i < count; ++i) buffer[i] = table[buffer[i]];
}

}  // namespace

void MapDtausChars(OLECHAR* text, uint32_t count, bool singleLine) noexcept {
    const std::array<uint8_t, 256>& table = singleLine ? DtausCharTable : kDtausMultiLineTable;
    for (uint32_t i = 0; i < count; ++i) {
        const OLECHAR unit = text[i];
        text[i] = unit > 0xFF ? u' ' : table[unit];
    }
}

void EncodeDin66003(uint8_t* buffer, uint32_t count) noexcept {
    // The encoder changes only the codes of Ä Ö Ü ß, all above 127.
    Translate(buffer, count, kEncodeTable, [](uint64_t word) { return (word & kHighBits) != 0; });
}

void DecodeDin66003(uint8_t* buffer, uint32_t count) noexcept {
    Translate(buffer, count, kDecodeTable, MayNeedDecoding);
}

uint32_t MapDtazvUnits(const OLECHAR* text, uint32_t length, bool singleLine, OLECHAR* out) noexcept {
    const std::array<DtazvUnitMapping, 256>& table = DtazvMappingTable(singleLine);
    static constexpr DtazvUnitMapping kAbove255 = {u' ', 0};
    OLECHAR* next = out;
    for (uint32_t i = 0; i < length; ++i) {
        const OLECHAR unit = text[i];
        const DtazvUnitMapping& mapping = unit > 0xFF ? kAbove255 : table[unit];
        if (mapping.first == 0) break;
        // Both units are written; the second counts only for a two-letter spelling. out has room
        // for two units per unit, so the spare write stays inside it.
        next[0] = mapping.first;
        next[1] = mapping.second;
        next += mapping.second != 0 ? 2 : 1;
    }
    return static_cast<uint32_t>(next - out);
}

vqCOM::BString MapDtazvChars(const OLECHAR* text, bool singleLine) {
    if (text == nullptr) return vqCOM::BString();
    uint32_t length = 0;
    while (text[length] != 0) ++length;
    DtazvMappedText mapped(length);
    const uint32_t count = MapDtazvUnits(text, length, singleLine, mapped.Data());
    return vqCOM::BString(mapped.Data(), count);
}
