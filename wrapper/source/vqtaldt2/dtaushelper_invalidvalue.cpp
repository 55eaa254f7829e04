// The invalid-value error.
#include "dtaushelper_invalidvalue.h"

#include <atomic>
#include <cstdio>

#include "vqcomexception.h"

namespace {

// Buffer sizes of the message: the format text, the value, the finished message (terminators
// included).
constexpr int kFormatBufferSize = 100;
constexpr size_t kValueBufferSize = 256;
constexpr size_t kMessageBufferSize = 300;

std::atomic<HMODULE> g_stringResourceModule{nullptr};

}  // namespace

void SetStringResourceModule(HMODULE module) noexcept { g_stringResourceModule.store(module); }

HMODULE StringResourceModule() noexcept { return g_stringResourceModule.load(); }

void ThrowInvalidValue(const char* fieldId, const char* value, const std::source_location& where) {
    char format[kFormatBufferSize] = {};
    LoadStringA(StringResourceModule(), kInvalidValueStringId, format, kFormatBufferSize);
    char shown[kValueBufferSize] = {};
    std::snprintf(shown, sizeof shown, "%s", value != nullptr ? value : "");
    char message[kMessageBufferSize] = {};
    // The format is the module's own resource text with exactly two %s places.
    std::snprintf(message, sizeof message, format, fieldId != nullptr ? fieldId : "", shown);
    vqCOM::ThrowError(E_INVALIDARG, message, where);
}

void ThrowInvalidValue(const char* fieldId, const OLECHAR* value, const std::source_location& where) {
    char narrowed[kValueBufferSize] = {};
    size_t length = 0;
    for (; value != nullptr && value[length] != 0 && value[length] <= 0xFF && length + 1 < kValueBufferSize; ++length)
        narrowed[length] = static_cast<char>(value[length]);
    ThrowInvalidValue(fieldId, narrowed, where);
}

void ThrowInvalidValue(const char* fieldId, int64_t value, const std::source_location& where) {
    char decimal[24] = {};
    std::snprintf(decimal, sizeof decimal, "%lld", static_cast<long long>(value));
    ThrowInvalidValue(fieldId, decimal, where);
}
