// The property methods of the DTAUS file and record objects: each property names its check as
// data (numeric text with its lengths and padding, DTAUS text with its line limits, a number
// range, an amount range, or none), and the shared setter and getter templates (propertyaccess.h)
// run the check, store what passed and keep the method boundary, so that every put_ and get_ method
// is one line.
#pragma once

#include <cstdint>
#include <string_view>

#include <oleauto.h>
#include <windows.h>

#include "dtaushelper.h"
#include "propertyaccess.h"
#include "vqcombstring.h"
#include "vqcomexception.h"

namespace dtaus {

// The shared setter and getter templates, the unchecked rule among them (propertyaccess.h).
using tal::GetProperty;
using tal::PutProperty;
using tal::Unchecked;

// Numeric text of minLength to maxLength digits; with pad filled with "0" on the left to maxLength.
struct NumericText {
    const char* fieldId;
    uint32_t minLength;
    uint32_t maxLength;
    bool pad;
};

// DTAUS text: at most maxLines lines of at most maxLineLength characters each.
struct DtausText {
    const char* fieldId;
    int32_t maxLineLength;
    int32_t maxLines;
};

// A whole number from 0 to max; a refusal shows the number in decimal.
struct NumberRange {
    const char* fieldId;
    LONG max;
};

// An amount from 0 to max (in CURRENCY units); a refusal shows the amount in hundredths.
struct AmountRange {
    const char* fieldId;
    LONGLONG max;
};

// The largest DTAUS amount, 999,999,999.99, in CURRENCY units (1/10000).
inline constexpr LONGLONG kMaxAmount = 9999999999900;

inline void Apply(const NumericText& rule, BSTR value, vqCOM::BString& field) {
    CheckNumericText(value, rule.minLength, rule.maxLength, rule.pad, field, rule.fieldId);
}

inline void Apply(const DtausText& rule, BSTR value, vqCOM::BString& field) {
    CheckDtausText(value, rule.maxLineLength, rule.maxLines, field, rule.fieldId);
}

inline void Apply(const NumberRange& rule, LONG value, LONG& field) {
    if (value < 0 || value > rule.max) ThrowInvalidValue(rule.fieldId, static_cast<int64_t>(value));
    field = value;
}

inline void Apply(const AmountRange& rule, CURRENCY value, CURRENCY& field) {
    // The message shows hundredths, truncated toward zero like every amount the format carries.
    if (value.int64 < 0 || value.int64 > rule.max) ThrowInvalidValue(rule.fieldId, value.int64 / 100);
    field = value;
}

// The text of a numeric field whose default, zeros of the rule's full width, takes no storage: an
// empty field stands for that default (the rule never lets an empty text through, since it pads
// or refuses it), so a new record allocates nothing for the fields that loading overwrites.
inline std::u16string_view DigitsOf(const vqCOM::BString& field, const NumericText& rule) {
    static constexpr char16_t kZeros[] = u"0000000000000000";
    static_assert(sizeof kZeros / sizeof kZeros[0] > 11, "room for the widest numeric field");
    if (field.Length() == 0) return std::u16string_view(kZeros, rule.maxLength);
    return std::u16string_view(field.c_str(), field.Length());
}

// The getter of a numeric text property whose default takes no storage.
inline HRESULT GetProperty(REFCLSID clsid, const vqCOM::BString& field, const NumericText& rule, BSTR* out) {
    VQCOM_TRY {
        if (!out) return E_POINTER;
        const std::u16string_view digits = DigitsOf(field, rule);
        *out = vqCOM::BString::Copy(digits.data(), static_cast<UINT>(digits.size()));
        return S_OK;
    }
    VQCOM_CATCH(clsid)
}

}  // namespace dtaus
