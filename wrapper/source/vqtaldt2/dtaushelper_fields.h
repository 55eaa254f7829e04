// Fixed-width fields of the bank formats: the writers that put one value into its field of a
// record buffer, the readers that take numbers out again, and the DTAUS extension parts (the
// 29-byte continuation fields of a C record). One byte holds one character: writers store the low
// byte of each unit, so only values already converted into the format's set are written. A value
// longer than its field is never cut: writing it fails and leaves the field untouched.
#pragma once

#include <array>
#include <cstdint>
#include <source_location>
#include <string_view>

#include <oleauto.h>

#include "vqcombstring.h"

// An extension part: a 2-digit type followed by 27 characters of text.
inline constexpr uint32_t kExtensionPartTypeWidth = 2;
inline constexpr uint32_t kExtensionPartTextWidth = 27;
inline constexpr uint32_t kExtensionPartWidth = kExtensionPartTypeWidth + kExtensionPartTextWidth;
inline constexpr int32_t kExtensionPartCount = 15;
// Where each of the 15 extension parts starts in a C record (0-based): two behind the fixed part
// in the second 128-byte block, four at the start of each of the next three blocks, one starting
// the sixth block.
inline constexpr std::array<uint32_t, kExtensionPartCount> kExtensionPartPositions = {
    187, 216, 256, 285, 314, 343, 384, 413, 442, 471, 512, 541, 570, 599, 640};

// Extension part types: what the text continues.
inline constexpr int32_t kExtensionPayeeName = 1;
inline constexpr int32_t kExtensionPurpose = 2;
inline constexpr int32_t kExtensionOriginatorName = 3;

// Text, left-aligned and blank-filled; a longer value fails with vqCOM::Exception E_FAIL.
void WriteAlphaField(uint8_t* destination, uint32_t width, vqCOM::BString value);
// The same over units the caller keeps, such as a stored value, which is written without a copy.
void WriteAlphaField(uint8_t* destination, uint32_t width, std::u16string_view units);
// Digit text, right-aligned and "0"-filled, written unchanged; a longer text fails with
// vqCOM::Error E_FAIL "Numeric value too big".
void WriteNumericField(uint8_t* destination, uint32_t width, vqCOM::BString digits);
void WriteNumericField(uint8_t* destination, uint32_t width, std::u16string_view digits);
// Stored digit text as WriteNumericField; a text that holds anything but the digits 0 to 9 raises
// the invalid-value error for fieldId showing the whole text, as the reader would refuse the field.
void WriteDigitsField(uint8_t* destination, uint32_t width, std::u16string_view digits, const char* fieldId,
                      const std::source_location& where = std::source_location::current());
// A number in decimal (a negative one with its "-" inside the zero fill), as WriteNumericField.
void WriteNumberField(uint8_t* destination, uint32_t width, int64_t value);
// An amount in hundredths: the third and fourth decimals are dropped, not rounded.
void WriteAmountField(uint8_t* destination, uint32_t width, CURRENCY amount);
// Extension part partNumber (1-15; any other number writes nothing) of the C record: the type as a
// number, then the text. A type above 99 or a text above 27 characters fails with the record untouched.
void WriteExtensionPart(uint8_t* record, int32_t partNumber, int32_t type, vqCOM::BString text);
void WriteExtensionPart(uint8_t* record, int32_t partNumber, int32_t type, std::u16string_view text);

// The count digit bytes of a field as a number; any other byte, a blank too, raises the
// invalid-value error for fieldId showing the whole field, located where the call is written.
// A count of 0 gives 0.
uint64_t ReadNumericField(const uint8_t* source, uint32_t count, const char* fieldId,
                          const std::source_location& where = std::source_location::current());
// The same over count UTF-16 units of a stored value.
uint64_t ParseNumericText(const OLECHAR* text, uint32_t count, const char* fieldId,
                          const std::source_location& where = std::source_location::current());

// The date that the count bytes of a field spell by the picture (Date::Parse: a non-digit under a
// picture letter fails with E_INVALIDARG). Digits that form no date raise the invalid-value error for
// fieldId showing the field: such a field would otherwise read as the zero date, which means "no
// date" to the callers.
DATE ReadDateField(const uint8_t* source, uint32_t count, const OLECHAR* picture, const char* fieldId,
                   const std::source_location& where = std::source_location::current());

// An extension part as the reader takes it: its type and its text bytes, trimmed (TrimmedBlanks).
struct ExtensionPart {
    int32_t type;
    const uint8_t* text;
    uint32_t length;
};
// Reads the part's type and trims its text; fails as ReadExtensionPart does.
ExtensionPart ReadExtensionPartOf(const uint8_t* typeBytes, const uint8_t* textBytes);

// Appends CR LF and the part's trimmed text to the value its type continues (01 payee name, 02
// purpose, 03 originator name). A type that is no number raises the invalid-value error for
// "C19+"; any other number fails with vqCOM::Exception STG_E_READFAULT.
void ReadExtensionPart(const uint8_t* typeBytes, const uint8_t* textBytes, vqCOM::BString& payeeName,
                       vqCOM::BString& originatorName, vqCOM::BString& purpose);
