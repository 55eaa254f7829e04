// The value checks and the line functions.
#include "dtaushelper_checks.h"

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dtaushelper_charsets.h"
#include "dtaushelper_text.h"

namespace {

// The position of the next LF from start on, or npos; eight units at a time where it can. With
// AlsoNul a NUL unit ends the search as well, at its own position.
template <bool AlsoNul = false>
[[gnu::always_inline]] inline size_t FindLineFeed(std::u16string_view units, size_t start) {
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    for (; start + 8 <= units.size(); start += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + start));
        __m128i hits = _mm_cmpeq_epi16(eight, lineFeed);
        if constexpr (AlsoNul) hits = _mm_or_si128(hits, _mm_cmpeq_epi16(eight, _mm_setzero_si128()));
        const int found = _mm_movemask_epi8(hits);
        if (found != 0) return start + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found))) / 2;
    }
#endif
    if constexpr (AlsoNul) {
        for (; start < units.size(); ++start)
            if (units[start] == u'\n' || units[start] == 0) return start;
        return std::u16string_view::npos;
    } else {
        return units.find(u'\n', start);
    }
}

// The walk over the lines of a text that CountLines and the text checks share. Lines end at LF or
// CR LF (GetTextLine); a CR of its own is a character of its line. Returns the number of lines (at
// least 1), or -1 when a line is longer than maxLineLength.
// - Counting (Trim false): the text ends at its first NUL, and the walk stops at a longer line.
// - Trimming (Trim true), for a converted text, which holds no NUL: each line is trimmed in place
//   by TrimBlanks first and measured trimmed, the separators kept, and count becomes the new
//   count. The readers trim each line field they read, so a converted line that began or ended
//   with a blank would otherwise change across a save and a reload. The walk trims to the end even
//   after a longer line, so that the text is whole for the message.
template <bool Trim>
int32_t WalkLines(std::conditional_t<Trim, OLECHAR*, const OLECHAR*> units, size_t& count, int32_t maxLineLength) {
    const std::u16string_view text(units, count);
    size_t kept = 0;  // trimming: the units kept so far, never beyond the line being read
    bool longer = false;
    size_t start = 0;
    for (int32_t lines = 1;; ++lines) {
        const size_t stop = FindLineFeed<!Trim>(text, start);
        const bool lineFeed = stop != std::u16string_view::npos && text[stop] == u'\n';
        size_t end = stop == std::u16string_view::npos ? text.size() : stop;
        if (lineFeed && end > start && text[end - 1] == u'\r') --end;
        std::u16string_view line = text.substr(start, end - start);
        if constexpr (Trim) {
            line = TrimBlanks(line);
            // A line that stays where it stands is not copied.
            if (line.data() != units + kept) std::copy(line.begin(), line.end(), units + kept);
            kept += line.size();
            if (lineFeed) {
                if (kept != end) std::copy(units + end, units + stop + 1, units + kept);
                kept += stop + 1 - end;
            } else {
                count = kept;
            }
        }
        if (static_cast<int64_t>(line.size()) > maxLineLength) {
            if constexpr (!Trim) return -1;
            longer = true;
        }
        if (!lineFeed) return longer ? -1 : lines;
        start = stop + 1;
    }
}

// Trims the lines of a converted text in place (count becomes the new count) and counts them, as
// WalkLines does; a single-line conversion has blanked every CR and LF, so such a text is its one
// line, trimmed and measured whole. A longer line raises the invalid-value error with the
// converted text.
int32_t TrimAndCountLines(OLECHAR* units, size_t& count, int32_t maxLines, int32_t maxLineLength, const char* fieldId) {
    int32_t lines = 1;
    if (maxLines != 1) {
        lines = WalkLines<true>(units, count, maxLineLength);
    } else {
        const std::u16string_view line = TrimBlanks(std::u16string_view(units, count));
        if (line.data() != units) std::copy(line.begin(), line.end(), units);
        count = line.size();
        if (static_cast<int64_t>(count) > maxLineLength) lines = -1;
    }
    if (lines < 0) ThrowInvalidValue(fieldId, std::u16string_view(units, count));
    return lines;
}

// A new string of zeros "0" characters followed by units (NULL when both are empty). A short one
// is formed on the stack and copied once.
BSTR ZeroPadded(std::u16string_view units, size_t zeros) {
    const size_t total = zeros + units.size();
    std::array<OLECHAR, 64> room;
    if (total <= room.size()) {
        std::fill_n(room.data(), zeros, u'0');
        std::copy(units.begin(), units.end(), room.data() + zeros);
        return vqCOM::BString::Copy(room.data(), static_cast<UINT>(total));
    }
    BSTR padded = vqCOM::BString::Allocate(static_cast<UINT>(total));
    std::fill_n(padded, zeros, u'0');
    std::copy(units.begin(), units.end(), padded + zeros);
    return padded;
}

// Stores a copy of the checked units in the out-parameter.
void StoreCopy(std::u16string_view units, vqCOM::BString& out) {
    BSTR stored = vqCOM::BString::Copy(units.data(), static_cast<UINT>(units.size()));
    out.Free();
    *out.GetAddress() = stored;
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
    size_t count = text.size();
    const int32_t lines = WalkLines<false>(text.data(), count, maxLineLength);
    if (lines < 0) ThrowInvalidValue(fieldId, text);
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

void CheckDtausText(BSTR value, int32_t maxLineLength, int32_t maxLines, vqCOM::BString& out, const char* fieldId) {
    // A text that the conversion and the trimming leave as it stands (what the reader hands in,
    // mostly) is only measured and copied once; every other text, and every refusal, takes the
    // whole way below.
    const std::u16string_view given = UnitsOfBstr(value);
    if (given.empty()) {  // stored as the empty string, as the whole way stores it
        out.Free();
        return;
    }
    const UnchangedText unchanged = MeasureUnchangedDtausText(given, maxLines == 1);
    if (unchanged.unchanged && unchanged.lines <= maxLines &&
        unchanged.longestLine <= static_cast<size_t>(std::max(maxLineLength, 0))) {
        StoreCopy(given, out);
        return;
    }
    vqCOM::BString converted = MakeBString(TrimBlanks(UnitsOfBstr(value)));
    const uint32_t length = static_cast<uint32_t>(UnitsOf(converted).size());
    if (length > 0) MapDtausChars(converted.Get(), length, maxLines == 1);
    // What the conversion made blanks at the ends of a line is trimmed too (a new string only then).
    // A longer line is reported with the converted text, a surplus of lines with the value as given.
    size_t trimmed = length;
    if (TrimAndCountLines(converted.Get(), trimmed, maxLines, maxLineLength, fieldId) > maxLines)
        ThrowInvalidValue(fieldId, UnitsOfBstr(value));
    if (trimmed != length) converted = MakeBString(std::u16string_view(converted.Get(), trimmed));
    StoreChecked(converted, out);
}

void CheckDtazvText(BSTR value, int32_t minLength, int32_t maxLineLength, int32_t maxLines, vqCOM::BString& out,
                    const char* fieldId) {
    // The conversion stops at the first NUL; the mapped text is measured in place and only the
    // stored value becomes a string of its own.
    const std::u16string_view units = UnitsOfBstr(value);
    if (units.empty() && minLength <= 0) {  // stored as the empty string, as the whole way stores it
        out.Free();
        return;
    }
    // A text that the conversion and the trimming leave as it stands is only measured and copied.
    const UnchangedText unchanged = MeasureUnchangedDtazvText(units, maxLines == 1);
    if (unchanged.unchanged && unchanged.lines <= maxLines &&
        unchanged.longestLine <= static_cast<size_t>(std::max(maxLineLength, 0)) &&
        static_cast<int64_t>(units.size()) >= minLength) {
        StoreCopy(units, out);
        return;
    }
    DtazvMappedText mapped(static_cast<uint32_t>(units.size()));
    const uint32_t count =
        MapDtazvUnits(units.data(), static_cast<uint32_t>(units.size()), maxLines == 1, mapped.Data());
    // Each line trimmed, as the reader trims each line field it joins.
    size_t trimmed = count;
    const int32_t lines = TrimAndCountLines(mapped.Data(), trimmed, maxLines, maxLineLength, fieldId);
    const std::u16string_view converted(mapped.Data(), trimmed);
    if (lines > maxLines || static_cast<int64_t>(converted.size()) < minLength) ThrowInvalidValue(fieldId, converted);
    StoreCopy(converted, out);
}

namespace {

// CheckNumericText; with zerosAsEmpty a stored text of maxLength zeros is the empty string.
void CheckNumeric(BSTR value, uint32_t minLength, uint32_t maxLength, bool padWithZeros, bool zerosAsEmpty,
                  vqCOM::BString& out, const char* fieldId) {
    // Tested on the caller's units; only the result, padded or not, becomes a string.
    const std::u16string_view units = UnitsOfBstr(value);
    const size_t length = units.size();
    if (length > maxLength || length < minLength) ThrowInvalidValue(fieldId, units);
    CheckDigits(units, fieldId);
    const bool zeros = zerosAsEmpty && (padWithZeros || length == maxLength) &&
                       units.find_first_not_of(u'0') == std::u16string_view::npos;
    BSTR stored = zeros ? nullptr : ZeroPadded(units, padWithZeros ? maxLength - length : 0);
    out.Free();
    *out.GetAddress() = stored;
}

}  // namespace

void CheckNumericText(BSTR value, uint32_t minLength, uint32_t maxLength, bool padWithZeros, vqCOM::BString& out,
                      const char* fieldId) {
    CheckNumeric(value, minLength, maxLength, padWithZeros, false, out, fieldId);
}

void CheckNumericTextPadded(BSTR value, uint32_t minLength, uint32_t maxLength, vqCOM::BString& out,
                            const char* fieldId) {
    CheckNumeric(value, minLength, maxLength, true, false, out, fieldId);
}

void CheckNumericTextOrZeros(BSTR value, uint32_t minLength, uint32_t maxLength, bool padWithZeros, vqCOM::BString& out,
                             const char* fieldId) {
    CheckNumeric(value, minLength, maxLength, padWithZeros, true, out, fieldId);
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

BSTR CMultiLineText::GetText() const { return vqCOM::BString::Copy(m_text.data(), static_cast<UINT>(m_text.size())); }
