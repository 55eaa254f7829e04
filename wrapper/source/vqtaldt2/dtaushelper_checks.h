// The value checks that the property setters of both bank formats call, and the line functions
// that the checks, the writers and the DTAZV readers share. Every check writes its out-parameter
// only after all its steps have passed and refuses a value with ThrowInvalidValue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <oleauto.h>

#include "dtaushelper_invalidvalue.h"
#include "vqcombstring.h"

// Refuses text unless every unit, a NUL too, is a digit 0-9 (the empty text passes).
void CheckDigits(std::u16string_view text, const char* fieldId);

// Returns the number of lines of text (separated by LF or CR LF; at least 1) and refuses it when
// one line is longer than maxLineLength; units from the first NUL on are not counted.
int32_t CountLines(std::u16string_view text, int32_t maxLineLength, const char* fieldId);

// Sets line to the text from start to the next LF, CR LF or the end and returns the index just
// behind the separator (the text's length at its end, where the line is empty).
uint32_t GetTextLine(const vqCOM::BString& text, uint32_t start, vqCOM::BString& line);
// The same over units the caller keeps: line views the units of text, nothing is copied.
uint32_t GetTextLine(std::u16string_view text, uint32_t start, std::u16string_view& line) noexcept;

// DTAUS text: trimmed, converted into the DTAUS set (single-line when maxLines is 1), each line at
// most maxLineLength, at most maxLines lines. A surplus of lines is reported with the value as given.
void CheckDtausText(BSTR value, int32_t maxLineLength, int32_t maxLines, vqCOM::BString& out, const char* fieldId);

// DTAZV text: converted into the DTAZV set, then trimmed; each line at most maxLineLength, at most
// maxLines lines, at least minLength units in all. Refusals show the converted text.
void CheckDtazvText(BSTR value, int32_t minLength, int32_t maxLineLength, int32_t maxLines, vqCOM::BString& out,
                    const char* fieldId);

// Numeric text: minLength to maxLength digits, nothing else; with padWithZeros filled with "0" on
// the left to maxLength.
void CheckNumericText(BSTR value, uint32_t minLength, uint32_t maxLength, bool padWithZeros, vqCOM::BString& out,
                      const char* fieldId);
void CheckNumericTextPadded(BSTR value, uint32_t minLength, uint32_t maxLength, vqCOM::BString& out,
                            const char* fieldId);
// As CheckNumericText, except that a stored text of maxLength zeros is stored as the empty string
// instead: for a field that takes the empty string as its default of zeros.
void CheckNumericTextOrZeros(BSTR value, uint32_t minLength, uint32_t maxLength, bool padWithZeros, vqCOM::BString& out,
                             const char* fieldId);

// DTAZV instruction code: one of 0, 1, 2, 4, 6, 7, 9, 10, 11, 12, 90, 91, 95.
void CheckInstructionCode(int32_t value, int32_t& out, const char* fieldId);

// Puts count "0" characters in front of text; a count of 0 or less leaves it unchanged.
void PadLeftZeros(vqCOM::BString& text, int32_t count);

// Joins fixed line fields into one multi-line value: each line trimmed, lines joined with CR LF,
// empty lines before and between filled ones kept, empty lines at the end dropped.
class CMultiLineText {
public:
    CMultiLineText() = default;
    CMultiLineText(const CMultiLineText&) = delete;
    CMultiLineText& operator=(const CMultiLineText&) = delete;

    // Trims line in place and adds it.
    void AddLine(vqCOM::BString& line);
    // Adds the units trimmed the same way (trailing blanks and NULs, then leading blanks).
    void AddLine(std::u16string_view line);
    // A new copy of the joined text, owned by the caller (NULL when empty).
    BSTR GetText() const;
    // The joined text, valid until the next line is added.
    std::u16string_view Units() const noexcept { return m_text; }

private:
    int32_t m_pendingBreaks = 0;
    std::u16string m_text;
};
