// Fixed-width fields of the bank formats.
#include "dtaushelper_fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dtaushelper_invalidvalue.h"
#include "dtaushelper_text.h"
#include "vqcomdate.h"
#include "vqcomexception.h"

namespace {

constexpr char kNumericTooBig[] = "Numeric value too big";

[[noreturn]] void ThrowNumericTooBig(const std::source_location& where = std::source_location::current()) {
    vqCOM::ThrowError(E_FAIL, kNumericTooBig, where);
}

[[noreturn]] void ThrowTooLong(const std::source_location& where = std::source_location::current()) {
    vqCOM::ThrowException(E_FAIL, where);
}

// The fields are short: they are filled and copied by a few stores of fixed size (overlapping
// where the count is no multiple of one) instead of calls, which cost more than the bytes they move.
template <size_t Size>
void Store(uint8_t* destination, uint64_t word) noexcept {
    std::memcpy(destination, &word, Size);
}

[[gnu::always_inline]] inline void Fill(uint8_t* destination, size_t count, uint8_t value) noexcept {
    const uint64_t word = 0x0101010101010101ULL * value;
    if (count >= 8) {
        for (size_t i = 0; i + 8 <= count; i += 8) Store<8>(destination + i, word);
        Store<8>(destination + count - 8, word);
    } else if (count >= 4) {
        Store<4>(destination, word);
        Store<4>(destination + count - 4, word);
    } else if (count >= 2) {
        Store<2>(destination, word);
        Store<2>(destination + count - 2, word);
    } else if (count == 1) {
        destination[0] = value;
    }
}

template <size_t Size>
void Move(uint8_t* destination, const uint8_t* source) noexcept {
    uint64_t word = 0;
    std::memcpy(&word, source, Size);
    std::memcpy(destination, &word, Size);
}

[[gnu::always_inline]] inline void CopyBytes(uint8_t* destination, const uint8_t* source, size_t count) noexcept {
    if (count >= 8) {
        for (size_t i = 0; i + 8 <= count; i += 8) Move<8>(destination + i, source + i);
        Move<8>(destination + count - 8, source + count - 8);
    } else if (count >= 4) {
        Move<4>(destination, source);
        Move<4>(destination + count - 4, source + count - 4);
    } else if (count >= 2) {
        Move<2>(destination, source);
        Move<2>(destination + count - 2, source + count - 2);
    } else if (count == 1) {
        destination[0] = source[0];
    }
}

// The low byte of each unit.
void Narrow(uint8_t* destination, const char16_t* units, size_t count) noexcept {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    for (; i + 8 <= count; i += 8) {
        const __m128i eight = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i)), lowBytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + i), _mm_packus_epi16(eight, eight));
    }
#endif
    for (; i < count; ++i) destination[i] = static_cast<uint8_t>(units[i]);
}

// Whether eight bytes are digits: each byte of the word is when it has no high bit, does not pass
// 0x7F once 0x46 is added (above '9'), and keeps the high bit that is set before '0' is taken away
// (below '0'); no byte carries into the next.
bool EightDigitBytes(uint64_t word) noexcept {
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    return ((word & kHigh) | ((word + 0x4646464646464646ULL) & kHigh) |
            (~((word | kHigh) - 0x3030303030303030ULL) & kHigh)) == 0;
}

// The number that eight digits spell, the first the highest: the digit values as the bytes of a
// word in memory order, combined in pairs, fours and eights by three multiplications.
uint64_t EightDigitsOfWord(uint64_t word) noexcept {
    word -= 0x3030303030303030ULL;
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFULL;
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFULL;
    return (word * 10000 + (word >> 32)) & 0xFFFFFFFFULL;
}

// Eight units as the eight bytes of a word, when they are all digits.
bool EightDigitWord(const uint8_t* bytes, uint64_t& word) noexcept {
    std::memcpy(&word, bytes, sizeof word);
    return EightDigitBytes(word);
}

bool EightDigitWord(const char16_t* units, uint64_t& word) noexcept {
#if defined(__SSE2__)
    // Packed with saturation: a unit above 255 becomes 255 (one from 0x8000 on, 0), no digit.
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    word = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(eight, eight)));
    return EightDigitBytes(word);
#else
    if (!AllDigits(std::u16string_view(units, 8))) return false;
    std::array<uint8_t, 8> bytes;
    for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(units[i]);  // digits: the low bytes
    std::memcpy(&word, bytes.data(), sizeof word);
    return true;
#endif
}

// Eight digits at a time, the rest one by one, each tested where it is summed.
template <class Unit>
uint64_t ParseDigits(const Unit* units, uint32_t count, const char* fieldId, const std::source_location& where) {
    uint64_t value = 0;
    uint32_t i = 0;
    bool digits = true;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= count; i += 8) {
            uint64_t word = 0;
            if (!EightDigitWord(units + i, word)) {
                digits = false;
                break;
            }
            value = value * 100000000 + EightDigitsOfWord(word);
        }
    }
    for (; digits && i < count; ++i) {
        const unsigned digit = static_cast<unsigned>(units[i]) - '0';
        digits = digit <= 9;
        value = value * 10 + digit;
    }
    if (!digits) {
        // The whole field, each byte or unit as it stood (the error cuts overlong values).
        if constexpr (sizeof(Unit) == 1)
            ThrowInvalidValue(fieldId, std::string_view(reinterpret_cast<const char*>(units), count), where);
        else
            ThrowInvalidValue(fieldId, std::u16string_view(units, count), where);
    }
    return value;
}

// Text right-aligned in the zero-filled field.
template <class Unit>
void WriteRightAligned(uint8_t* destination, uint32_t width, const Unit* text, size_t length) {
    if (length > width) ThrowNumericTooBig();
    uint8_t* const digits = destination + (width - length);
    Fill(destination, width - length, '0');
    for (size_t i = 0; i < length; ++i) digits[i] = static_cast<uint8_t>(text[i]);
}

// The two digits of each number from 0 to 99.
constexpr std::array<char, 200> BuildDigitPairs() {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}
constexpr std::array<char, 200> kDigitPairs = BuildDigitPairs();

}  // namespace

void WriteAlphaField(uint8_t* destination, uint32_t width, vqCOM::BString value) {
    WriteAlphaField(destination, width, UnitsOf(value));
}

void WriteAlphaField(uint8_t* destination, uint32_t width, std::u16string_view units) {
    if (units.size() > width) ThrowTooLong();
    Narrow(destination, units.data(), units.size());
    Fill(destination + units.size(), width - units.size(), ' ');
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
    if (digits.size() > width) ThrowNumericTooBig();
    if (!AllDigits(digits)) ParseDigits(digits.data(), static_cast<uint32_t>(digits.size()), fieldId, where);
    Fill(destination, width - digits.size(), '0');
    Narrow(destination + (width - digits.size()), digits.data(), digits.size());
}

void WriteNumberField(uint8_t* destination, uint32_t width, int64_t value) {
    if (value >= 0 && value < 10 && width > 0) {  // most numbers of a file: counts, keys, zeros
        Fill(destination, width - 1, '0');
        destination[width - 1] = static_cast<uint8_t>('0' + value);
        return;
    }
    // The digits are formed from the end of a room, a negative number's sign right before them.
    constexpr size_t kRoom = 24;
    std::array<uint8_t, kRoom> room;
    uint64_t rest = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    size_t first = kRoom;
    while (rest >= 100) {
        first -= 2;
        std::memcpy(room.data() + first, kDigitPairs.data() + 2 * (rest % 100), 2);
        rest /= 100;
    }
    if (rest >= 10) {
        first -= 2;
        std::memcpy(room.data() + first, kDigitPairs.data() + 2 * rest, 2);
    } else {
        room[--first] = static_cast<uint8_t>('0' + rest);
    }
    if (value < 0) room[--first] = '-';
    const size_t length = kRoom - first;
    if (length > width) ThrowNumericTooBig();
    Fill(destination, width - length, '0');
    CopyBytes(destination + (width - length), room.data() + first, length);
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

uint64_t ParseNumericText(const OLECHAR* text, uint32_t count, const char* fieldId, const std::source_location& where) {
    return ParseDigits(text, count, fieldId, where);
}

DATE ReadDateField(const uint8_t* source, uint32_t count, const OLECHAR* picture, const char* fieldId,
                   const std::source_location& where) {
    // The widest date field is eight digits; the rest of a longer field is not part of the date.
    OLECHAR text[17] = {};
    std::copy_n(source, std::min<uint32_t>(count, 16), text);
    vqCOM::Date date(vqCOM::Date::kZero);
    if (!date.TryParse(text, picture))
        ThrowInvalidValue(fieldId, std::string_view(reinterpret_cast<const char*>(source), count), where);
    return date;
}

ExtensionPart ReadExtensionPartOf(const uint8_t* typeBytes, const uint8_t* textBytes) {
    const uint64_t type = ReadNumericField(typeBytes, kExtensionPartTypeWidth, "C19+");
    if (type != kExtensionPayeeName && type != kExtensionPurpose && type != kExtensionOriginatorName)
        vqCOM::ThrowException(STG_E_READFAULT);
    const TrimmedRange text = TrimmedBlanks(textBytes, kExtensionPartTextWidth);
    return ExtensionPart{static_cast<int32_t>(type), textBytes + text.begin,
                         static_cast<uint32_t>(text.end - text.begin)};
}

void ReadExtensionPart(const uint8_t* typeBytes, const uint8_t* textBytes, vqCOM::BString& payeeName,
                       vqCOM::BString& originatorName, vqCOM::BString& purpose) {
    const ExtensionPart part = ReadExtensionPartOf(typeBytes, textBytes);
    vqCOM::BString& target = part.type == kExtensionPayeeName ? payeeName
                             : part.type == kExtensionPurpose ? purpose
                                                              : originatorName;
    // The line break is appended even for an empty text, so an empty continuation line survives.
    OLECHAR appended[2 + kExtensionPartTextWidth] = {u'\r', u'\n'};
    std::copy_n(part.text, part.length, appended + 2);
    target.Append(appended, 2 + part.length);
}
