// vqCOM::Currency: the system's amount type, a signed 64-bit count of 1/10000 units in the layout
// of the OLE Automation CURRENCY. Arithmetic detects overflow and throws std::overflow_error;
// construction from text or a VARIANT that cannot be converted throws std::invalid_argument.
#pragma once

#include "vqcombstring.h"

#include <windows.h>

#include <ostream>

namespace vqCOM {

class Currency {
public:
    // Zero.
    Currency() noexcept = default;
    // The CURRENCY value unchanged.
    Currency(const CY& value) noexcept : m_value(value.int64) {}  // NOLINT: the same layout
    // d × 10000, rounded half away from zero; a magnitude beyond the range throws overflow.
    Currency(double value);
    // The OLE Automation text-to-currency conversion (locale 0, no user overrides).
    explicit Currency(BSTR text);
    // The VARIANT changed to a CURRENCY.
    explicit Currency(const VARIANT& value);
    // whole × 10000 + fraction (fraction in 1/10000).
    Currency(LONGLONG whole, int fraction);

    // The stored value as a CURRENCY, and the count of 1/10000 units.
    operator CY() const noexcept {
        CY value;
        value.int64 = m_value;
        return value;
    }
    LONGLONG GetUnits() const noexcept { return m_value; }

    Currency operator+(const Currency& other) const;
    Currency operator-(const Currency& other) const;
    Currency& operator+=(const Currency& other);
    // Truncated toward zero to four decimals.
    Currency operator*(const Currency& other) const;
    Currency operator*(LONG factor) const;
    // Truncated toward zero to four decimals; only a quotient beyond the range overflows.
    Currency operator/(const Currency& other) const;
    // The stored value divided by the whole number, truncated toward zero.
    Currency operator/(LONG divisor) const;
    // The remainder of the stored values, with the sign of this value.
    Currency operator%(const Currency& other) const;

    // The part below one whole unit, with the sign of the value.
    Currency Fraction() const noexcept;
    // The value without the part below one whole unit, toward zero.
    Currency Truncate() const noexcept;
    // Writes value × factor into result and tells whether it fits; result is untouched otherwise.
    bool CheckedMultiply(LONGLONG factor, Currency& result) const noexcept;

    // Replaces the value by the number the text spells in German notation (digits and one ",",
    // no sign, no grouping); a refused text throws DISP_E_TYPEMISMATCH or the parser's HRESULT.
    void Parse(const BString& text);
    // The German text form of the conversion, with a "," appended to a whole amount ("12,").
    BString ToString() const;

private:
    static Currency FromUnits(LONGLONG units) noexcept;

    LONGLONG m_value = 0;
};

Currency operator*(LONG factor, const Currency& amount);

// The amount as text: whole part with sign, then "," and the fraction without trailing zeros.
std::ostream& operator<<(std::ostream& stream, const Currency& amount);

}  // namespace vqCOM
