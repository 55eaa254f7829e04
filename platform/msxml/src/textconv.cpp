#include "textconv.h"

#include <oleauto.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "comobject.h"

namespace vqdom {

namespace {
bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool IsAscii(std::u16string_view text) {
    char16_t any = 0;
    for (char16_t unit : text) any |= unit;  // no branch per unit: the compiler vectorises it
    return any < 0x80;
}

// The index of the first surrogate without its partner; the text's size when there is none.
size_t FirstLoneSurrogate(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            ++i;
        } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
            return i;
        }
    }
    return text.size();
}

// Eight bytes at a time: the high bit of every byte of a word.
constexpr uint64_t kHighBits = 0x8080808080808080u;

bool IsAscii(std::string_view text) {
    uint64_t any = 0;
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        any |= word;
    }
    for (; at < text.size(); ++at) any |= static_cast<unsigned char>(text[at]);
    return (any & kHighBits) == 0;
}

// The UTF-16 units of a piece of UTF-8: an ASCII piece, as most of a document is, has one per
// byte, which spares the codec's measuring pass.
struct PieceUnits {
    size_t units = 0;
    bool ascii = true;
};

PieceUnits CountUnits(std::string_view piece) {
    if (IsAscii(piece)) return {piece.size(), true};
    const int units = MultiByteToWideChar(CP_UTF8, 0, piece.data(), static_cast<int>(piece.size()), nullptr, 0);
    if (units == 0) Fail(E_OUTOFMEMORY);
    return {static_cast<size_t>(units), false};
}

// Writes the UTF-16 units of a piece to `out`.
void WriteUnits(std::string_view piece, PieceUnits units, char16_t* out) {
    if (!units.ascii) {
        MultiByteToWideChar(CP_UTF8, 0, piece.data(), static_cast<int>(piece.size()), out,
                            static_cast<int>(units.units));
        return;
    }
    // Each byte widened as it is.
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; at + 16 <= piece.size(); at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece.data() + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; at < piece.size(); ++at) out[at] = static_cast<unsigned char>(piece[at]);
}
}  // namespace

// Both directions go through the runtime's one UTF-8 codec. Its lengths are int: a longer text is
// refused as too large for memory, which it nearly is.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text, size_t* badUnit) {
    if (text.empty()) return std::string();
    if (text.size() > static_cast<size_t>(INT_MAX)) Fail(E_OUTOFMEMORY);
    // An ASCII text, as most documents are, is its own UTF-8 form: one scan and one copy instead of
    // the codec's measuring and writing passes.
    if (IsAscii(text)) return std::string(text.begin(), text.end());
    const int units = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), units, nullptr, 0, nullptr, nullptr);
    if (size == 0) {
        if (GetLastError() != ERROR_NO_UNICODE_TRANSLATION) Fail(E_OUTOFMEMORY);
        if (badUnit != nullptr) *badUnit = FirstLoneSurrogate(text);
        return std::nullopt;
    }
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), units, out.data(), size, nullptr, nullptr);
    return out;
}

// Blocks of a fixed count of units: loops that the compiler vectorises at -O2 as well.
constexpr size_t kBlock = 64;

std::optional<size_t> Utf8Length(std::u16string_view text, size_t* badUnit) {
    // One to three bytes a unit, and four for a pair of surrogates (three each, less one); counted a
    // block at a time in 16 bits (at most two a unit), without a branch per unit.
    const auto count = [](const char16_t* units, size_t size, auto& extra, auto& surrogates) {
        for (size_t i = 0; i < size; ++i) {
            const char16_t unit = units[i];
            extra += static_cast<uint16_t>(unit >= 0x80) + static_cast<uint16_t>(unit >= 0x800);
            surrogates += static_cast<uint16_t>((unit & 0xF800) == 0xD800);
        }
    };
    size_t extra = 0;
    size_t surrogates = 0;
    size_t at = 0;
    for (; text.size() - at >= kBlock; at += kBlock) {
        uint16_t blockExtra = 0;
        uint16_t blockSurrogates = 0;
        count(text.data() + at, kBlock, blockExtra, blockSurrogates);
        extra += blockExtra;
        surrogates += blockSurrogates;
    }
    count(text.data() + at, text.size() - at, extra, surrogates);
    if (surrogates != 0) {
        const size_t lone = FirstLoneSurrogate(text);
        if (lone != text.size()) {
            if (badUnit != nullptr) *badUnit = lone;
            return std::nullopt;
        }
    }
    return text.size() + extra - surrogates;
}

size_t Utf16ToUtf8Piece(std::u16string_view& text, char* out, size_t room) {
    constexpr size_t kRun = 16;
    const char16_t* in = text.data();
    const char16_t* const end = in + text.size();
    size_t written = 0;
    while (in != end) {
        // A run of ASCII, as far as it goes and fits: checked and copied a block at a time.
        const size_t most = std::min(static_cast<size_t>(end - in), room - written);
        size_t run = 0;
        while (most - run >= kRun && IsAscii(std::u16string_view(in + run, kRun))) {
            for (size_t i = 0; i < kRun; ++i) out[written + run + i] = static_cast<char>(in[run + i]);
            run += kRun;
        }
        for (; run < most && in[run] < 0x80; ++run) out[written + run] = static_cast<char>(in[run]);
        in += run;
        written += run;
        if (in == end) break;
        // Then one character of more than one byte, when it fits.
        char32_t code = *in;
        size_t units = 1;
        size_t bytes = code < 0x80 ? 1 : code < 0x800 ? 2 : 3;
        if (IsHighSurrogate(in[0]) && in + 1 != end && IsLowSurrogate(in[1])) {
            code = 0x10000 + ((code - 0xD800) << 10) + (in[1] - 0xDC00);
            units = 2;
            bytes = 4;
        } else if (IsHighSurrogate(in[0]) || IsLowSurrogate(in[0])) {
            code = 0xFFFD;  // as the runtime's codec writes a lone surrogate
        }
        if (room - written < bytes) break;
        EncodeUtf8(code, out + written);
        in += units;
        written += bytes;
    }
    text.remove_prefix(static_cast<size_t>(in - text.data()));
    return written;
}

size_t EncodeUtf8(char32_t code, char* out) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    if (text.empty()) return std::u16string();
    if (text.size() > static_cast<size_t>(INT_MAX)) Fail(E_OUTOFMEMORY);
    // One UTF-16 unit per byte at most, so one call with that room converts the whole text.
    std::u16string out(text.size(), u'\0');
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                          static_cast<int>(out.size()));
    if (units == 0) Fail(E_OUTOFMEMORY);
    out.resize(static_cast<size_t>(units));
    return out;
}

std::u16string_view BstrView(BSTR text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text, SysStringLen(text));
}

std::string TreeText(BSTR text) {
    const std::u16string_view view = BstrView(text);
    if (view.find(u'\0') != std::u16string_view::npos) Fail(E_INVALIDARG);
    std::optional<std::string> utf8 = Utf16ToUtf8(view);
    if (!utf8) Fail(E_INVALIDARG);
    return std::move(*utf8);
}

BSTR NewBstr(std::u16string_view text) {
    BSTR result = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (result == nullptr) throw std::bad_alloc();
    return result;
}

// Straight into the BSTR, its length counted first: a document's text is not copied once more.
BSTR NewBstr(std::string_view utf8) {
    if (utf8.empty()) return NewBstr(std::u16string_view());
    if (utf8.size() > static_cast<size_t>(INT_MAX)) Fail(E_OUTOFMEMORY);
    const PieceUnits units = CountUnits(utf8);
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(units.units));
    if (result == nullptr) throw std::bad_alloc();
    WriteUnits(utf8, units, result);
    return result;
}

BSTR NewBstr(std::vector<std::string>&& pieces) {
    if (pieces.size() == 1) return NewBstr(std::string_view(pieces.front()));
    std::vector<PieceUnits> units;
    units.reserve(pieces.size());
    size_t total = 0;
    for (const std::string& piece : pieces) {
        units.push_back(CountUnits(piece));
        total += units.back().units;
    }
    if (total > static_cast<size_t>(INT_MAX)) Fail(E_OUTOFMEMORY);
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(total));
    if (result == nullptr) throw std::bad_alloc();
    size_t at = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        WriteUnits(pieces[i], units[i], result + at);
        at += units[i].units;
        std::string().swap(pieces[i]);
    }
    return result;
}

}  // namespace vqdom
