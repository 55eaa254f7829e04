// Exact decimal numbers for the OLE Automation conversions: a sign, a magnitude of up to 256
// bits and a count of decimal places. CURRENCY, DECIMAL, whole numbers and parsed text all turn
// into this form, so that every conversion rounds once, half to even, as OLE Automation does.
#pragma once

#include <oleauto.h>

#include <cstdint>
#include <string>

namespace vqrt {

// An unsigned 256-bit integer with the few operations the conversions need.
struct Unsigned256 {
    uint64_t word[4] = {0, 0, 0, 0};  // least significant first

    static Unsigned256 From(unsigned __int128 value);
    bool IsZero() const;
    int Compare(const Unsigned256& other) const;
    bool FitsBits(int bits) const;  // true when the value is below 2^bits
    unsigned __int128 Low128() const;
    bool MultiplySmall(uint64_t factor);  // false on overflow past 256 bits
    bool AddSmall(uint64_t value);
    uint64_t DivideSmall(uint64_t divisor);                                   // returns the remainder
    static Unsigned256 Multiply(const Unsigned256& a, const Unsigned256& b);  // the low 256 bits
    static Unsigned256 Subtract(const Unsigned256& a, const Unsigned256& b);  // a >= b
    static void Divide(const Unsigned256& a, const Unsigned256& b, Unsigned256& quotient, Unsigned256& remainder);
};

// ±magnitude / 10^scale.
struct ExactNumber {
    bool negative = false;
    Unsigned256 magnitude;
    int scale = 0;

    static ExactNumber FromInteger(LONGLONG value);
    static ExactNumber FromUnsigned(ULONGLONG value);
    static ExactNumber FromCurrency(CY value);
    static ExactNumber FromDecimal(const DECIMAL& value);
    // The double's 15 significant digits, the precision OLE Automation gives it; false for
    // infinities and NaN.
    static bool FromDouble(double value, ExactNumber& out);

    bool IsZero() const { return magnitude.IsZero(); }
    // Removes zeros at the end of the decimals (1.2500 becomes 1.25); the value stays the same.
    void DropTrailingZeros();
    // The magnitude rounded half to even to `places` decimals (places may exceed scale);
    // false on overflow past 256 bits.
    bool RoundedMagnitude(int places, Unsigned256& out) const;
    // Conversions; each fails with DISP_E_OVERFLOW when the value does not fit.
    HRESULT ToInteger(LONGLONG minimum, ULONGLONG maximum, LONGLONG& out) const;  // signed targets
    HRESULT ToUnsigned(ULONGLONG maximum, ULONGLONG& out) const;
    HRESULT ToCurrency(CY& out) const;
    HRESULT ToDecimal(DECIMAL& out) const;  // rounds to what 96 bits and 28 places hold
    double ToDouble() const;
    // Plain digits with `separator` before the decimals, trailing zeros of the decimals dropped.
    std::u16string ToText(char16_t separator) const;
};

// The number notation of a locale id: German (primary language 7) writes "1234,5", every other
// locale here English ("1234.5"), which is what the locale-neutral id 0 gives on Windows too.
struct NumberNotation {
    char16_t decimal;
    char16_t thousands;
    bool german;
};
NumberNotation NotationOf(LCID lcid);

// Parses the whole of a number text in the notation of `lcid` (blanks around it, a sign,
// thousands separators, decimals and an exponent allowed) into the first type of `vtBits` that
// holds it; DISP_E_TYPEMISMATCH when the text is no number, DISP_E_OVERFLOW when it is too large.
HRESULT ParseNumberText(LPCOLESTR text, LCID lcid, ULONG vtBits, VARIANT& out);

}  // namespace vqrt
