// VariantChangeType(Ex): conversions between the VARIANT types the system and dispatch use
// (VT_EMPTY, VT_NULL, the integer types, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_BSTR,
// VT_DECIMAL, VT_DISPATCH, VT_UNKNOWN), reading through VT_BYREF sources. Numbers round half to
// even, as OLE Automation rounds; a value that does not fit gives DISP_E_OVERFLOW, a source
// that cannot become the type DISP_E_TYPEMISMATCH.
#include "datetext.h"
#include "exactnumber.h"
#include "varianttypes.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using vqrt::ExactNumber;

// The minimum is signed and the maximum unsigned so that one row type covers both VT_I8 and
// VT_UI8. A negative minimum also tells NumberTo to take the signed path.
struct IntegerType {
    VARTYPE vt;
    LONGLONG minimum;
    ULONGLONG maximum;
};
constexpr IntegerType kIntegerTypes[] = {
    {VT_I1, -128, 127},
    {VT_UI1, 0, 255},
    {VT_I2, -32768, 32767},
    {VT_UI2, 0, 65535},
    {VT_I4, std::numeric_limits<LONG>::min(), ULONGLONG(std::numeric_limits<LONG>::max())},
    {VT_INT, std::numeric_limits<LONG>::min(), ULONGLONG(std::numeric_limits<LONG>::max())},
    {VT_UI4, 0, std::numeric_limits<ULONG>::max()},
    {VT_UINT, 0, std::numeric_limits<ULONG>::max()},
    {VT_I8, std::numeric_limits<LONGLONG>::min(), ULONGLONG(std::numeric_limits<LONGLONG>::max())},
    {VT_UI8, 0, std::numeric_limits<ULONGLONG>::max()},
};

// Null means that vt is not an integer type, which NumberTo uses to move on to its other targets.
const IntegerType* FindIntegerType(VARTYPE vt) {
    for (const auto& type : kIntegerTypes)
        if (type.vt == vt) return &type;
    return nullptr;
}

// Keeps only the low bits of the target's width, so the caller must have checked the range. A
// negative value arrives sign-extended: -1 has all 64 bits set and is still -1 when cut to a CHAR.
void StoreInteger(VARTYPE vt, ULONGLONG bits, VARIANT& out) {
    out.vt = vt;
    switch (vt) {
        case VT_I1: out.cVal = CHAR(bits); break;
        case VT_UI1: out.bVal = BYTE(bits); break;
        case VT_I2: out.iVal = SHORT(bits); break;
        case VT_UI2: out.uiVal = USHORT(bits); break;
        case VT_I4:
        case VT_INT: out.lVal = LONG(bits); break;
        case VT_UI4:
        case VT_UINT: out.ulVal = ULONG(bits); break;
        default: out.ullVal = bits; break;
    }
}

bool IsFloating(VARTYPE vt) { return vt == VT_R4 || vt == VT_R8 || vt == VT_DATE; }

// Call it only when IsFloating holds, since anything other than VT_R4 and VT_R8 is read as a date.
double FloatingValue(const VARIANT& v) { return v.vt == VT_R4 ? double(v.fltVal) : v.vt == VT_R8 ? v.dblVal : v.date; }

// The exact value of a whole-number, BOOL, CURRENCY or DECIMAL variant; false for other types.
bool ExactValue(const VARIANT& v, ExactNumber& out) {
    // These types skip the detour through double, which would lose digits: the VT_I8 value
    // 9007199254740993 would come back as 9007199254740992. An empty variant counts as 0, and a
    // true BOOL as -1.
    switch (v.vt) {
        case VT_EMPTY: out = ExactNumber::FromInteger(0); return true;
        case VT_I1: out = ExactNumber::FromInteger(v.cVal); return true;
        case VT_UI1: out = ExactNumber::FromInteger(v.bVal); return true;
        case VT_I2: out = ExactNumber::FromInteger(v.iVal); return true;
        case VT_UI2: out = ExactNumber::FromInteger(v.uiVal); return true;
        case VT_I4:
        case VT_INT: out = ExactNumber::FromInteger(v.lVal); return true;
        case VT_UI4:
        case VT_UINT: out = ExactNumber::FromInteger(v.ulVal); return true;
        case VT_I8: out = ExactNumber::FromInteger(v.llVal); return true;
        case VT_UI8: out = ExactNumber::FromUnsigned(v.ullVal); return true;
        case VT_BOOL: out = ExactNumber::FromInteger(v.boolVal ? -1 : 0); return true;
        case VT_CY: out = ExactNumber::FromCurrency(v.cyVal); return true;
        case VT_DECIMAL: out = ExactNumber::FromDecimal(v.decVal); return true;
        default: return false;
    }
}

HRESULT Convert(const VARIANT& in, LCID lcid, USHORT flags, VARTYPE vt, VARIANT& out);

// The default value (DISPID_VALUE) of an object, which stands for it in a value conversion.
HRESULT DefaultValue(const VARIANT& in, USHORT flags, VARIANT& value) {
    // With VARIANT_NOVALUEPROP the caller forbids asking the object. A null object has no value to
    // give.
    if ((flags & VARIANT_NOVALUEPROP) || !in.punkVal) return DISP_E_TYPEMISMATCH;
    IDispatch* dispatch = nullptr;
    if (FAILED(in.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
        return DISP_E_TYPEMISMATCH;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VariantInit(&value);
    // Reads the property without arguments. On success the caller owns value and must clear it.
    HRESULT hr = dispatch->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                                  nullptr, nullptr);
    dispatch->Release();
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    // This check limits the recursion in Convert to one step, because the value handed back to it
    // is never an object.
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {  // an object again would never end
        VariantClear(&value);
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

bool EqualsIgnoringCase(const OLECHAR* text, const char16_t* word) {
    // A null BSTR stands for empty text and matches no word.
    if (!text) return false;
    size_t i = 0;
    for (; word[i]; ++i) {
        OLECHAR c = text[i];
        if (c >= u'a' && c <= u'z') c = OLECHAR(c - 32);
        char16_t w = word[i] >= u'a' && word[i] <= u'z' ? char16_t(word[i] - 32) : word[i];
        // Text shorter than the word also ends here, as its terminator differs from the letter, so
        // nothing behind the terminator is read.
        if (c != w) return false;
    }
    // The text must end where the word does: "Truest" does not match "True".
    return text[i] == 0;
}

HRESULT ToText(const VARIANT& in, LCID lcid, USHORT flags, std::u16string& text) {
    const vqrt::NumberNotation notation = vqrt::NotationOf(lcid);
    ExactNumber exact;
    switch (in.vt) {
        case VT_EMPTY: text.clear(); return S_OK;
        case VT_BOOL:
            // VARIANT_ALPHABOOL wins over VARIANT_LOCALBOOL when both are set. Without either, or
            // with only the local flag in a language that is not German, the result is the number
            // -1 or 0.
            if (flags & VARIANT_ALPHABOOL)
                text = in.boolVal ? u"True" : u"False";
            else if ((flags & VARIANT_LOCALBOOL) && notation.german)
                text = in.boolVal ? u"Wahr" : u"Falsch";
            else
                text = in.boolVal ? u"-1" : u"0";
            return S_OK;
        case VT_R4:
        case VT_R8: {
            double value = FloatingValue(in);
            // Infinity and NaN have no number text, and printf would write them as words.
            if (!std::isfinite(value)) return DISP_E_OVERFLOW;
            char buffer[40];
            // Single precision shows 7 significant digits, double precision 15.
            std::snprintf(buffer, sizeof(buffer), in.vt == VT_R4 ? "%.7G" : "%.15G", value);
            text.clear();
            // The G format writes a point, which is replaced by the locale's decimal sign: 1.5
            // becomes "1,5" where that is a comma. Large values take an exponent, so the double
            // 1e20 gives "1E+20".
            for (const char* p = buffer; *p; ++p) text.push_back(*p == '.' ? notation.decimal : char16_t(*p));
            return S_OK;
        }
        case VT_DATE: return vqrt::DateToText(in.date, lcid, text);
        default: break;
    }
    // Types without an exact value, such as VT_ERROR, end here.
    if (!ExactValue(in, exact)) return DISP_E_TYPEMISMATCH;
    text = exact.ToText(notation.decimal);
    // The sign is put in front here, and a zero marked as negative goes without one.
    if (exact.negative && !exact.IsZero()) text.insert(0, 1, u'-');
    return S_OK;
}

HRESULT FromText(BSTR text, LCID lcid, VARTYPE vt, VARIANT& out) {
    // The words are tried first; other text is read as a number further down, so "2" gives true
    // and "0" false. The German words count only under a German locale, the English ones under
    // all.
    if (vt == VT_BOOL) {
        bool german = vqrt::NotationOf(lcid).german;
        if (EqualsIgnoringCase(text, u"True") || (german && EqualsIgnoringCase(text, u"Wahr"))) {
            out.vt = VT_BOOL;
            out.boolVal = VARIANT_TRUE;
            return S_OK;
        }
        if (EqualsIgnoringCase(text, u"False") || (german && EqualsIgnoringCase(text, u"Falsch"))) {
            out.vt = VT_BOOL;
            out.boolVal = VARIANT_FALSE;
            return S_OK;
        }
    }
    if (vt == VT_DATE) return DISP_E_TYPEMISMATCH;  // date texts are not read on this platform
    // Tells the parser the one type wanted. The VTBIT constants are 1 shifted by the VARTYPE, but
    // VT_INT and VT_UINT have none and borrow those of VT_I4 and VT_UI4. A BOOL is parsed as a
    // double and compared with zero.
    ULONG bits = vt == VT_BOOL   ? ULONG(VTBIT_R8)
                 : vt == VT_INT  ? ULONG(VTBIT_I4)
                 : vt == VT_UINT ? ULONG(VTBIT_UI4)
                                 : 1u << vt;
    VARIANT number;
    VariantInit(&number);
    HRESULT hr = vqrt::ParseNumberText(text, lcid, bits, number);
    if (FAILED(hr)) return hr;
    if (vt == VT_BOOL) {
        out.vt = VT_BOOL;
        out.boolVal = number.dblVal != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    out = number;
    out.vt = vt;  // VT_INT and VT_UINT share the layout of VT_I4 and VT_UI4
    return S_OK;
}

// Converts a number (whole, floating or exact) to a numeric, BOOL or DATE type.
HRESULT NumberTo(const VARIANT& in, VARTYPE vt, VARIANT& out) {
    ExactNumber exact;
    bool isExact = ExactValue(in, exact);
    if (!isExact && !IsFloating(in.vt)) return DISP_E_TYPEMISMATCH;
    // Both forms of the number are kept: exact serves the integer, currency and decimal targets,
    // floating serves VT_R4, VT_R8 and VT_DATE.
    double floating = isExact ? exact.ToDouble() : FloatingValue(in);

    if (const IntegerType* type = FindIntegerType(vt)) {
        if (!isExact) {
            // The rounding comes before the range check: 2.5 becomes 2 and 3.5 becomes 4, while
            // 255.5 becomes 256 and overflows VT_UI1.
            double rounded = std::nearbyint(floating);  // half to even
            // The upper test is "at least maximum + 1" because the 64-bit maxima have no exact
            // double. For VT_I8 the maximum turns into 2^63, adding 1 changes nothing, and 2^63
            // itself is refused; a plain "greater than" would let it through to the cast.
            if (!std::isfinite(rounded) || rounded < double(type->minimum) || rounded >= double(type->maximum) + 1.0)
                return DISP_E_OVERFLOW;
            // A value such as -0.4 rounds to negative zero, which is not below 0, and so becomes
            // an unsigned 0.
            exact = rounded < 0 ? ExactNumber::FromInteger(LONGLONG(rounded))
                                : ExactNumber::FromUnsigned(ULONGLONG(rounded));
        }
        if (type->minimum < 0) {
            LONGLONG value;
            // Exact sources have not been checked against the range yet, so the conversion gets
            // the limits and its failure is passed on.
            HRESULT hr = exact.ToInteger(type->minimum, type->maximum, value);
            if (FAILED(hr)) return hr;
            StoreInteger(vt, ULONGLONG(value), out);
        } else {
            ULONGLONG value;
            HRESULT hr = exact.ToUnsigned(type->maximum, value);
            if (FAILED(hr)) return hr;
            StoreInteger(vt, value, out);
        }
        return S_OK;
    }
    switch (vt) {
        case VT_BOOL:
            out.vt = VT_BOOL;
            out.boolVal = (isExact ? !exact.IsZero() : floating != 0) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        case VT_R4:
            // The comparison is written as a negation so that NaN, for which it is false,
            // overflows along with infinity and values beyond float.
            if (!(std::fabs(floating) <= std::numeric_limits<float>::max())) return DISP_E_OVERFLOW;
            out.vt = VT_R4;
            out.fltVal = float(floating);
            return S_OK;
        case VT_R8:
            // NaN is refused, but infinity passes through to a double.
            if (std::isnan(floating)) return DISP_E_OVERFLOW;
            out.vt = VT_R8;
            out.dblVal = floating;
            return S_OK;
        case VT_DATE:
            // The lower limit belongs to the range, the upper one does not. The negated form
            // refuses NaN as well.
            if (!(floating >= vqrt::kMinimumDate && floating < vqrt::kMaximumDate)) return DISP_E_OVERFLOW;
            out.vt = VT_DATE;
            out.date = floating;
            return S_OK;
        case VT_CY: {
            CY value;
            // An exact source goes straight to currency, so it does not lose digits by way of a
            // double.
            HRESULT hr = isExact ? exact.ToCurrency(value) : VarCyFromR8(floating, &value);
            if (FAILED(hr)) return hr;
            out.vt = VT_CY;
            out.cyVal = value;
            return S_OK;
        }
        case VT_DECIMAL: {
            if (!isExact && !ExactNumber::FromDouble(floating, exact)) return DISP_E_OVERFLOW;
            DECIMAL value;
            HRESULT hr = exact.ToDecimal(value);
            if (FAILED(hr)) return hr;
            // The DECIMAL overlays the whole variant including vt, so the tag must be set after
            // it.
            out.decVal = value;
            out.vt = VT_DECIMAL;
            return S_OK;
        }
        default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT Convert(const VARIANT& in, LCID lcid, USHORT flags, VARTYPE vt, VARIANT& out) {
    // All paths start from an empty out, and a failed one leaves nothing in it to free;
    // VariantChangeTypeEx relies on this when it returns without clearing.
    VariantInit(&out);
    // Comes first so that the same type is a plain deep copy, also for VT_NULL and for objects,
    // which are not queried again.
    if (in.vt == vt) return VariantCopy(&out, &in);
    if (vt == VT_EMPTY) return S_OK;
    if (vt == VT_NULL) {
        if (in.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    // Null converts to nothing but itself and VT_EMPTY, both dealt with above.
    if (in.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
    const bool isObject = in.vt == VT_DISPATCH || in.vt == VT_UNKNOWN;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (!isObject) return DISP_E_TYPEMISMATCH;
        out.vt = vt;
        out.punkVal = nullptr;
        if (!in.punkVal) return S_OK;
        // QueryInterface adds the reference that out then owns. A missing interface is reported as
        // a type mismatch; other errors, such as those of a remote object, keep their code.
        HRESULT hr = in.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                                reinterpret_cast<void**>(&out.punkVal));
        if (FAILED(hr)) {
            out.vt = VT_EMPTY;
            return hr == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : hr;
        }
        return S_OK;
    }
    // Object targets have returned by now, so the object has to supply a value, which is then
    // converted with the same locale and flags.
    if (isObject) {
        VARIANT value;
        HRESULT hr = DefaultValue(in, flags, value);
        if (FAILED(hr)) return hr;
        hr = Convert(value, lcid, flags, vt, out);
        VariantClear(&value);
        return hr;
    }
    if (vt == VT_BSTR) {
        std::u16string text;
        HRESULT hr = ToText(in, lcid, flags, text);
        if (FAILED(hr)) return hr;
        // The length is passed explicitly, and empty text still gives an allocated BSTR rather
        // than null. The tag is set only after the allocation has worked.
        out.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
        if (!out.bstrVal) return E_OUTOFMEMORY;
        out.vt = VT_BSTR;
        return S_OK;
    }
    if (in.vt == VT_BSTR) return FromText(in.bstrVal, lcid, vt, out);
    return NumberTo(in, vt, out);
}

// A target must be a plain value type: references are only read through, never produced, and
// VT_ERROR is refused even for a source of that type.
bool IsTarget(VARTYPE vt) { return !(vt & VT_BYREF) && vqrt::IsValidVariantType(vt) && vt != VT_ERROR; }

}  // namespace

STDAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    if (!vqrt::IsValidVariantType(pvarSrc->vt) || !IsTarget(vt)) return DISP_E_BADVARTYPE;
    // Convert makes deep copies of what it keeps, so this shallow copy may share pointers with the
    // caller's variant. Clearing it would free them while still in use.
    VARIANT source = *pvarSrc;  // borrowed: nothing in it is released here
    if (source.vt == (VT_VARIANT | VT_BYREF)) {
        if (!source.pvarVal) return E_INVALIDARG;
        source = *source.pvarVal;
        // Only one level of reference is followed: a VARIANT that is itself a reference is
        // refused.
        if (source.vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
    } else if (source.vt & VT_BYREF) {
        HRESULT hr = vqrt::ReadReference(*pvarSrc, source);
        if (FAILED(hr)) return hr;
    }
    VARIANT result;
    HRESULT hr = Convert(source, lcid, wFlags, vt, result);
    // The destination still has its old value after a failed conversion.
    if (FAILED(hr)) return hr;
    // The destination may be the source: it is cleared only once the result stands.
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        // The destination could not take the result, so the BSTR or reference in it has to be
        // freed here.
        VariantClear(&result);
        return hr;
    }
    *pvargDest = result;
    return S_OK;
}

STDAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
    // Number signs and the words for BOOL thus follow the user's locale; pass an LCID to
    // VariantChangeTypeEx for text that must not depend on it.
    return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
