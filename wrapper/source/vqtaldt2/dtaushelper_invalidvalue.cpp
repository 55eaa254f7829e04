// The invalid-value error.
#include "dtaushelper_invalidvalue.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>

#include "vqcomexception.h"

namespace {

// Buffer sizes of the message: the format text, the value, the finished message (terminators
// included).
constexpr int kFormatBufferSize = 100;
constexpr size_t kValueBufferSize = 256;
// With a single-byte code page, the longest shown value (255) and the message's 43 fixed
// characters take 298 of the 299 places, so a field id of two or more characters costs the end of
// the message.
constexpr size_t kMessageBufferSize = 300;

std::atomic<HMODULE> g_stringResourceModule{nullptr};

}  // namespace

void SetStringResourceModule(HMODULE module) noexcept { g_stringResourceModule.store(module); }

HMODULE StringResourceModule() noexcept { return g_stringResourceModule.load(); }

void ThrowInvalidValue(const char* fieldId, std::string_view value, const std::source_location& where) {
    char format[kFormatBufferSize] = {};
    LoadStringA(StringResourceModule(), kInvalidValueStringId, format, kFormatBufferSize);
    char shown[kValueBufferSize] = {};
    // Without a NUL, find gives npos, the largest size_t, and so drops out of the minimum. A
    // 300-byte value yields 255, which keeps the last zero of the buffer as terminator.
    const size_t length = std::min({value.size(), value.find('\0'), kValueBufferSize - 1});
    std::copy_n(value.data(), length, shown);
    char message[kMessageBufferSize] = {};
    // The format is the module's own resource text with exactly two %s places.
    std::snprintf(message, sizeof message, format, fieldId != nullptr ? fieldId : "", shown);
    vqCOM::ThrowError(E_INVALIDARG, message, where);
}

void ThrowInvalidValue(const char* fieldId, std::u16string_view value, const std::source_location& where) {
    char narrowed[kValueBufferSize] = {};
    size_t length = 0;
    // Stopping at a unit above 0xFF avoids showing a wrong character: 0x20AC would narrow to 0xAC.
    for (; length < value.size() && value[length] != 0 && value[length] <= 0xFF && length + 1 < kValueBufferSize;
         ++length)
        narrowed[length] = static_cast<char>(value[length]);
    // Passing where on keeps the caller's location; the default argument would name this line.
    ThrowInvalidValue(fieldId, std::string_view(narrowed, length), where);
}

void ThrowInvalidValue(const char* fieldId, int64_t value, const std::source_location& where) {
    // The longest int64_t text, "-9223372036854775808", has 20 characters, so to_chars cannot run
    // out of room.
    char decimal[24] = {};
    const auto result = std::to_chars(decimal, decimal + sizeof decimal, value);
    ThrowInvalidValue(fieldId, std::string_view(decimal, static_cast<size_t>(result.ptr - decimal)), where);
}
