// vqCOM::Decimal: a 96-bit scaled decimal (OLE Automation DECIMAL) with the German-notation
// reader of vqCOM::Currency. Its first word always holds the DECIMAL variant tag, so the object
// can be read as a VARIANT holding that decimal.
#pragma once

#include "vqcombstring.h"

#include <windows.h>

namespace vqCOM {

class Decimal : public DECIMAL {
public:
    // Zero.
    Decimal() noexcept;
    Decimal(const DECIMAL& value) noexcept;  // NOLINT: the same layout

    // Each operation replaces the value by the result; a failure is thrown with its HRESULT.
    Decimal& operator/=(const DECIMAL& divisor);
    Decimal& operator*=(const DECIMAL& factor);
    Decimal& operator-=(const DECIMAL& subtrahend);
    // The largest integer not above the value (-1,5 becomes -2).
    Decimal& Int();
    // -1, 0 or 1; 0 also when the comparison reports a null.
    int Compare(const DECIMAL& other) const;

    // Replaces the value by the number the text spells in German notation (digits and one ",",
    // at most 28 digits); a refused text throws DISP_E_TYPEMISMATCH or the parser's HRESULT.
    void Parse(const BString& text);
    // The German text form, with a "," appended when it holds none ("2,").
    BString ToString() const;

private:
    void Store(const DECIMAL& value) noexcept;
};

}  // namespace vqCOM
