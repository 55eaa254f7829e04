// The checks of the DTAZV properties as rules for the shared property templates (propertyaccess.h):
// numeric text padded with zeros, DTAZV text with its minimum and line limits, a whole-number range,
// an amount with an upper limit only, a flag, an instruction code.
#pragma once

#include <cstdint>

#include <oleauto.h>
#include <windows.h>

#include "dtaushelper.h"
#include "propertyaccess.h"
#include "vqcombstring.h"

namespace dtazv {

using tal::GetDigits;
using tal::Unchecked;

// Numeric text of minLength to maxLength digits, filled with "0" on the left to maxLength. With
// zerosTakeNoStorage a text of zeros only, the field's default, is stored as the empty string,
// which the field's getter reads as those zeros (DigitsOf, GetDigits).
struct NumericText {
    const char* fieldId;
    uint32_t minLength;
    uint32_t maxLength;
    bool zerosTakeNoStorage = false;
};

// DTAZV text: at least minLength characters, at most maxLines lines of maxLineLength each.
struct Text {
    const char* fieldId;
    int32_t minLength;
    int32_t maxLineLength;
    int32_t maxLines;
};

// A whole number from min to max; a refusal shows the number in decimal.
struct Range {
    const char* fieldId;
    LONG min;
    LONG max;
};

// An amount of at most max (CURRENCY units), without lower bound; a refusal shows the count of
// 1/10000 units, the amount's internal form.
struct AmountLimit {
    const char* fieldId;
    LONGLONG max;
};

// A flag: -1 (true) or 0; a refusal shows the value sign-extended.
struct Flag {
    const char* fieldId;
};

// One of the codes of CheckInstructionCode.
struct InstructionCode {
    const char* fieldId;
};

// The largest amount of a payment, 99,999,999,999,999.999, and of a reporting record,
// 99,999,999,999.9, in CURRENCY units: exactly what the file's digits can carry.
inline constexpr LONGLONG kMaxPaymentAmount = 999999999999999990;
inline constexpr LONGLONG kMaxReportingAmount = 999999999999000;

inline void Apply(const NumericText& rule, BSTR value, vqCOM::BString& field) {
    if (rule.zerosTakeNoStorage)
        CheckNumericTextOrZeros(value, rule.minLength, rule.maxLength, true, field, rule.fieldId);
    else
        CheckNumericTextPadded(value, rule.minLength, rule.maxLength, field, rule.fieldId);
}

inline void Apply(const Text& rule, BSTR value, vqCOM::BString& field) {
    CheckDtazvText(value, rule.minLength, rule.maxLineLength, rule.maxLines, field, rule.fieldId);
}

inline void Apply(const Range& rule, LONG value, LONG& field) {
    if (value < rule.min || value > rule.max) ThrowInvalidValue(rule.fieldId, static_cast<int64_t>(value));
    field = value;
}

inline void Apply(const AmountLimit& rule, CURRENCY value, CURRENCY& field) {
    if (value.int64 > rule.max) ThrowInvalidValue(rule.fieldId, static_cast<int64_t>(value.int64));
    field = value;
}

inline void Apply(const Flag& rule, VARIANT_BOOL value, VARIANT_BOOL& field) {
    if (value != VARIANT_TRUE && value != VARIANT_FALSE) ThrowInvalidValue(rule.fieldId, static_cast<int64_t>(value));
    field = value;
}

inline void Apply(const InstructionCode& rule, LONG value, LONG& field) {
    CheckInstructionCode(value, field, rule.fieldId);
}

}  // namespace dtazv
