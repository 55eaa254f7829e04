// DECIMAL arithmetic (VarDecAdd, VarDecSub, VarDecMul, VarDecDiv, VarDecInt, VarDecCmp) and
// VarBstrFromDec. Each result is computed exactly and then rounded once, half to even, to what
// 96 bits and 28 decimal places hold.
#include "exactnumber.h"

#include <windows.h>

namespace {

using vqrt::ExactNumber;
using vqrt::Unsigned256;

// Brings both numbers to the larger scale (at most 28 + 28 digits: 256 bits hold them).
void Align(ExactNumber& a, ExactNumber& b) {
    while (a.scale < b.scale) {
        a.magnitude.MultiplySmall(10);
        ++a.scale;
    }
    while (b.scale < a.scale) {
        b.magnitude.MultiplySmall(10);
        ++b.scale;
    }
}

ExactNumber Sum(ExactNumber a, ExactNumber b) {
    Align(a, b);
    ExactNumber result;
    result.scale = a.scale;
    if (a.negative == b.negative) {
        result.magnitude = a.magnitude;
        for (int i = 0; i < 4; ++i) {  // a plain 256-bit addition; the operands are far smaller
            unsigned __int128 cell = (unsigned __int128)result.magnitude.word[i] + b.magnitude.word[i];
            result.magnitude.word[i] = uint64_t(cell);
            if (i < 3) result.magnitude.word[i + 1] += uint64_t(cell >> 64);
        }
        result.negative = a.negative;
    } else if (a.magnitude.Compare(b.magnitude) >= 0) {
        result.magnitude = Unsigned256::Subtract(a.magnitude, b.magnitude);
        result.negative = a.negative;
    } else {
        result.magnitude = Unsigned256::Subtract(b.magnitude, a.magnitude);
        result.negative = b.negative;
    }
    return result;
}

HRESULT Store(const ExactNumber& n, DECIMAL* out) { return n.ToDecimal(*out); }

}  // namespace

STDAPI VarDecAdd(const DECIMAL* pdecLeft, const DECIMAL* pdecRight, DECIMAL* pdecResult) {
    if (!pdecLeft || !pdecRight || !pdecResult) return E_INVALIDARG;
    return Store(Sum(ExactNumber::FromDecimal(*pdecLeft), ExactNumber::FromDecimal(*pdecRight)), pdecResult);
}

STDAPI VarDecSub(const DECIMAL* pdecLeft, const DECIMAL* pdecRight, DECIMAL* pdecResult) {
    if (!pdecLeft || !pdecRight || !pdecResult) return E_INVALIDARG;
    ExactNumber right = ExactNumber::FromDecimal(*pdecRight);
    right.negative = !right.negative;
    return Store(Sum(ExactNumber::FromDecimal(*pdecLeft), right), pdecResult);
}

STDAPI VarDecMul(const DECIMAL* pdecLeft, const DECIMAL* pdecRight, DECIMAL* pdecResult) {
    if (!pdecLeft || !pdecRight || !pdecResult) return E_INVALIDARG;
    ExactNumber a = ExactNumber::FromDecimal(*pdecLeft), b = ExactNumber::FromDecimal(*pdecRight);
    ExactNumber product;
    product.magnitude = Unsigned256::Multiply(a.magnitude, b.magnitude);  // below 2^192
    product.scale = a.scale + b.scale;
    product.negative = a.negative != b.negative;
    return Store(product, pdecResult);
}

STDAPI VarDecDiv(const DECIMAL* pdecLeft, const DECIMAL* pdecRight, DECIMAL* pdecResult) {
    if (!pdecLeft || !pdecRight || !pdecResult) return E_INVALIDARG;
    ExactNumber a = ExactNumber::FromDecimal(*pdecLeft), b = ExactNumber::FromDecimal(*pdecRight);
    if (b.IsZero()) return DISP_E_DIVBYZERO;
    // Scale the dividend up so that the quotient carries more decimals than a DECIMAL keeps;
    // one extra digit and the remainder's sticky bit make the final rounding exact.
    int extra = 30 - (a.scale - b.scale);
    Unsigned256 dividend = a.magnitude;
    for (int i = 0; i < extra; ++i) dividend.MultiplySmall(10);  // below 2^96 × 10^58 < 2^256
    ExactNumber quotient;
    Unsigned256 remainder;
    Unsigned256::Divide(dividend, b.magnitude, quotient.magnitude, remainder);
    quotient.scale = 30;
    quotient.negative = a.negative != b.negative;
    if (!remainder.IsZero()) {
        // Keep the cut-off part visible to the rounding as one more nonzero digit.
        quotient.magnitude.MultiplySmall(10);
        quotient.magnitude.AddSmall(1);
        quotient.scale = 31;
    }
    // An exact quotient keeps no trailing zeros (1 ÷ 4 is 0.25, not 0.2500...).
    quotient.DropTrailingZeros();
    return Store(quotient, pdecResult);
}

// The largest whole number not above the value, so -1.5 gives -2.
STDAPI VarDecInt(const DECIMAL* pdecIn, DECIMAL* pdecResult) {
    if (!pdecIn || !pdecResult) return E_INVALIDARG;
    ExactNumber n = ExactNumber::FromDecimal(*pdecIn);
    bool cut = false;
    while (n.scale > 0) {
        if (n.magnitude.DivideSmall(10)) cut = true;
        --n.scale;
    }
    if (cut && n.negative) n.magnitude.AddSmall(1);
    return Store(n, pdecResult);
}

STDAPI VarDecCmp(const DECIMAL* pdecLeft, const DECIMAL* pdecRight) {
    if (!pdecLeft || !pdecRight) return E_INVALIDARG;
    ExactNumber a = ExactNumber::FromDecimal(*pdecLeft), b = ExactNumber::FromDecimal(*pdecRight);
    // Zero has no sign.
    bool aNegative = a.negative && !a.IsZero(), bNegative = b.negative && !b.IsZero();
    if (aNegative != bNegative) return aNegative ? VARCMP_LT : VARCMP_GT;
    Align(a, b);
    int order = a.magnitude.Compare(b.magnitude);
    if (aNegative) order = -order;
    return order < 0 ? VARCMP_LT : order > 0 ? VARCMP_GT : VARCMP_EQ;
}

// Shortest form as for CURRENCY: no grouping, no trailing zeros, the locale's separator.
STDAPI VarBstrFromDec(const DECIMAL* pdecIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
    (void)dwFlags;
    if (!pdecIn || !pbstrOut) return E_INVALIDARG;
    if (pdecIn->scale > 28) return E_INVALIDARG;
    ExactNumber n = ExactNumber::FromDecimal(*pdecIn);
    std::u16string text = n.ToText(vqrt::NotationOf(lcid).decimal);
    if (n.negative && !n.IsZero()) text.insert(0, 1, u'-');
    *pbstrOut = SysAllocStringLen(text.data(), UINT(text.size()));
    return *pbstrOut ? S_OK : E_OUTOFMEMORY;
}
