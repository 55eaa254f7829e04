// The formatter behind wsprintfA, wvsprintfA, _vsnprintf and _snprintf: printf-style
// conversions with the Windows meaning of the size prefixes (l is 32-bit, I64 and ll 64-bit,
// h short or narrow, w wide), %S and %ws for UTF-16 text in the ANSI code page, and "(null)"
// for a NULL string.
#pragma once

#include <cstdarg>
#include <string>

namespace vqrt {

// Formats into `out`. Floating-point conversions are done only when `floats` is set; otherwise
// (wsprintfA) their letter is copied as text and no argument is taken, as Windows does.
void FormatWindows(std::string& out, const char* format, va_list args, bool floats);

}  // namespace vqrt
