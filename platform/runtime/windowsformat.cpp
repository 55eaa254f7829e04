// wsprintfA, wvsprintfA, _vsnprintf and _snprintf with Windows semantics.
#include "windowsformat.h"

#include "codepage1252.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace vqrt {

namespace {

// Expands a printf-style format into a std::string and only then fits the result to the caller's
// buffer, so each entry point applies its own limit and termination rule. FormatWindows parses one
// directive at a time and takes its arguments from the va_list in the order width, precision,
// value. Numbers are handed to the C library under a rebuilt format, while characters and strings
// are cut and padded here. Each argument must be read with the width its size prefix implies, or
// the later ones are read wrongly.
enum class Size { Default, Short, Long, LongLong, Wide, Pointer };

// One %-directive of a format: its flags, width, precision and argument size.
struct Directive {
    std::string flags;
    // -1 means not given, which differs from 0 for the precision: "%.0s" prints nothing, "%s" the
    // whole string.
    int width = -1;
    int precision = -1;
    Size size = Size::Default;
};

// Width is a minimum, so longer text passes uncut. With width 5, "ab" gets three spaces in front,
// or behind if the '-' flag is present.
void Pad(std::string& out, const std::string& text, const Directive& directive) {
    size_t width = directive.width > 0 ? size_t(directive.width) : 0;
    bool left = directive.flags.find('-') != std::string::npos;
    if (!left && text.size() < width) out.append(width - text.size(), ' ');
    out += text;
    if (left && text.size() < width) out.append(width - text.size(), ' ');
}

// Formats one number through the C library with the same flags, width and precision.
template <class T>
void Number(std::string& out, const Directive& directive, const char* length, char conversion, T value) {
    // The size prefix is replaced by the C library's own. Flag '-', width 8, precision 3, length
    // "ll" and conversion 'd' give "%-8.3lld".
    std::string format = "%" + directive.flags;
    if (directive.width >= 0) format += std::to_string(directive.width);
    if (directive.precision >= 0) format += "." + std::to_string(directive.precision);
    format += length;
    format += conversion;
    char buffer[512];
    // snprintf returns the full length even if the buffer is too small, which tells whether a
    // second pass is needed. A negative result adds nothing to the output.
    int n = std::snprintf(buffer, sizeof(buffer), format.c_str(), value);
    if (n < 0) return;
    if (size_t(n) < sizeof(buffer)) {
        out.append(buffer, size_t(n));
        return;
    }
    // The extra byte holds the terminator, which is not appended: "%600d" needs 601 bytes here and
    // adds 600.
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format.c_str(), value);
    out.append(big.data(), size_t(n));
}

// The precision cuts before the width pads: "%5.2s" with "abc" gives three spaces and "ab". Wide
// text arrives already converted, so the precision counts ANSI bytes.
void Text(std::string& out, const Directive& directive, std::string text) {
    if (directive.precision >= 0 && text.size() > size_t(directive.precision)) text.resize(size_t(directive.precision));
    Pad(out, text, directive);
}

}  // namespace

void FormatWindows(std::string& out, const char* format, va_list args, bool floats) {
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        // Remembers the '%' so that a directive cut off by the end of the format can be copied as
        // it stands.
        const char* start = p++;
        if (*p == '%') {
            out.push_back('%');
            continue;
        }
        Directive directive;
        while (*p && std::strchr("-+ 0#", *p)) directive.flags.push_back(*p++);
        if (*p == '*') {
            directive.width = va_arg(args, int);
            // A negative width argument means left-justified: -8 becomes the flag '-' and width 8.
            if (directive.width < 0) {
                directive.flags.push_back('-');
                directive.width = -directive.width;
            }
            ++p;
        } else {
            // Starts at 0 only if a digit follows, so a missing width stays -1. "12" runs through
            // 1 to 12.
            for (directive.width = *p >= '0' && *p <= '9' ? 0 : -1; *p >= '0' && *p <= '9'; ++p)
                directive.width = directive.width * 10 + (*p - '0');
        }
        if (*p == '.') {
            ++p;
            // A dot without digits means precision 0.
            directive.precision = 0;
            if (*p == '*') {
                // A negative argument counts as no precision, because Number and Text use only
                // values from 0 up.
                directive.precision = va_arg(args, int);
                ++p;
            } else {
                for (; *p >= '0' && *p <= '9'; ++p) directive.precision = directive.precision * 10 + (*p - '0');
            }
        }
        // The longer prefixes must be tested before the bare 'I'; otherwise "%I64d" would take '6'
        // as its conversion. The same holds for "ll" before 'l'.
        if (std::strncmp(p, "I64", 3) == 0) {
            directive.size = Size::LongLong;
            p += 3;
        } else if (std::strncmp(p, "I32", 3) == 0) {
            directive.size = Size::Long;
            p += 3;
        } else if (*p == 'I') {
            directive.size = Size::Pointer;
            ++p;
        } else if (p[0] == 'l' && p[1] == 'l') {
            directive.size = Size::LongLong;
            p += 2;
        } else if (*p == 'l') {
            directive.size = Size::Long;  // long is 32-bit on Windows
            ++p;
        } else if (*p == 'h') {
            directive.size = Size::Short;
            ++p;
        } else if (*p == 'w') {
            directive.size = Size::Wide;
            ++p;
        } else if (*p == 'z' || *p == 't' || *p == 'j') {
            directive.size = Size::Pointer;
            ++p;
        }
        const char conversion = *p;
        if (!conversion) {
            // Copies the unfinished directive from its '%' on. The loop must end here, since its
            // increment would step past the terminator.
            out.append(start);
            break;
        }
        switch (conversion) {
            case 'd':
            case 'i':
                // A short arrives promoted to int, so it is read as int and then narrowed: 65535
                // under "%hd" prints -1.
                if (directive.size == Size::LongLong || directive.size == Size::Pointer)
                    Number(out, directive, "ll", 'd',
                           (long long)(directive.size == Size::Pointer ? va_arg(args, intptr_t)
                                                                       : va_arg(args, long long)));
                else if (directive.size == Size::Short)
                    Number(out, directive, "", 'd', int(short(va_arg(args, int))));
                else
                    Number(out, directive, "", 'd', va_arg(args, int));
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                // The same choice for unsigned values; 65537 under "%hu" prints 1.
                if (directive.size == Size::LongLong || directive.size == Size::Pointer)
                    Number(out, directive, "ll", conversion,
                           (unsigned long long)(directive.size == Size::Pointer ? va_arg(args, uintptr_t)
                                                                                : va_arg(args, unsigned long long)));
                else if (directive.size == Size::Short)
                    Number(out, directive, "", conversion,
                           unsigned(static_cast<unsigned short>(va_arg(args, unsigned))));
                else
                    Number(out, directive, "", conversion, va_arg(args, unsigned));
                break;
            case 'p': {
                Directive pointer = directive;
                // With 8-byte pointers and no width given, 0x1234 prints as 0000000000001234. A
                // width in the format replaces this default.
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
                // Upper-case 'C' is wide unless 'h' is given, lower-case 'c' only with 'l' or 'w';
                // 's' and 'S' follow the same rule.
                bool wide = conversion == 'C' ? directive.size != Size::Short
                                              : directive.size == Size::Long || directive.size == Size::Wide;
                char16_t unit = char16_t(value);
                // The narrow string is built with an explicit length, so a zero character still
                // adds one byte.
                Text(out, directive, wide ? NarrowToAnsi(&unit, 1) : std::string(1, char(value)));
                break;
            }
            case 's':
            case 'S': {
                bool wide = conversion == 'S' ? directive.size != Size::Short
                                              : directive.size == Size::Long || directive.size == Size::Wide;
                if (wide) {
                    const char16_t* text = va_arg(args, const char16_t*);
                    Text(out, directive,
                         text ? NarrowToAnsi(text, std::char_traits<char16_t>::length(text)) : "(null)");
                } else {
                    const char* text = va_arg(args, const char*);
                    Text(out, directive, text ? text : "(null)");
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
                // With floats off, the next directive gets the argument: "%f %d" prints "f" and %d
                // reads the first one.
                if (floats)
                    Number(out, directive, "", conversion, va_arg(args, double));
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

// Copies at most 1023 characters, leaving room for the terminator, and returns the count without
// it.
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
    // A null buffer with count 0 measures: the result is the length needed, without the
    // terminator.
    if (!buffer) return count == 0 ? int(text.size()) : -1;
    if (text.size() < count) {
        // The extra byte is the terminator that std::string keeps after its text.
        std::memcpy(buffer, text.data(), text.size() + 1);
        return int(text.size());
    }
    // With count 4, "abcd" fills the buffer and returns 4, while "abcde" leaves "abcd" and returns
    // -1.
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
