// German-notation number texts.
#include "vqcomnumbertext.h"

#include "vqcomexception.h"

#include <vector>

namespace vqCOM {

bool ParseGermanNumber(const BString& text, int maximumDigits, ULONG vtBits, VARIANT& result) {
    if (text.Length() == 0 || text == ",") return false;
    NUMPARSE number{};
    number.cDig = maximumDigits;
    number.dwInFlags = NUMPRS_DECIMAL;
    std::vector<BYTE> digits(static_cast<size_t>(maximumDigits));
    VQCOM_THROW_IF_FAILED(
        VarParseNumFromStr(text.c_str(), kGermanLocale, LOCALE_NOUSEROVERRIDE, &number, digits.data()));
    if (number.cchUsed != static_cast<INT>(text.Length())) throw Exception(DISP_E_TYPEMISMATCH, VQCOM_LOCATION);
    if ((number.dwOutFlags & NUMPRS_INEXACT) != 0) throw Exception(DISP_E_TYPEMISMATCH, VQCOM_LOCATION);
    if (number.nPwr10 < -maximumDigits) throw Exception(DISP_E_TYPEMISMATCH, VQCOM_LOCATION);
    if (number.cDig + number.nPwr10 > maximumDigits) throw Exception(DISP_E_TYPEMISMATCH, VQCOM_LOCATION);
    VARIANT converted;
    VariantInit(&converted);
    VQCOM_THROW_IF_FAILED(VarNumFromParseNum(&number, digits.data(), vtBits, &converted));
    result = converted;
    return true;
}

void AppendCommaIfMissing(BString& text) {
    for (UINT i = 0; i < text.Length(); ++i) {
        if (text.c_str()[i] == u',') return;
    }
    text.Append(",");
}

}  // namespace vqCOM
