// Fixed-width fields of the bank formats.
#include "dtaushelper_fields.h"

#include <charconv>
#include <cstring>
#include <string>

#include "dtaushelper_invalidvalue.h"
#include "dtaushelper_text.h"
#include "vqcomexception.h"

namespace {

constexpr char kNumericTooBig[] = "Numeric value too big";

// Shared by the numeric writers: text right-aligned in the zero-filled field.
template <class Unit>
void WriteRightAligned(uint8_t* destination, uint32_t width, const Unit* text, size_t length) {
    if (length > width) vqCOM::ThrowError(E_FAIL, kNumericTooBig);
    uint8_t* const digits = destination + (width - length);
    std::memset(destination, '0', width - length);
    for (size_t i = 0; i < length; ++i) digits[i] = static_cast<uint8_t>(text[i]);
}

[[noreturn]] void ThrowTooLong(const std::source_location& where = std::source_location::current()) {
    vqCOM::ThrowException(E_FAIL, where);
}

template <class Unit>
uint64_t ParseDigits(const Unit* units, uint32_t count, const char* fieldId, const std::source_location& where) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned unit = units[i];
        if (unit < '0' || unit > '9') {
            // The whole field, each byte or unit as it stood (the error cuts overlong values).
            std::u16string shown(units, units + count);
            ThrowInvalidValue(fieldId, shown.c_str(), where);
        }
        value = value * 10 + (unit - '0');
    }
    return value;
}

}  // namespace

void WriteAlphaField(uint8_t* destination, uint32_t width, vqCOM::BString value) {
    WriteAlphaField(destination, width, UnitsOf(value));
}

void WriteAlphaField(uint8_t* destination, uint32_t width, std::u16string_view units) {
    if (units.size() > width) ThrowTooLong();
    for (size_t i = 0; i < units.size(); ++i) destination[i] = static_cast<uint8_t>(units[i]);
    std::memset(destination + units.size(), ' ', width - units.size());
}

void WriteNumericField(uint8_t* destination, uint32_t width, vqCOM::BString digits) {
    WriteNumericField(destination, width, UnitsOf(digits));
}

void WriteNumericField(uint8_t* destination, uint32_t width, std::u16string_view digits) {
    WriteRightAligned(destination, width, digits.data(), digits.size());
}

void WriteDigitsField(uint8_t* destination, uint32_t width, std::u16string_view digits, const char* fieldId,
                      const std::source_location& where) {
    // A text too long for its field fails as too big, before its digits are looked at.
    if (digits.size() <= width) ParseDigits(digits.data(), static_cast<uint32_t>(digits.size()), fieldId, where);
    WriteRightAligned(destination, width, digits.data(), digits.size());
}

void WriteNumberField(uint8_t* destination, uint32_t width, int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    WriteRightAligned(destination, width, text, static_cast<size_t>(result.ptr - text));
}

void WriteAmountField(uint8_t* destination, uint32_t width, CURRENCY amount) {
    // The count of 1/10000 divided by 100 truncates toward zero: hundredths, the rest dropped.
    WriteNumberField(destination, width, amount.int64 / 100);
}

void WriteExtensionPart(uint8_t* record, int32_t partNumber, int32_t type, vqCOM::BString text) {
    WriteExtensionPart(record, partNumber, type, UnitsOf(text));
}

void WriteExtensionPart(uint8_t* record, int32_t partNumber, int32_t type, std::u16string_view text) {
    if (partNumber < 1 || partNumber > kExtensionPartCount) return;
    // Both parts are checked before either is written, so a refused part leaves the record as it was.
    if (text.size() > kExtensionPartTextWidth) ThrowTooLong();
    uint8_t* const part = record + kExtensionPartPositions[static_cast<size_t>(partNumber - 1)];
    WriteNumberField(part, kExtensionPartTypeWidth, type);
    WriteAlphaField(part + kExtensionPartTypeWidth, kExtensionPartTextWidth, text);
}

uint64_t ReadNumericField(const uint8_t* source, uint32_t count, const char* fieldId,
                          const std::source_location& where) {
    return ParseDigits(source, count, fieldId, where);
}

uint64_t ParseNumericText(const OLECHAR* text, uint32_t count, const char* fieldId,
                          const std::source_location& where) {
    return ParseDigits(text, count, fieldId, where);
}

void ReadExtensionPart(const uint8_t* typeBytes, const uint8_t* textBytes, vqCOM::BString& payeeName,
                       vqCOM::BString& originatorName, vqCOM::BString& purpose) {
    const uint64_t type = ReadNumericField(typeBytes, kExtensionPartTypeWidth, "C19+");
    vqCOM::BString* target = nullptr;
    switch (type) {
        case kExtensionPayeeName: target = &payeeName; break;
        case kExtensionPurpose: target = &purpose; break;
        case kExtensionOriginatorName: target = &originatorName; break;
        default: vqCOM::ThrowException(STG_E_READFAULT);
    }
    // Trailing blanks and NULs, then leading blanks; the line break is appended even for an
    // empty text, so an empty continuation line survives.
    uint32_t end = kExtensionPartTextWidth;
    while (end > 0 && (textBytes[end - 1] == ' ' || textBytes[end - 1] == 0)) --end;
    uint32_t begin = 0;
    while (begin < end && textBytes[begin] == ' ') ++begin;
    OLECHAR appended[2 + kExtensionPartTextWidth] = {u'\r', u'\n'};
    for (uint32_t i = begin; i < end; ++i) appended[2 + i - begin] = textBytes[i];
    target->Append(appended, 2 + end - begin);
}
