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

// Trims every line of the count units in place by TrimBlanks, the separators (LF, CR LF) kept, and
// returns the new count. The readers trim each line field they read, so a mapped text whose line
// began or ended with a blank would otherwise change across a save and a reload.
size_t TrimLines(OLECHAR* units, size_t count) noexcept {
    const std::u16string_view text(units, count);
    size_t kept = 0;
    for (size_t start = 0;;) {
        const size_t lineFeed = FindLineFeed(text, start);
        size_t end = lineFeed == std::u16string_view::npos ? count : lineFeed;
        if (end > start && lineFeed != std::u16string_view::npos && text[end - 1] == u'\r') --end;
        const std::u16string_view line = TrimBlanks(text.substr(start, end - start));
        // Compacting never overtakes the units still to be read (kept <= start); a line that
        // stays where it stands is not copied.
        if (line.data() != units + kept) std::copy(line.begin(), line.end(), units + kept);
        kept += line.size();
        if (lineFeed == std::u16string_view::npos) return kept;
        if (kept != end) std::copy(units + end, units + lineFeed + 1, units + kept);
        kept += lineFeed + 1 - end;
        start = lineFeed + 1;
    }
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

// CountLines of a converted text; a single-line conversion has blanked every CR and LF, so such a
// text is its one line and only its length is measured.
int32_t SingleLineCount(std::u16string_view converted, int32_t maxLines, int32_t maxLineLength, const char* fieldId);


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
void CheckDigits(std::u16string_view text, const char* fieldId) {
    if (!AllDigits(text)) ThrowInvalidValue(fieldId, text);
}

int32_t CountLines(std::u16string_view text, int32_t maxLineLength, const char* fieldId) {
    const int32_t lines = LinesOf(text.substr(0, text.find(u'\0')), maxLineLength);
    if (lines < 0) ThrowInvalidValue(fieldId, text);
    return lines;
}

namespace {

int32_t SingleLineCount(std::u16string_view converted, int32_t maxLines, int32_t maxLineLength, const char* fieldId) {
    if (maxLines != 1) return CountLines(converted, maxLineLength, fieldId);
    if (static_cast<int64_t>(converted.size()) > maxLineLength) ThrowInvalidValue(fieldId, converted);
    return 1;
}

}  // namespace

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
    // What the conversion made blanks at the ends of a line is trimmed too (a new string only then).
    if (const size_t trimmed = TrimLines(converted.Get(), length); trimmed != length)
        converted = MakeBString(std::u16string_view(converted.Get(), trimmed));
    // A longer line is reported with the converted text, a surplus of lines with the value as given.
    if (SingleLineCount(UnitsOf(converted), maxLines, maxLineLength, fieldId) > maxLines)
        ThrowInvalidValue(fieldId, UnitsOfBstr(value));
    StoreChecked(converted, out);
}

void CheckDtazvText(BSTR value, int32_t minLength, int32_t maxLineLength, int32_t maxLines, vqCOM::BString& out,
                    const char* fieldId) {
    // The conversion stops at the first NUL; the mapped text is measured in place and only the
    // stored value becomes a string of its own.
    const std::u16string_view units = UnitsOfBstr(value);
    DtazvMappedText mapped(static_cast<uint32_t>(units.size()));
    const uint32_t count = MapDtazvUnits(units.data(), static_cast<uint32_t>(units.size()), maxLines == 1, mapped.Data());
    // Each line trimmed, as the reader trims each line field it joins.
    const std::u16string_view converted(mapped.Data(), TrimLines(mapped.Data(), count));
    if (SingleLineCount(converted, maxLines, maxLineLength, fieldId) > maxLines ||
        static_cast<int64_t>(converted.size()) < minLength)
        ThrowInvalidValue(fieldId, converted);
    BSTR stored = vqCOM::BString::Copy(converted.data(), static_cast<UINT>(converted.size()));
    out.Free();
    *out.GetAddress() = stored;
}

void CheckNumericText(BSTR value, uint32_t minLength, uint32_t maxLength, bool padWithZeros, vqCOM::BString& out,
                      const char* fieldId) {
    // Tested on the caller's units; only the result, padded or not, becomes a string.
    const std::u16string_view units = UnitsOfBstr(value);
    const size_t length = units.size();
    if (length > maxLength || length < minLength) ThrowInvalidValue(fieldId, units);
    CheckDigits(units, fieldId);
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
