// German-notation number texts shared by vqCOM::Currency and vqCOM::Decimal: digits and one ","
// as decimal separator, no sign, no grouping, no blanks.
#pragma once

#include "vqcombstring.h"

#include <windows.h>

namespace vqCOM {

// The locale whose notation the amount texts use (German: "," separates the decimals).
inline constexpr LCID kGermanLocale = 7;

// Parses the text with room for maximumDigits digits and converts it to the type of vtBits into
// result. Returns false (result untouched) for an empty text or ","; refuses with
// DISP_E_TYPEMISMATCH a text the parser did not use whole, dropped digits, or more decimals or
// whole digits than there is room for; parser and converter failures are thrown with their HRESULT.
bool ParseGermanNumber(const BString& text, int maximumDigits, ULONG vtBits, VARIANT& result);

// Appends a "," to a converted number text that holds none, so a whole number reads like "12,".
void AppendCommaIfMissing(BString& text);

}  // namespace vqCOM
