// Read access to the units of a vqCOM::BString for the support layer's field and check code, and
// the field texts that the readers of both formats hand to the setters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vqcombstring.h"

// The string's units, its full length (NUL units included); empty for the NULL string.
inline std::u16string_view UnitsOf(const vqCOM::BString& text) noexcept {
    return text.Get() != nullptr ? std::u16string_view(text.Get(), text.Length()) : std::u16string_view();
}

// Where the text of count units stands once trailing blanks and NULs, then leading blanks are
// trimmed: the one trimming rule of field texts, extension parts, joined lines and checked values.
struct TrimmedRange {
    size_t begin;
    size_t end;
};
template <class Unit>
constexpr TrimmedRange TrimmedBlanks(const Unit* units, size_t count) noexcept {
    size_t end = count;
    while (end > 0 && (units[end - 1] == Unit(' ') || units[end - 1] == Unit(0))) --end;
    size_t begin = 0;
    while (begin < end && units[begin] == Unit(' ')) ++begin;
    return {begin, end};
}
inline std::u16string_view TrimBlanks(std::u16string_view text) noexcept {
    const TrimmedRange range = TrimmedBlanks(text.data(), text.size());
    return text.substr(range.begin, range.end - range.begin);
}

// A new string holding the given units (NULL when there are none).
inline vqCOM::BString MakeBString(std::u16string_view units) {
    return vqCOM::BString(units.data(), static_cast<UINT>(units.size()));
}

// A field's bytes widened to text in a BSTR on the stack: the BSTR layout (the byte length in 32
// bits before the units, a NUL unit after them) over a buffer of this object. Setters only read
// their [in] BSTR, so the text reaches its setter without a heap copy; only what the setter
// stores is allocated. Trimming is TrimmedBlanks.
class FieldText16 {
public:
    FieldText16(const uint8_t* bytes, size_t width, bool trimmed) {
        TrimmedRange range{0, std::min(width, kMaxWidth)};
        if (trimmed) range = TrimmedBlanks(bytes, range.end);
        const size_t begin = range.begin, end = range.end;
        m_length = static_cast<uint32_t>(end - begin);
        m_bstr.byteLength = m_length * sizeof(OLECHAR);
        for (uint32_t i = 0; i < m_length; ++i) m_bstr.units[i] = bytes[begin + i];
        m_bstr.units[m_length] = 0;
    }
    FieldText16(const FieldText16&) = delete;
    FieldText16& operator=(const FieldText16&) = delete;

    // The text as a BSTR, valid while this object lives; the empty text is the NULL BSTR.
    BSTR Get() { return m_length ? m_bstr.units : nullptr; }
    LPCOLESTR c_str() const { return m_bstr.units; }
    vqCOM::BString Copy() const { return vqCOM::BString(m_bstr.units, m_length); }

    // The widest text field of the two formats (a DTAZV reporting record's information).
    static constexpr size_t kMaxWidth = 140;
    struct Layout {
        uint32_t byteLength;
        OLECHAR units[kMaxWidth + 1];
    };

private:
    uint32_t m_length;
    Layout m_bstr;
};
static_assert(offsetof(FieldText16::Layout, units) == sizeof(uint32_t), "a BSTR's length stands right before its text");
