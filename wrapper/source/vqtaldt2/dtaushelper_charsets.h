// The character sets of the two bank formats: the DTAUS and DTAZV text conversions that bring
// client text into each format's set, and the DIN 66003 coding of the German letters that the
// DTAUS file applies on disk. Free functions without state; the table is constant data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include <oleauto.h>

#include "vqcombstring.h"

// The DTAUS character that replaces each code 0-255 (a UTF-16 unit below 256, read as Latin-1).
extern const std::array<uint8_t, 256> DtausCharTable;

// Maps count units of text in place into the DTAUS set, NUL units included; with singleLine
// false LF and CR LF stay, with it set they become blanks like every other code outside the set.
// A CR that does not start CR LF is a blank in both.
void MapDtausChars(OLECHAR* text, uint32_t count, bool singleLine) noexcept;

// Replaces Ä Ö Ü ß (Latin-1) by their DIN 66003 codes [ \ ] ~ in count bytes, in place.
void EncodeDin66003(uint8_t* buffer, uint32_t count) noexcept;

// Undoes EncodeDin66003 in place; the DOS code page positions of the same letters are accepted too.
void DecodeDin66003(uint8_t* buffer, uint32_t count) noexcept;

// Returns text (up to its first NUL; NULL counts as empty) upper-cased and mapped into the DTAZV
// set: umlauts and ß spelled with two letters, everything outside the set a blank, LF and CR LF
// kept unless singleLine is set (a CR that does not start CR LF is a blank). An empty result is the
// NULL string.
vqCOM::BString MapDtazvChars(const OLECHAR* text, bool singleLine);

// MapDtazvChars over at most length units of text, up to the first NUL among them: writes the
// result to out, which has room for 2 * length units, and returns its length.
uint32_t MapDtazvUnits(const OLECHAR* text, uint32_t length, bool singleLine, OLECHAR* out) noexcept;

// What a text check learns of a text that its conversion and its trimming would leave exactly as
// it stands: every unit one that the set keeps, no NUL, line breaks (LF, or CR LF) only in a
// multi-line text, and no line that starts or ends with a blank. Such a text is stored as given;
// the check then only measures it. Any other text goes the whole way of conversion and trimming.
struct UnchangedText {
    bool unchanged;      // false: the conversion or the trimming would change the text
    int32_t lines;       // the number of lines (1 + the line breaks)
    size_t longestLine;  // the units of the longest line, its break not counted
};
UnchangedText MeasureUnchangedDtausText(std::u16string_view text, bool singleLine) noexcept;
UnchangedText MeasureUnchangedDtazvText(std::u16string_view text, bool singleLine) noexcept;

// Room for what MapDtazvUnits makes of length units: on the stack for the short texts of the
// format's fields, on the heap beyond.
class DtazvMappedText {
public:
    explicit DtazvMappedText(uint32_t length)
        : m_heap(length > kInlineLength ? std::make_unique<OLECHAR[]>(size_t{length} * 2) : nullptr) {}
    DtazvMappedText(const DtazvMappedText&) = delete;
    DtazvMappedText& operator=(const DtazvMappedText&) = delete;

    OLECHAR* Data() noexcept { return m_heap ? m_heap.get() : m_inline.data(); }

private:
    static constexpr uint32_t kInlineLength = 256;
    std::array<OLECHAR, kInlineLength * 2> m_inline;
    std::unique_ptr<OLECHAR[]> m_heap;
};
