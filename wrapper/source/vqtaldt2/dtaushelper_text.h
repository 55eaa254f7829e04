// Read access to the units of a vqCOM::BString for the support layer's field and check code, and
// the field texts that the readers of both formats hand to the setters.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vqcombstring.h"

// The units of a BSTR, its full length (NUL units included); empty for the NULL string. The length
// is the byte count that stands in 32 bits right before the units (the layout that FieldText16
// builds too), read here rather than asked of the runtime for every field a record carries.
inline std::u16string_view UnitsOfBstr(const OLECHAR* bstr) noexcept {
    if (bstr == nullptr) return std::u16string_view();
    uint32_t byteLength;
    std::memcpy(&byteLength, reinterpret_cast<const uint8_t*>(bstr) - sizeof byteLength, sizeof byteLength);
    return std::u16string_view(bstr, byteLength / sizeof(OLECHAR));
}

// The string's units, its full length (NUL units included); empty for the NULL string.
inline std::u16string_view UnitsOf(const vqCOM::BString& text) noexcept { return UnitsOfBstr(text.Get()); }

// A new string holding the given units (NULL when there are none).
inline vqCOM::BString MakeBString(std::u16string_view units) {
    return vqCOM::BString(units.data(), static_cast<UINT>(units.size()));
}

// The count of the bytes without their trailing blanks. Fields are mostly blank fill, so the blanks
// are passed over sixteen or eight at a time.
inline size_t CountWithoutTrailingBlanks(const uint8_t* bytes, size_t count) noexcept {
#if defined(__SSE2__)
    const __m128i blanks16 = _mm_set1_epi8(' ');
    while (count >= 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + count - 16));
        const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, blanks16))) & 0xFFFF;
        // The highest bit stands for the last byte of the sixteen.
        if (others != 0) return count - 16 + static_cast<size_t>(32 - __builtin_clz(others));
        count -= 16;
    }
#endif
    constexpr uint64_t kBlanks = 0x2020202020202020ULL;
    while (count >= 8) {
        uint64_t word;
        std::memcpy(&word, bytes + count - 8, sizeof word);
        const uint64_t differs = word ^ kBlanks;
        if (differs != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return count - static_cast<size_t>(__builtin_clzll(differs)) / 8;  // the last byte is the highest
            break;
        }
        count -= 8;
    }
    while (count > 0 && bytes[count - 1] == ' ') --count;
    return count;
}

// Where the text of count units stands once trailing blanks and NULs, then leading blanks are
// trimmed: the one trimming rule of field texts, extension parts, joined lines and checked values.
// Bytes pass their trailing blank fill eight at a time.
struct TrimmedRange {
    size_t begin;
    size_t end;
};
template <class Unit>
[[gnu::always_inline]] inline TrimmedRange TrimmedBlanks(const Unit* units, size_t count) noexcept {
    size_t end = count;
    if constexpr (sizeof(Unit) == 1) end = CountWithoutTrailingBlanks(reinterpret_cast<const uint8_t*>(units), end);
    while (end > 0 && (units[end - 1] == Unit(' ') || units[end - 1] == Unit(0))) --end;
    size_t begin = 0;
    while (begin < end && units[begin] == Unit(' ')) ++begin;
    return {begin, end};
}
inline std::u16string_view TrimBlanks(std::u16string_view text) noexcept {
    const TrimmedRange range = TrimmedBlanks(text.data(), text.size());
    return text.substr(range.begin, range.end - range.begin);
}

// Whether every unit is a digit 0 to 9 (a NUL unit too counts as a unit), eight units at a time
// where it can.
inline bool AllDigits(std::u16string_view units) noexcept {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= units.size(); i += 8) {
        // Units from 0x8000 on compare as negative, below "0".
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i));
        const __m128i outside =
            _mm_or_si128(_mm_cmpgt_epi16(eight, _mm_set1_epi16('9')), _mm_cmplt_epi16(eight, _mm_set1_epi16('0')));
        if (_mm_movemask_epi8(outside) != 0) return false;
    }
#endif
    for (; i < units.size(); ++i)
        if (static_cast<unsigned>(units[i]) - u'0' > 9) return false;
    return true;
}

// Each byte becomes the unit of the same value.
inline void WidenBytes(OLECHAR* units, const uint8_t* bytes, size_t count) noexcept {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i), _mm_unpacklo_epi8(sixteen, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i + 8), _mm_unpackhi_epi8(sixteen, zero));
    }
    if (i + 8 <= count) {
        const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i), _mm_unpacklo_epi8(eight, zero));
        i += 8;
    }
#endif
    for (; i < count; ++i) units[i] = bytes[i];
}

// A field's bytes widened to text in a BSTR on the stack: the BSTR layout (the byte length in 32
// bits before the units, a NUL unit after them) over a buffer of this object. Setters only read
// their [in] BSTR, so the text reaches its setter without a heap copy; only what the setter
// stores is allocated. Trimming is TrimmedBlanks. Room for kMaxWidth units: the widest text of
// the two formats, or of a text with its continuation lines.
template <size_t MaxWidth>
class BasicFieldText {
public:
    BasicFieldText(const uint8_t* bytes, size_t width, bool trimmed) {
        TrimmedRange range{0, std::min(width, kMaxWidth)};
        if (trimmed) range = TrimmedBlanks(bytes, range.end);
        const size_t begin = range.begin, end = range.end;
        m_length = static_cast<uint32_t>(end - begin);
        WidenBytes(m_bstr.units, bytes + begin, m_length);
        Terminate();
    }
    // The empty text.
    BasicFieldText() : m_length(0) { Terminate(); }
    // Text of at most kMaxWidth units (the rest is cut).
    explicit BasicFieldText(std::u16string_view units) {
        m_length = static_cast<uint32_t>(std::min(units.size(), kMaxWidth));
        std::copy(units.begin(), units.begin() + m_length, m_bstr.units);
        Terminate();
    }
    BasicFieldText(const BasicFieldText&) = delete;
    BasicFieldText& operator=(const BasicFieldText&) = delete;

    // Appends CR LF and the bytes widened, as far as there is room.
    void AppendLine(const uint8_t* bytes, size_t count) {
        AppendBreaks(1);
        AppendBytes(bytes, count);
    }
    // Appends count line breaks (CR LF), as far as there is room.
    void AppendBreaks(size_t count) {
        const OLECHAR lineBreak[2] = {u'\r', u'\n'};
        for (size_t i = 0; i < 2 * count && m_length < kMaxWidth; ++i) m_bstr.units[m_length++] = lineBreak[i % 2];
        Terminate();
    }
    // Appends the bytes widened, as far as there is room.
    void AppendBytes(const uint8_t* bytes, size_t count) {
        count = std::min(count, kMaxWidth - m_length);
        WidenBytes(m_bstr.units + m_length, bytes, count);
        m_length += static_cast<uint32_t>(count);
        Terminate();
    }

    // The text as a BSTR, valid while this object lives; the empty text is the NULL BSTR.
    BSTR Get() { return m_length ? m_bstr.units : nullptr; }
    LPCOLESTR c_str() const { return m_bstr.units; }
    vqCOM::BString Copy() const { return vqCOM::BString(m_bstr.units, m_length); }

    static constexpr size_t kMaxWidth = MaxWidth;
    struct Layout {
        uint32_t byteLength;
        OLECHAR units[kMaxWidth + 1];
    };
    static_assert(offsetof(Layout, units) == sizeof(uint32_t), "a BSTR's length stands right before its text");

private:
    void Terminate() {
        m_bstr.byteLength = m_length * sizeof(OLECHAR);
        m_bstr.units[m_length] = 0;
    }

    uint32_t m_length;
    Layout m_bstr;
};

// The widest text field of the two formats (a DTAZV reporting record's information).
using FieldText16 = BasicFieldText<140>;
