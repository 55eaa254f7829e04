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
using tal::DigitsOf;
using tal::GetDigits;
using tal::GetProperty;
using tal::PutProperty;
using tal::Unchecked;

// Numeric text of minLength to maxLength digits; with pad filled with "0" on the left to maxLength.
// With zerosTakeNoStorage a stored text of maxLength zeros, the field's default, is stored as the
// empty string, which the field's getter reads as those zeros (DigitsOf, GetDigits).
struct NumericText {
    const char* fieldId;
    uint32_t minLength;
    uint32_t maxLength;
    bool pad;
    bool zerosTakeNoStorage = false;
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
    if (rule.zerosTakeNoStorage)
        CheckNumericTextOrZeros(value, rule.minLength, rule.maxLength, rule.pad, field, rule.fieldId);
    else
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

}  // namespace dtaus
