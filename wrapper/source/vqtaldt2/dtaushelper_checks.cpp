// The value checks and the line functions.
#include "dtaushelper_checks.h"

#include <algorithm>
#include <array>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dtaushelper_charsets.h"
#include "dtaushelper_text.h"

namespace {

// Trailing blanks and NUL units, then leading blanks: the trimming of both text checks.
std::u16string_view TrimBlanks(std::u16string_view text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == 0)) --end;
    size_t begin = 0;
    while (begin < end && text[begin] == u' ') ++begin;
    return text.substr(begin, end - begin);
}


// The position of the next LF from start on, or npos; eight units at a time where it can.
size_t FindLineFeed(std::u16string_view units, size_t start) {
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    for (; start + 8 <= units.size(); start += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + start));
        const int found = _mm_movemask_epi8(_mm_cmpeq_epi16(eight, lineFeed));
        if (found != 0) return start + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found))) / 2;
    }
#endif
    return units.find(u'\n', start);
}

// The number of lines of units (at least 1), or -1 as soon as one line is longer than maxLineLength.
// Lines end at LF or CR LF (GetTextLine); a CR of its own is a character of its line.
int32_t LinesOf(std::u16string_view units, int32_t maxLineLength) {
    int32_t lines = 1;
    size_t start = 0;
    for (;;) {
        const size_t lineFeed = FindLineFeed(units, start);
        const size_t end = lineFeed == std::u16string_view::npos ? units.size() : lineFeed;
        const bool crLf = lineFeed != std::u16string_view::npos && end > start && units[end - 1] == u'\r';
        const size_t length = end - start - (crLf ? 1 : 0);
        if (static_cast<int64_t>(length) > maxLineLength) return -1;
        if (lineFeed == std::u16string_view::npos) return lines;
        ++lines;
        start = lineFeed + 1;
    }
}

// The text of a caller's BSTR for a message: NULL as the empty text.
const OLECHAR* TextOfBstr(BSTR value) { return value != nullptr ? static_cast<const OLECHAR*>(value) : u""; }


// A new string of zeros "0" characters followed by units (NULL when both are empty).
BSTR ZeroPadded(std::u16string_view units, size_t zeros) {
    BSTR padded = vqCOM::BString::Allocate(static_cast<UINT>(zeros + units.size()));
    std::fill_n(padded, zeros, u'0');
    std::copy(units.begin(), units.end(), padded + zeros);
    return padded;
}

// Hands a checked value to the out-parameter without copying it again.
void StoreChecked(vqCOM::BString& checked, vqCOM::BString& out) noexcept {
    out.Free();
    *out.GetAddress() = checked.Detach();
}

constexpr std::array<int32_t, 13> kInstructionCodes = {0, 1, 2, 4, 6, 7, 9, 10, 11, 12, 90, 91, 95};

}  // namespace

// Every unit of the string counts, a NUL unit too: a NUL would otherwise reach a numeric field of
// the file, which no reader accepts (AllDigits).
void CheckDigits(const vqCOM::BString& text, const char* fieldId) {
    if (!AllDigits(UnitsOf(text))) ThrowInvalidValue(fieldId, text.c_str());
}

int32_t CountLines(const vqCOM::BString& text, int32_t maxLineLength, const char* fieldId) {
    std::u16string_view units = UnitsOf(text);
    const int32_t lines = LinesOf(units.substr(0, units.find(u'\0')), maxLineLength);
    if (lines < 0) ThrowInvalidValue(fieldId, text.c_str());
    return lines;
}

uint32_t GetTextLine(const vqCOM::BString& text, uint32_t start, vqCOM::BString& line) {
    line.Free();
    std::u16string_view units;
    const uint32_t next = GetTextLine(UnitsOf(text), start, units);
    line = MakeBString(units);
    return next;
}

uint32_t GetTextLine(std::u16string_view text, uint32_t start, std::u16string_view& line) noexcept {
    const size_t lineStart = std::min<size_t>(start, text.size());
    // Every separator ends in an LF, and a CR ends nothing of its own: the line ends at the next
    // LF, one unit earlier when a CR of the line stands right before it.
    const size_t lineFeed = FindLineFeed(text, lineStart);
    if (lineFeed == std::u16string_view::npos) {
        line = text.substr(lineStart);
        return static_cast<uint32_t>(text.size());
    }
    const size_t lineEnd = lineFeed > lineStart && text[lineFeed - 1] == u'\r' ? lineFeed - 1 : lineFeed;
    line = text.substr(lineStart, lineEnd - lineStart);
    return static_cast<uint32_t>(lineFeed + 1);
}

void CheckDtausText(BSTR value, int32_t maxLineLength, int32_t maxLines, vqCOM::BString& out,
                    const char* fieldId) {
    vqCOM::BString converted = MakeBString(TrimBlanks(UnitsOfBstr(value)));
    const uint32_t length = static_cast<uint32_t>(UnitsOf(converted).size());
    if (length > 0) MapDtausChars(converted.Get(), length, maxLines == 1);
    // The conversion leaves no NUL, and a single-line one no CR or LF: such a text is its one line.
    const int32_t lines = maxLines == 1 ? (int64_t{length} > maxLineLength ? -1 : 1)
                                        : LinesOf(UnitsOf(converted), maxLineLength);
    if (lines < 0) ThrowInvalidValue(fieldId, converted.c_str());
    if (lines > maxLines) ThrowInvalidValue(fieldId, TextOfBstr(value));
    StoreChecked(converted, out);
}

void CheckDtazvText(BSTR value, int32_t minLength, int32_t maxLineLength, int32_t maxLines, vqCOM::BString& out,
                    const char* fieldId) {
    // The conversion stops at the first NUL; the mapped text is measured in place and only the
    // stored value becomes a string of its own.
    const std::u16string_view units = UnitsOfBstr(value);
    DtazvMappedText mapped(static_cast<uint32_t>(units.size()));
    const uint32_t count = MapDtazvUnits(units.data(), static_cast<uint32_t>(units.size()), maxLines == 1, mapped.Data());
    const std::u16string_view converted = TrimBlanks(std::u16string_view(mapped.Data(), count));
    // A single-line conversion has blanked every CR and LF: the text is its one line.
    const int32_t lines = maxLines == 1 ? (static_cast<int64_t>(converted.size()) > maxLineLength ? -1 : 1)
                                        : LinesOf(converted, maxLineLength);
    if (lines < 0 || lines > maxLines || static_cast<int64_t>(converted.size()) < minLength)
        ThrowInvalidValue(fieldId, std::u16string(converted).c_str());
    BSTR stored = vqCOM::BString::Copy(converted.data(), static_cast<UINT>(converted.size()));
    out.Free();
    *out.GetAddress() = stored;
}

void CheckNumericText(BSTR value, uint32_t minLength, uint32_t maxLength, bool padWithZeros, vqCOM::BString& out,
                      const char* fieldId) {
    // Tested on the caller's units; only the result, padded or not, becomes a string.
    const std::u16string_view units = UnitsOfBstr(value);
    const size_t length = units.size();
    if (length > maxLength || length < minLength || !AllDigits(units)) ThrowInvalidValue(fieldId, TextOfBstr(value));
    BSTR stored = ZeroPadded(units, padWithZeros ? maxLength - length : 0);
    out.Free();
    *out.GetAddress() = stored;
}

void CheckNumericTextPadded(BSTR value, uint32_t minLength, uint32_t maxLength, vqCOM::BString& out,
                            const char* fieldId) {
    CheckNumericText(value, minLength, maxLength, true, out, fieldId);
}

void CheckInstructionCode(int32_t value, int32_t& out, const char* fieldId) {
    if (std::find(kInstructionCodes.begin(), kInstructionCodes.end(), value) == kInstructionCodes.end())
        ThrowInvalidValue(fieldId, static_cast<int64_t>(value));
    out = value;
}

void PadLeftZeros(vqCOM::BString& text, int32_t count) {
    if (count <= 0) return;
    BSTR padded = ZeroPadded(UnitsOf(text), static_cast<size_t>(count));
    text.Free();
    *text.GetAddress() = padded;
}

void CMultiLineText::AddLine(vqCOM::BString& line) {
    line.Trim();
    AddLine(UnitsOf(line));
}

void CMultiLineText::AddLine(std::u16string_view line) {
    const std::u16string_view units = TrimBlanks(line);
    if (units.empty()) {
        ++m_pendingBreaks;
        return;
    }
    // Room for four 35-character line fields and their breaks, so that joining the line fields
    // of a record allocates once.
    if (m_text.empty()) m_text.reserve(4 * 35 + 3 * 2);
    for (int32_t i = 0; i < m_pendingBreaks; ++i) m_text.append(u"\r\n");
    m_text.append(units);
    m_pendingBreaks = 1;
}

BSTR CMultiLineText::GetText() const {
    return vqCOM::BString::Copy(m_text.data(), static_cast<UINT>(m_text.size()));
}
