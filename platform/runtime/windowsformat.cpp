// wsprintfA, wvsprintfA, _vsnprintf and _snprintf with Windows semantics.
#include "windowsformat.h"

#include "codepage1252.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace vqrt {

std::string NarrowToAnsi(const char16_t* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        unsigned char byte;
        char16_t unit = text[i];
        if (UnicodeToCp1252(unit, byte)) {
            out.push_back(char(byte));
            continue;
        }
        out.push_back('?');
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
    }
    return out;
}

namespace {

enum class Size { Default, Short, Long, LongLong, Wide, Pointer };

struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    Size size = Size::Default;
};

void Pad(std::string& out, const std::string& text, const Spec& spec) {
    size_t width = spec.width > 0 ? size_t(spec.width) : 0;
    bool left = spec.flags.find('-') != std::string::npos;
    if (!left && text.size() < width) out.append(width - text.size(), ' ');
    out += text;
    if (left && text.size() < width) out.append(width - text.size(), ' ');
}

// Formats one number through the C library with the same flags, width and precision.
template <class T>
void Number(std::string& out, const Spec& spec, const char* length, char conversion, T value) {
    std::string format = "%" + spec.flags;
    if (spec.width >= 0) format += std::to_string(spec.width);
    if (spec.precision >= 0) format += "." + std::to_string(spec.precision);
    format += length;
    format += conversion;
    char buffer[512];
    int n = std::snprintf(buffer, sizeof(buffer), format.c_str(), value);
    if (n < 0) return;
    if (size_t(n) < sizeof(buffer)) {
        out.append(buffer, size_t(n));
        return;
    }
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format.c_str(), value);
    out.append(big.data(), size_t(n));
}

void Text(std::string& out, const Spec& spec, std::string text) {
    if (spec.precision >= 0 && text.size() > size_t(spec.precision)) text.resize(size_t(spec.precision));
    Pad(out, text, spec);
}

}  // namespace

void FormatWindows(std::string& out, const char* format, va_list args, bool floats) {
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out.push_back('%');
            continue;
        }
        Spec spec;
        while (*p && std::strchr("-+ 0#", *p)) spec.flags.push_back(*p++);
        if (*p == '*') {
            spec.width = va_arg(args, int);
            if (spec.width < 0) {
                spec.flags.push_back('-');
                spec.width = -spec.width;
            }
            ++p;
        } else {
            for (spec.width = *p >= '0' && *p <= '9' ? 0 : -1; *p >= '0' && *p <= '9'; ++p)
                spec.width = spec.width * 10 + (*p - '0');
        }
        if (*p == '.') {
            ++p;
            spec.precision = 0;
            if (*p == '*') {
                spec.precision = va_arg(args, int);
                ++p;
            } else {
                for (; *p >= '0' && *p <= '9'; ++p) spec.precision = spec.precision * 10 + (*p - '0');
            }
        }
        if (std::strncmp(p, "I64", 3) == 0) {
            spec.size = Size::LongLong;
            p += 3;
        } else if (std::strncmp(p, "I32", 3) == 0) {
            spec.size = Size::Long;
            p += 3;
        } else if (*p == 'I') {
            spec.size = Size::Pointer;
            ++p;
        } else if (p[0] == 'l' && p[1] == 'l') {
            spec.size = Size::LongLong;
            p += 2;
        } else if (*p == 'l') {
            spec.size = Size::Long;  // long is 32-bit on Windows
            ++p;
        } else if (*p == 'h') {
            spec.size = Size::Short;
            ++p;
        } else if (*p == 'w') {
            spec.size = Size::Wide;
            ++p;
        } else if (*p == 'z' || *p == 't' || *p == 'j') {
            spec.size = Size::Pointer;
            ++p;
        }
        const char conversion = *p;
        if (!conversion) {
            out.append(start);
            break;
        }
        switch (conversion) {
            case 'd':
            case 'i':
                if (spec.size == Size::LongLong || spec.size == Size::Pointer)
                    Number(out, spec, "ll", 'd', (long long)(spec.size == Size::Pointer ? va_arg(args, intptr_t) : va_arg(args, long long)));
                else if (spec.size == Size::Short)
                    Number(out, spec, "", 'd', int(short(va_arg(args, int))));
                else
                    Number(out, spec, "", 'd', va_arg(args, int));
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                if (spec.size == Size::LongLong || spec.size == Size::Pointer)
                    Number(out, spec, "ll", conversion,
                           (unsigned long long)(spec.size == Size::Pointer ? va_arg(args, uintptr_t) : va_arg(args, unsigned long long)));
                else if (spec.size == Size::Short)
                    Number(out, spec, "", conversion, unsigned(static_cast<unsigned short>(va_arg(args, unsigned))));
                else
                    Number(out, spec, "", conversion, va_arg(args, unsigned));
                break;
            case 'p': {
                Spec pointer = spec;
                if (pointer.width < 0) {  // Windows shows every digit of the address
                    pointer.flags += "0";
                    pointer.width = int(2 * sizeof(void*));
                }
                Number(out, pointer, "ll", 'X', (unsigned long long)(uintptr_t)va_arg(args, void*));
                break;
            }
            case 'c':
            case 'C': {
                int value = va_arg(args, int);
                bool wide = conversion == 'C' ? spec.size != Size::Short : spec.size == Size::Long || spec.size == Size::Wide;
                char16_t unit = char16_t(value);
                Text(out, spec, wide ? NarrowToAnsi(&unit, 1) : std::string(1, char(value)));
                break;
            }
            case 's':
            case 'S': {
                bool wide = conversion == 'S' ? spec.size != Size::Short : spec.size == Size::Long || spec.size == Size::Wide;
                if (wide) {
                    const char16_t* text = va_arg(args, const char16_t*);
                    Text(out, spec, text ? NarrowToAnsi(text, std::char_traits<char16_t>::length(text)) : "(null)");
                } else {
                    const char* text = va_arg(args, const char*);
                    Text(out, spec, text ? text : "(null)");
                }
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                if (floats)
                    Number(out, spec, "", conversion, va_arg(args, double));
                else
                    out.push_back(conversion);
                break;
            default:
                out.push_back(conversion);  // not a conversion: the letter itself, as Windows prints it
                break;
        }
    }
}

}  // namespace vqrt

namespace {

constexpr size_t kWsprintfLimit = 1024;  // wsprintfA never writes more than 1024 bytes

int LimitedCopy(LPSTR out, const std::string& text) {
    size_t count = text.size() < kWsprintfLimit - 1 ? text.size() : kWsprintfLimit - 1;
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
    return int(count);
}

}  // namespace

extern "C" int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
    if (!lpOut || !lpFmt) return -1;
    std::string text;
    vqrt::FormatWindows(text, lpFmt, arglist, false);
    return LimitedCopy(lpOut, text);
}

extern "C" int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
    va_list args;
    va_start(args, lpFmt);
    int n = wvsprintfA(lpOut, lpFmt, args);
    va_end(args);
    return n;
}

// The legacy Windows rule: a text that fits with room to spare is terminated; one that fills the
// buffer exactly is not terminated and its length is returned; a longer one is cut, not
// terminated, and -1 is returned.
extern "C" int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
    if (!format) return -1;
    std::string text;
    vqrt::FormatWindows(text, format, args, true);
    if (!buffer) return count == 0 ? int(text.size()) : -1;
    if (text.size() < count) {
        std::memcpy(buffer, text.data(), text.size() + 1);
        return int(text.size());
    }
    std::memcpy(buffer, text.data(), count);
    return text.size() == count ? int(count) : -1;
}

extern "C" int _snprintf(char* buffer, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = _vsnprintf(buffer, count, format, args);
    va_end(args);
    return n;
}
