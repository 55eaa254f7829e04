// The character sets of the two bank formats.
#include "dtaushelper_charsets.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// multi-line one (LF kept; CR marked, to be kept where it starts CR LF): the code upper-cased by the ANSI code page's rule (the one
// BString::MakeUpper applies), then kept, spelled with two letters or blanked. Built from
// _mbctoupper itself, so the two cannot disagree. NUL maps to NUL, where the conversion stops.
std::array<DtazvUnitMapping, 256> BuildDtazvMappingTable(bool singleLine) {
    std::array<DtazvUnitMapping, 256> table{};
    for (unsigned code = 0; code < 256; ++code) {
        const unsigned upper = _mbctoupper(code) & 0xFF;
        DtazvUnitMapping& entry = table[code];
        if (code == 0 || (!singleLine && code == '\n')) {
            entry = {static_cast<OLECHAR>(code), 0};
        } else if (!singleLine && code == '\r') {
            entry = {0, u'\r'};  // kept only before LF: MapDtazvUnits looks at what follows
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

// The DTAUS mapping of the multi-line form, which keeps CR and LF (MapDtausChars blanks a lone CR).
constexpr std::array<uint8_t, 256> BuildDtausMultiLineTable() {
    std::array<uint8_t, 256> table = BuildDtausCharTable();
    table['\r'] = '\r';
    table['\n'] = '\n';
    return table;
}
constexpr std::array<uint8_t, 256> kDtausMultiLineTable = BuildDtausMultiLineTable();

// The bytes that the decoder changes: [ \\ ] ~ and codes above 127; the encoder changes only
// codes above 127 (the codes of Ä Ö Ü ß). Most records hold none of them, so the codecs test
// sixteen bytes at a time and translate only the groups that hold one.
struct DecodedBytes {
#if defined(__SSE2__)
    static bool AnyIn(__m128i group) noexcept {
        // [ \ ] are three codes in a row; the codes above 127 compare as negative and are found
        // by their high bit.
        const __m128i brackets =
            _mm_and_si128(_mm_cmpgt_epi8(group, _mm_set1_epi8('[' - 1)), _mm_cmplt_epi8(group, _mm_set1_epi8(']' + 1)));
        const __m128i marked = _mm_or_si128(_mm_or_si128(brackets, _mm_cmpeq_epi8(group, _mm_set1_epi8('~'))), group);
        return _mm_movemask_epi8(marked) != 0;
    }
#endif
};

struct EncodedBytes {
#if defined(__SSE2__)
    static bool AnyIn(__m128i group) noexcept { return _mm_movemask_epi8(group) != 0; }
#endif
};

// Applies the table to the bytes, passing over the groups of sixteen that hold no byte it changes.
template <class Changed>
void Translate(uint8_t* buffer, uint32_t count, const std::array<uint8_t, 256>& table) noexcept {
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        if (!Changed::AnyIn(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i)))) continue;
        for (uint32_t j = i; j < i + 16; ++j) buffer[j] = table[buffer[j]];
    }
#endif
    for (; i < count; ++i) buffer[i] = table[buffer[i]];
}

}  // namespace

namespace {

#if defined(__SSE2__)
// Whether each of the eight units is one that both sets keep as it is: a blank, $ % &, the
// characters from * to 9, or a capital letter (a text read from a file holds little else).
// KeptMask: the same per unit, two mask bits each, the lower first.
[[gnu::always_inline]] inline unsigned KeptMask(__m128i units) noexcept {
    const auto within = [units](char16_t low, char16_t high) {
        return _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(static_cast<short>(low - 1))),
                             _mm_cmplt_epi16(units, _mm_set1_epi16(static_cast<short>(high + 1))));
    };
    const __m128i kept = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(' ')), within(u'$', u'&')),
                                      _mm_or_si128(within(u'*', u'9'), within(u'A', u'Z')));
    return static_cast<unsigned>(_mm_movemask_epi8(kept));
}

bool AllKeptAsTheyAre(__m128i units) noexcept { return KeptMask(units) == 0xFFFF; }
#endif

}  // namespace

namespace {

// Whether the set keeps each code 0-255 as it stands; CR, LF and NUL are not among them.
using KeptCodes = std::array<bool, 256>;

constexpr KeptCodes BuildDtausKeptCodes() {
    KeptCodes kept{};
    for (unsigned code = 1; code < 256; ++code) kept[code] = DtausCharTable[code] == code;
    return kept;
}
constexpr KeptCodes kDtausKeptCodes = BuildDtausKeptCodes();

// From the multi-line mapping table, so that it agrees with the code page's upper-casing.
KeptCodes BuildDtazvKeptCodes() {
    const std::array<DtazvUnitMapping, 256>& table = DtazvMappingTable(false);
    KeptCodes kept{};
    for (unsigned code = 1; code < 256; ++code)
        kept[code] = code != '\n' && table[code].first == code && table[code].second == 0;
    return kept;
}

// The walk of MeasureUnchanged*: the units of each group of eight that are not blanks or characters
// that both sets keep are found at once and looked up one by one; a text of eight units or more
// ends with its last eight, of which those not yet seen are looked at, where four or more are
// left. Each line is tested for a blank at its ends where it ends.
class UnchangedWalk {
public:
    UnchangedWalk(std::u16string_view text, bool singleLine, const KeptCodes& kept) noexcept
        : m_units(text.data()), m_count(text.size()), m_singleLine(singleLine), m_kept(kept) {}

    UnchangedText Measure() noexcept {
        constexpr UnchangedText kChanged{false, 0, 0};
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 8 <= m_count; i += 8)
            if (!LookGroup(i, 0)) return kChanged;
        if (m_count - i >= 4 && m_count >= 8) {  // fewer are looked at faster one by one
            if (!LookGroup(m_count - 8, static_cast<unsigned>(8 - (m_count - i)))) return kChanged;
            i = m_count;
        }
#endif
        for (; i < m_count; ++i)
            if (!Look(i)) return kChanged;
        if (!Trimmed(m_lineStart, m_count)) return kChanged;
        m_measured.longestLine = std::max(m_measured.longestLine, m_count - m_lineStart);
        return m_measured;
    }

private:
    // A line of its own, or the text of a single-line field, must not start or end with a blank.
    bool Trimmed(size_t begin, size_t end) const noexcept {
        return begin == end || (m_units[begin] != u' ' && m_units[end - 1] != u' ');
    }

    // One unit: kept by the set, or a line break (the LF of a CR LF is taken with its CR); false
    // for any other.
    [[gnu::always_inline]] bool Look(size_t at) noexcept {
        const OLECHAR unit = m_units[at];
        if (unit <= 0xFF && m_kept[unit]) return true;
        if (m_singleLine) return false;
        if (at < m_lineStart) return true;
        size_t next = at + 1;
        if (unit == u'\r' && next < m_count && m_units[next] == u'\n')
            ++next;
        else if (unit != u'\n')
            return false;
        if (!Trimmed(m_lineStart, at)) return false;
        m_measured.longestLine = std::max(m_measured.longestLine, at - m_lineStart);
        ++m_measured.lines;
        m_lineStart = next;
        return true;
    }

#if defined(__SSE2__)
    // The units of the eight from `at` that the group test does not pass, from unit `from` of them.
    [[gnu::always_inline]] bool LookGroup(size_t at, unsigned from) noexcept {
        unsigned others = ~KeptMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m_units + at))) & 0xFFFF;
        others &= ~((1u << (2 * from)) - 1);
        while (others != 0) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(others));
            if (!Look(at + bit / 2)) return false;
            others &= ~(3u << bit);
        }
        return true;
    }
#endif

    const OLECHAR* const m_units;
    const size_t m_count;
    const bool m_singleLine;
    const KeptCodes& m_kept;
    UnchangedText m_measured{true, 1, 0};
    size_t m_lineStart = 0;
};

UnchangedText MeasureUnchanged(std::u16string_view text, bool singleLine, const KeptCodes& kept) noexcept {
    return UnchangedWalk(text, singleLine, kept).Measure();
}

}  // namespace

UnchangedText MeasureUnchangedDtausText(std::u16string_view text, bool singleLine) noexcept {
    return MeasureUnchanged(text, singleLine, kDtausKeptCodes);
}

UnchangedText MeasureUnchangedDtazvText(std::u16string_view text, bool singleLine) noexcept {
    static const KeptCodes kept = BuildDtazvKeptCodes();
    return MeasureUnchanged(text, singleLine, kept);
}

void MapDtausChars(OLECHAR* text, uint32_t count, bool singleLine) noexcept {
    const std::array<uint8_t, 256>& table = singleLine ? DtausCharTable : kDtausMultiLineTable;
    const auto map = [&table](OLECHAR& unit) { unit = unit > 0xFF ? u' ' : table[unit]; };
    // Only the multi-line table keeps CR; a CR that does not start CR LF separates no lines and
    // becomes a blank like the codes outside the set. What stands behind it is LF only if it was
    // LF before the mapping.
    const auto blankIfLone = [text, count](uint32_t at) {
        if (at + 1 == count || text[at + 1] != u'\n') text[at] = u' ';
    };
    uint32_t i = 0;
#if defined(__SSE2__)
    // Groups of eight units that the set keeps need no store (CR is not among them); in the others
    // only the CRs that the group holds are looked at again.
    for (; i + 8 <= count; i += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        if (AllKeptAsTheyAre(eight)) continue;
        for (uint32_t j = i; j < i + 8; ++j) map(text[j]);
        if (singleLine) continue;
        // Two mask bits per unit, the lower one first.
        unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(eight, _mm_set1_epi16(u'\r'))));
        while (crs != 0) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(crs));
            blankIfLone(i + bit / 2);
            crs &= ~(3u << bit);
        }
    }
#endif
    for (; i < count; ++i) {
        map(text[i]);
        if (text[i] == u'\r') blankIfLone(i);
    }
}

void EncodeDin66003(uint8_t* buffer, uint32_t count) noexcept { Translate<EncodedBytes>(buffer, count, kEncodeTable); }

void DecodeDin66003(uint8_t* buffer, uint32_t count) noexcept { Translate<DecodedBytes>(buffer, count, kDecodeTable); }

uint32_t MapDtazvUnits(const OLECHAR* text, uint32_t length, bool singleLine, OLECHAR* out) noexcept {
    const std::array<DtazvUnitMapping, 256>& table = DtazvMappingTable(singleLine);
    OLECHAR* next = out;
    uint32_t i = 0;
#if defined(__SSE2__)
    // The leading groups of eight units that the set keeps are copied as they stand.
    for (; i + 8 <= length; i += 8, next += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        if (!AllKeptAsTheyAre(eight)) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(next), eight);
    }
#endif
    for (; i < length; ++i) {
        // A unit above 255 becomes a blank, as the blank itself does.
        const DtazvUnitMapping mapping = table[text[i] > 0xFF ? u' ' : text[i]];
        if (mapping.first == 0) {
            if (mapping.second == 0) break;  // NUL
            // The multi-line CR: it stays only where it starts CR LF; a CR of its own separates no
            // lines and becomes a blank like the codes outside the set.
            *next++ = i + 1 < length && text[i + 1] == u'\n' ? u'\r' : u' ';
            continue;
        }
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
