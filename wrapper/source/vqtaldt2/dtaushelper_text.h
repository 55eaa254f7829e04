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

// A new string holding the given units (NULL when there are none).
inline vqCOM::BString MakeBString(std::u16string_view units) {
    return vqCOM::BString(units.data(), static_cast<UINT>(units.size()));
}

// A field's bytes widened to text in a BSTR on the stack: the BSTR layout (the byte length in 32
// bits before the units, a NUL unit after them) over a buffer of this object. Setters only read
// their [in] BSTR, so the text reaches its setter without a heap copy; only what the setter
// stores is allocated. Trimming removes trailing blanks and NULs, then leading blanks.
class FieldText16 {
public:
    FieldText16(const uint8_t* bytes, size_t width, bool trimmed) {
        size_t begin = 0, end = std::min(width, kMaxWidth);
        if (trimmed) {
            while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == 0)) --end;
            while (begin < end && bytes[begin] == ' ') ++begin;
        }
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
