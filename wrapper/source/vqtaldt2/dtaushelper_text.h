// Read access to the units of a vqCOM::BString for the support layer's field and check code.
#pragma once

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
