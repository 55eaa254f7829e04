// Number parsing (VarParseNumFromStr, VarNumFromParseNum), the CURRENCY conversions and the
// text comparison VarBstrCmp.
#include "exactnumber.h"

#include <windows.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using vqrt::ExactNumber;

// The terminating NUL is not a blank, so the loops that skip blanks stop at the end of the text.
// 0xA0 is the no-break space, which some locales use inside numbers.
bool IsBlank(OLECHAR c) { return c == u' ' || c == u'\t' || (c >= 0x0A && c <= 0x0D) || c == 0xA0; }

// The number that parsed digits spell: the digits as a whole number times 10^nPwr10.
bool NumberFromDigits(const NUMPARSE& parsed, const BYTE* digits, ExactNumber& out) {
    ExactNumber n;
    n.negative = (parsed.dwOutFlags & NUMPRS_NEG) != 0;
    int count = parsed.cDig;
    int power = parsed.nPwr10;
    for (int i = 0; i < count; ++i) {
        if (digits[i] > 9) return false;
        // Ten to the 70th still fits 256 bits, so the first 70 digits cannot overflow the
        // magnitude. With 72 digits the loop stops at i = 70 and adds 2 to the power.
        if (i >= 70) {  // beyond what 256 bits hold; later digits only move the exponent
            power += count - i;
            break;
        }
        n.magnitude.MultiplySmall(10);
        n.magnitude.AddSmall(digits[i]);
    }
    // A positive power is multiplied into the magnitude, so a whole number ends with scale 0. For
    // a nonzero number the loop ends at the first overflow, so even a huge exponent costs few
    // rounds.
    if (power > 0) {
        for (int i = 0; i < power; ++i)
            if (!n.magnitude.MultiplySmall(10)) return false;
        n.scale = 0;
    } else {
        // The digit 5 with nPwr10 = -2 becomes magnitude 5 and scale 2, that is 0.05.
        n.scale = -power;
    }
    if (n.IsZero()) n.negative = false;
    out = n;
    return true;
}

// Stores the value in the first integer type of `bits` (smallest first) that holds it.
bool StoreInteger(const ExactNumber& n, ULONG bits, VARIANT& out) {
    struct Signed {
        VARTYPE vt;
        LONGLONG minimum;
        LONGLONG maximum;
    };
    // The order decides the result: 200 with the I1, UI1 and I2 bits set fails the VT_I1 range and
    // is stored as VT_UI1. Each maximum must fit a LONGLONG, so VT_UI8 is handled after the loop.
    static constexpr Signed kSigned[] = {
        {VT_I1, -128, 127},
        {VT_UI1, 0, 255},
        {VT_I2, -32768, 32767},
        {VT_UI2, 0, 65535},
        {VT_I4, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()},
        {VT_UI4, 0, LONGLONG(std::numeric_limits<ULONG>::max())},
        {VT_I8, std::numeric_limits<LONGLONG>::min(), std::numeric_limits<LONGLONG>::max()},
    };
    for (const auto& type : kSigned) {
        // The VTBIT_ flags are 1 shifted by the VARTYPE, so the type's own number finds its bit.
        if (!(bits & (1u << type.vt))) continue;
        LONGLONG value;
        if (FAILED(n.ToInteger(type.minimum, ULONGLONG(type.maximum), value)) || value < type.minimum) continue;
        out.vt = type.vt;
        switch (type.vt) {
            case VT_I1: out.cVal = CHAR(value); break;
            case VT_UI1: out.bVal = BYTE(value); break;
            case VT_I2: out.iVal = SHORT(value); break;
            case VT_UI2: out.uiVal = USHORT(value); break;
            case VT_I4: out.lVal = LONG(value); break;
            case VT_UI4: out.ulVal = ULONG(value); break;
            default: out.llVal = value; break;
        }
        return true;
    }
    ULONGLONG value;
    if ((bits & VTBIT_UI8) && SUCCEEDED(n.ToUnsigned(std::numeric_limits<ULONGLONG>::max(), value))) {
        out.vt = VT_UI8;
        out.ullVal = value;
        return true;
    }
    return false;
}

}  // namespace

// On entry cDig is the room in rgbDig; on success it is the number of digits stored, and the value
// is those digits times 10^nPwr10. The results reach pnumprs only on success, while rgbDig may
// already be partly filled when the call fails.
STDAPI VarParseNumFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, NUMPARSE* pnumprs, BYTE* rgbDig) {
    if (!strIn || !pnumprs || !rgbDig) return E_INVALIDARG;
    const vqrt::NumberNotation notation = vqrt::NotationOf(lcid);
    const ULONG allowed = pnumprs->dwInFlags;
    const int room = pnumprs->cDig;
    (void)dwFlags;
    ULONG found = 0;
    int stored = 0, power = 0;
    bool anyDigit = false, inFraction = false, open = false;
    size_t i = 0;

    if (allowed & NUMPRS_LEADING_WHITE)
        while (IsBlank(strIn[i])) {
            found |= NUMPRS_LEADING_WHITE;
            ++i;
        }
    if ((allowed & NUMPRS_LEADING_PLUS) && strIn[i] == u'+') {
        found |= NUMPRS_LEADING_PLUS;
        ++i;
    } else if ((allowed & NUMPRS_LEADING_MINUS) && strIn[i] == u'-') {
        found |= NUMPRS_LEADING_MINUS | NUMPRS_NEG;
        ++i;
    } else if ((allowed & NUMPRS_PARENS) && strIn[i] == u'(') {
        open = true;
        ++i;
    }

    // `power` keeps the stored digits at their true size. "0.05" skips both zeros, counts two
    // decimals and leaves the digit 5 with power -2.
    for (;; ++i) {
        OLECHAR c = strIn[i];
        if (c >= u'0' && c <= u'9') {
            int digit = c - u'0';
            anyDigit = true;
            if (stored == 0 && digit == 0) {  // leading zeros are not stored
                if (inFraction) --power;
                continue;
            }
            if (stored < room) {
                rgbDig[stored++] = BYTE(digit);
                if (inFraction) --power;
            } else {
                if (digit) found |= NUMPRS_INEXACT;  // no room: the digit is dropped
                // A dropped digit before the separator still counts as a place: "1234" with room
                // for 2 gives the digits 1, 2 and power 2. One dropped after the separator leaves
                // the power alone.
                if (!inFraction) ++power;
            }
        } else if (c == notation.decimal && (allowed & NUMPRS_DECIMAL) && !inFraction) {
            inFraction = true;
            found |= NUMPRS_DECIMAL;
        } else if (c == notation.thousands && (allowed & NUMPRS_THOUSANDS) && !inFraction && anyDigit) {
            // Separators are skipped wherever they stand after the first digit and before the
            // decimals; group sizes are not checked, so "1,2,3" reads as 123.
            found |= NUMPRS_THOUSANDS;
        } else {
            break;
        }
    }
    // Texts such as "", "-" or "." hold no number. A lone "0" passes, because anyDigit is set even
    // for zeros that are not stored.
    if (!anyDigit) return DISP_E_TYPEMISMATCH;

    if ((allowed & NUMPRS_EXPONENT) && (strIn[i] == u'e' || strIn[i] == u'E')) {
        // The exponent is scanned with its own index, and `i` moves only when a digit follows. In
        // "5e" or "5e+" the number ends before the "e".
        size_t j = i + 1;
        bool minus = false;
        if (strIn[j] == u'+' || strIn[j] == u'-') minus = strIn[j++] == u'-';
        if (strIn[j] >= u'0' && strIn[j] <= u'9') {
            int exponent = 0;
            // The value stops growing at 100000 or above, so it never passes 999999 and cannot
            // overflow, yet the remaining digits are still consumed.
            for (; strIn[j] >= u'0' && strIn[j] <= u'9'; ++j)
                if (exponent < 100000) exponent = exponent * 10 + (strIn[j] - u'0');
            power += minus ? -exponent : exponent;
            found |= NUMPRS_EXPONENT;
            i = j;
        }
    }
    // A number already made negative by a leading minus takes no trailing sign.
    if (!(found & NUMPRS_NEG)) {
        if ((allowed & NUMPRS_TRAILING_PLUS) && strIn[i] == u'+') {
            found |= NUMPRS_TRAILING_PLUS;
            ++i;
        } else if ((allowed & NUMPRS_TRAILING_MINUS) && strIn[i] == u'-') {
            found |= NUMPRS_TRAILING_MINUS | NUMPRS_NEG;
            ++i;
        }
    }
    if (open) {
        if (strIn[i] != u')') return DISP_E_TYPEMISMATCH;
        found |= NUMPRS_PARENS | NUMPRS_NEG;
        ++i;
    }
    if (allowed & NUMPRS_TRAILING_WHITE)
        while (IsBlank(strIn[i])) {
            found |= NUMPRS_TRAILING_WHITE;
            ++i;
        }
    if ((allowed & NUMPRS_USE_ALL) && strIn[i] != 0) return DISP_E_TYPEMISMATCH;

    // Trailing zeros move into the power of ten; zero itself is the single digit 0.
    while (stored > 0 && rgbDig[stored - 1] == 0) {
        // "1200" becomes the digits 1, 2 with power 2, and "5.00" becomes 5 with power 0, which
        // lets VarNumFromParseNum see it as whole.
        --stored;
        ++power;
    }
    if (stored == 0) {
        if (room > 0) rgbDig[0] = 0;
        stored = room > 0 ? 1 : 0;
        power = 0;
        // "-0" is reported as plain zero.
        found &= ~ULONG(NUMPRS_NEG);
    }
    pnumprs->cDig = stored;
    pnumprs->dwOutFlags = found;
    pnumprs->cchUsed = INT(i);
    pnumprs->nBaseShift = 0;
    pnumprs->nPwr10 = power;
    return S_OK;
}

STDAPI VarNumFromParseNum(NUMPARSE* pnumprs, BYTE* rgbDig, ULONG dwVtBits, VARIANT* pvar) {
    if (!pnumprs || !rgbDig || !pvar) return E_INVALIDARG;
    ExactNumber n;
    if (!NumberFromDigits(*pnumprs, rgbDig, n)) return DISP_E_OVERFLOW;
    // StoreInteger fills this local, so pvar stays as it was until some type has accepted the
    // value.
    VARIANT result;
    VariantInit(&result);
    const bool whole = n.scale == 0;
    const ULONG integerBits = VTBIT_I1 | VTBIT_UI1 | VTBIT_I2 | VTBIT_UI2 | VTBIT_I4 | VTBIT_UI4 | VTBIT_I8 | VTBIT_UI8;
    const ULONG otherBits = VTBIT_R4 | VTBIT_R8 | VTBIT_CY | VTBIT_DECIMAL;
    // Smallest type that holds the value exactly: a whole number in an integer type, a fraction
    // only when nothing but integer types is allowed (it is then rounded half to even).
    if ((whole || !(dwVtBits & otherBits)) && (dwVtBits & integerBits) && StoreInteger(n, dwVtBits, result)) {
        *pvar = result;
        return S_OK;
    }
    // A fraction, or a whole number that no allowed integer type holds, goes on to the other
    // types. cDig limits the first attempts: 0.5 with R4 and R8 allowed becomes VT_R4, while
    // 1.23456789 has nine digits and becomes VT_R8.
    const double asDouble = n.ToDouble();
    if ((dwVtBits & VTBIT_R4) && pnumprs->cDig <= 7 && std::fabs(asDouble) <= std::numeric_limits<float>::max()) {
        pvar->vt = VT_R4;
        pvar->fltVal = float(asDouble);
        return S_OK;
    }
    if ((dwVtBits & VTBIT_R8) && pnumprs->cDig <= 15 && std::isfinite(asDouble)) {
        pvar->vt = VT_R8;
        pvar->dblVal = asDouble;
        return S_OK;
    }
    CY currency;
    // CURRENCY keeps four decimals, so up to scale 4 nothing is rounded away.
    if ((dwVtBits & VTBIT_CY) && n.scale <= 4 && SUCCEEDED(n.ToCurrency(currency))) {
        pvar->vt = VT_CY;
        pvar->cyVal = currency;
        return S_OK;
    }
    DECIMAL decimal;
    if ((dwVtBits & VTBIT_DECIMAL) && SUCCEEDED(n.ToDecimal(decimal))) {
        // A DECIMAL covers the whole VARIANT, including the bytes of vt, so the type must be set
        // after the value.
        pvar->decVal = decimal;
        pvar->vt = VT_DECIMAL;
        return S_OK;
    }
    // Nothing holds it exactly: take the first allowed type that holds it rounded.
    if ((dwVtBits & VTBIT_R8) && std::isfinite(asDouble)) {
        pvar->vt = VT_R8;
        pvar->dblVal = asDouble;
        return S_OK;
    }
    if ((dwVtBits & VTBIT_R4) && std::fabs(asDouble) <= std::numeric_limits<float>::max()) {
        pvar->vt = VT_R4;
        pvar->fltVal = float(asDouble);
        return S_OK;
    }
    // Values with more than four decimals are let through here. VT_DECIMAL needs no second
    // attempt, as the one above had no limit on digits.
    if ((dwVtBits & VTBIT_CY) && SUCCEEDED(n.ToCurrency(currency))) {
        pvar->vt = VT_CY;
        pvar->cyVal = currency;
        return S_OK;
    }
    return DISP_E_OVERFLOW;
}

namespace vqrt {

HRESULT ParseNumberText(LPCOLESTR text, LCID lcid, ULONG vtBits, VARIANT& out) {
    if (!text) return DISP_E_TYPEMISMATCH;
    // 64 digits stay below the 70 that NumberFromDigits can take in, so each stored digit counts.
    BYTE digits[64];
    NUMPARSE parsed{};
    parsed.cDig = sizeof(digits);
    // The parser reads no hexadecimal, octal or currency notation, so those flags are not offered.
    parsed.dwInFlags = NUMPRS_STD & ~ULONG(NUMPRS_HEX_OCT | NUMPRS_CURRENCY);
    HRESULT hr = VarParseNumFromStr(text, lcid, 0, &parsed, digits);
    if (FAILED(hr)) return hr;
    if (text[parsed.cchUsed] != 0) return DISP_E_TYPEMISMATCH;
    return VarNumFromParseNum(&parsed, digits, vtBits, &out);
}
}  // namespace vqrt

STDAPI VarCyFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, CY* pcyOut) {
    (void)dwFlags;
    if (!pcyOut) return E_INVALIDARG;
    VARIANT value;
    // With VTBIT_CY as the one allowed type, success means that cyVal is set; "1.5" gives 15000
    // units.
    HRESULT hr = vqrt::ParseNumberText(strIn, lcid, VTBIT_CY, value);
    if (FAILED(hr)) return hr;
    *pcyOut = value.cyVal;
    return S_OK;
}

// Shortest form: no grouping, no trailing zeros in the decimals, the locale's separator.
STDAPI VarBstrFromCy(CY cyIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
    (void)dwFlags;
    if (!pbstrOut) return E_INVALIDARG;
    ExactNumber n = ExactNumber::FromCurrency(cyIn);
    std::u16string text = n.ToText(vqrt::NotationOf(lcid).decimal);
    if (n.negative) text.insert(0, 1, u'-');
    *pbstrOut = SysAllocStringLen(text.data(), UINT(text.size()));
    return *pbstrOut ? S_OK : E_OUTOFMEMORY;
}

// value × 10000 rounded half to even, as OLE Automation rounds every conversion to CURRENCY.
STDAPI VarCyFromR8(DOUBLE dblIn, CY* pcyOut) {
    if (!pcyOut) return E_INVALIDARG;
    // nearbyint follows the current rounding mode, half to even by default: 0.03125 gives 312.5
    // units and becomes 312.
    double units = std::nearbyint(dblIn * 10000.0);
    // The negated test also turns away NaN, which fails every comparison. The upper bound is
    // exclusive because 2^63 itself does not fit a LONGLONG.
    if (!(units >= -9223372036854775808.0 && units < 9223372036854775808.0)) return DISP_E_OVERFLOW;
    pcyOut->int64 = LONGLONG(units);
    return S_OK;
}

// Amounts beyond 2^53 units may lose their last digits, since a double cannot hold every integer
// of that size.
STDAPI VarR8FromCy(CY cyIn, DOUBLE* pdblOut) {
    if (!pdblOut) return E_INVALIDARG;
    *pdblOut = double(cyIn.int64) / 10000.0;
    return S_OK;
}

// Compares as the system's collation does for these texts: letters of either case sort
// together, with lower case first on a tie; NORM_IGNORECASE drops the tie. A NULL BSTR equals
// the empty one.
STDAPI VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags) {
    (void)lcid;
    // Folds ASCII and Latin-1 letters to upper case. 0xF7 is the division sign, not a letter, and
    // 0xFF has no capital 0x20 below it; other characters compare by code.
    auto fold = [](OLECHAR c) -> OLECHAR {
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return OLECHAR(c - 0x20);
        return c;
    };
    // SysStringLen gives 0 for NULL, so the loop never reads through a NULL BSTR.
    UINT left = SysStringLen(bstrLeft), right = SysStringLen(bstrRight);
    UINT common = left < right ? left : right;
    int tie = 0;
    for (UINT i = 0; i < common; ++i) {
        OLECHAR a = bstrLeft[i], b = bstrRight[i];
        if (fold(a) != fold(b)) return fold(a) < fold(b) ? VARCMP_LT : VARCMP_GT;
        // Only the first difference in case is kept, and it counts only if the letters and the
        // lengths agree: "a" sorts before "A", but "A" before "ab" because it is shorter.
        if (a != b && tie == 0) tie = a > b ? -1 : 1;  // the lower-case letter has the larger code
    }
    if (left != right) return left < right ? VARCMP_LT : VARCMP_GT;
    if (tie == 0 || (dwFlags & NORM_IGNORECASE)) return VARCMP_EQ;
    return tie < 0 ? VARCMP_LT : VARCMP_GT;
}
