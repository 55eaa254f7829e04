// Code-page conversions (Windows-1252 as the ANSI code page, and UTF-8) and the C runtime's
// multibyte upper-casing in code page 1252. The UTF-8 codec here is the only one of the tree:
// file names, the DOM and clients convert through MultiByteToWideChar and WideCharToMultiByte.
#include "codepage1252.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr char16_t kHighHalf[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr char16_t kReplacement = 0xFFFD;

bool IsAnsiCodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == 1252; }

// The length of the run of ASCII units (below 0x80) at the start of `units`, up to `count`. The
// documents that pass through the codec are mostly ASCII, so runs are measured eight bytes or
// four UTF-16 units at a time.
template <class Unit>
size_t AsciiRun(const Unit* units, size_t count) {
    constexpr uint64_t kHighBits = sizeof(Unit) == 1 ? 0x8080808080808080ULL : 0xFF80FF80FF80FF80ULL;
    constexpr size_t kPerWord = 8 / sizeof(Unit);
    size_t i = 0;
    for (; i + kPerWord <= count; i += kPerWord) {
        uint64_t word;
        std::memcpy(&word, units + i, sizeof word);
        if ((word & kHighBits) != 0) break;
    }
    while (i < count && units[i] < 0x80) ++i;
    return i;
}

// Decodes UTF-8, handing each run of ASCII bytes to `run(bytes, length)` (each byte one UTF-16
// unit) and each other UTF-16 unit to `put`; returns whether a sequence was malformed (it then
// gives U+FFFD).
template <class Put, class Run>
bool DecodeUtf8(const unsigned char* bytes, size_t count, Put put, Run run) {
    bool invalid = false;
    size_t i = 0;
    while (i < count) {
        unsigned char lead = bytes[i];
        if (lead < 0x80) {
            const size_t length = AsciiRun(bytes + i, count - i);
            run(bytes + i, length);
            i += length;
            continue;
        }
        int extra = lead >= 0xC2 && lead <= 0xDF   ? 1
                    : lead >= 0xE0 && lead <= 0xEF ? 2
                    : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                   : -1;
        char32_t code = extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0F : lead & 0x1F;
        bool ok = extra > 0;
        if (ok) {
            for (int k = 1; k <= extra; ++k) {
                if (i + size_t(k) >= count || (bytes[i + k] & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                code = (code << 6) | (bytes[i + k] & 0x3F);
            }
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed.
        if (ok && ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10FFFF ||
                   (code >= 0xD800 && code <= 0xDFFF)))
            ok = false;
        if (!ok) {
            invalid = true;
            put(kReplacement);
            ++i;
            while (i < count && (bytes[i] & 0xC0) == 0x80 && extra > 0) {  // skip the broken sequence's tail
                ++i;
                --extra;
            }
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            put(char16_t(0xD800 + (code >> 10)));
            put(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            put(char16_t(code));
        }
        i += size_t(extra) + 1;
    }
    return invalid;
}

// Encodes UTF-16 as UTF-8, handing each run of ASCII units to `run(units, length)` (each unit one
// byte) and each other byte to `put`; returns whether a surrogate was unpaired (it then gives
// U+FFFD).
template <class Put, class Run>
bool EncodeUtf8(const char16_t* units, size_t count, Put put, Run run) {
    bool invalid = false;
    for (size_t i = 0; i < count; ++i) {
        if (units[i] < 0x80) {
            const size_t length = AsciiRun(units + i, count - i);
            run(units + i, length);
            i += length - 1;
            continue;
        }
        char32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            invalid = true;
            code = kReplacement;
        }
        if (code < 0x80) {
            put(char(code));
        } else if (code < 0x800) {
            put(char(0xC0 | (code >> 6)));
            put(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            put(char(0xE0 | (code >> 12)));
            put(char(0x80 | ((code >> 6) & 0x3F)));
            put(char(0x80 | (code & 0x3F)));
        } else {
            put(char(0xF0 | (code >> 18)));
            put(char(0x80 | ((code >> 12) & 0x3F)));
            put(char(0x80 | ((code >> 6) & 0x3F)));
            put(char(0x80 | (code & 0x3F)));
        }
    }
    return invalid;
}

// A UTF-8 conversion into the caller's buffer, or the size it needs: measured first (which also
// finds a malformed input that the flags refuse), then written straight into the buffer, without
// a copy in between. `convert(put, run)` runs the codec; `refuseInvalid` is the caller's flag.
template <class Unit, class Convert>
int DeliverUtf8(Convert convert, bool refuseInvalid, Unit* out, int capacity) {
    size_t needed = 0;
    const bool invalid = convert([&](Unit) { ++needed; }, [&](const auto*, size_t length) { needed += length; });
    if (invalid && refuseInvalid) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (needed > size_t(0x7FFFFFFF)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (capacity == 0) return int(needed);
    if (needed > size_t(capacity)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    convert([&](Unit unit) { *out++ = unit; },
            [&](const auto* units, size_t length) {
                for (size_t i = 0; i < length; ++i) out[i] = Unit(units[i]);
                out += length;
            });
    return int(needed);
}

// Copies a finished conversion into the caller's buffer, or reports the size it needs.
template <class Unit, class Text>
int Deliver(const Text& text, Unit* out, int capacity) {
    if (text.size() > size_t(0x7FFFFFFF)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = int(text.size());
    if (capacity == 0) return needed;
    if (needed > capacity) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (int i = 0; i < needed; ++i) out[i] = Unit(text[size_t(i)]);
    return needed;
}

}  // namespace

namespace vqrt {

char16_t Cp1252ToUnicode(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHighHalf[byte - 0x80] : char16_t(byte);
}

bool UnicodeToCp1252(char16_t unit, unsigned char& byte) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        byte = static_cast<unsigned char>(unit);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kHighHalf[i] == unit) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

std::string NarrowToAnsi(const char16_t* text, size_t length, char fallback, bool* usedFallback) {
    std::string out;
    out.reserve(length);
    bool used = false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char byte;
        const char16_t unit = text[i];
        if (UnicodeToCp1252(unit, byte)) {
            out.push_back(char(byte));
            continue;
        }
        used = true;
        out.push_back(fallback);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
    }
    if (usedFallback) *usedFallback = used;
    return out;
}

}  // namespace vqrt

STDAPI_(UINT) GetACP() { return 1252; }

STDAPI_(int)
MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                    int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    size_t count = cbMultiByte == -1 ? std::char_traits<char>::length(lpMultiByteStr) + 1 : size_t(cbMultiByte);
    std::u16string text;
    if (IsAnsiCodePage(CodePage)) {
        text.reserve(count);
        for (size_t i = 0; i < count; ++i) text.push_back(vqrt::Cp1252ToUnicode(bytes[i]));
    } else if (CodePage == CP_UTF8) {
        return DeliverUtf8<char16_t>([&](auto put, auto run) { return DecodeUtf8(bytes, count, put, run); },
                                     (dwFlags & MB_ERR_INVALID_CHARS) != 0, lpWideCharStr, cchWideChar);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Deliver(text, lpWideCharStr, cchWideChar);
}

STDAPI_(int)
WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                    int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t count = cchWideChar == -1 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1 : size_t(cchWideChar);
    std::string text;
    if (IsAnsiCodePage(CodePage)) {
        // No best-fit mapping: a character the code page lacks becomes the default character.
        bool usedDefault = false;
        text = vqrt::NarrowToAnsi(lpWideCharStr, count, lpDefaultChar ? lpDefaultChar[0] : '?', &usedDefault);
        if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    } else if (CodePage == CP_UTF8) {
        // As documented, UTF-8 takes no default character.
        if (lpDefaultChar || lpUsedDefaultChar) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return DeliverUtf8<char>([&](auto put, auto run) { return EncodeUtf8(lpWideCharStr, count, put, run); },
                                 (dwFlags & WC_ERR_INVALID_CHARS) != 0, lpMultiByteStr, cbMultiByte);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Deliver(text, lpMultiByteStr, cbMultiByte);
}

// Upper-casing in code page 1252 as the Windows C runtime does it: a-z, the Latin-1 letters
// à-þ (without ÷) and the four letters of the 0x80-0x9F block with an upper-case partner
// (š œ ž ÿ). ß and µ have no upper-case byte and stay.
extern "C" unsigned int _mbctoupper(unsigned int c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    switch (c) {
        case 0x9A: return 0x8A;
        case 0x9C: return 0x8C;
        case 0x9E: return 0x8E;
        case 0xFF: return 0x9F;
        default: return c;
    }
}

extern "C" unsigned char* _mbsupr(unsigned char* str) {
    if (!str) return nullptr;
    for (unsigned char* p = str; *p; ++p) *p = static_cast<unsigned char>(_mbctoupper(*p));
    return str;
}
