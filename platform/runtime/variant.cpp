// VARIANT life cycle: VariantInit, VariantClear (frees a BSTR, releases an interface),
// VariantCopy (deep: a new BSTR, an AddRef) and VariantCopyInd (copies what a reference points to).
#include "varianttypes.h"

#include <windows.h>

#include <cstring>

namespace vqrt {

bool IsValidVariantType(VARTYPE vt) {
    if (vt & VT_ARRAY) return false;  // arrays are not part of this platform
    VARTYPE base = vt & ~VARTYPE(VT_BYREF);
    if ((vt & VT_BYREF) && (base == VT_EMPTY || base == VT_NULL)) return false;
    if (base == VT_VARIANT && !(vt & VT_BYREF)) return false;  // a VARIANT only ever refers to another
    return base <= VT_DECIMAL ? base != 15 : base >= VT_I1 && base <= VT_UINT;
}

HRESULT ReadReference(const VARIANT& reference, VARIANT& value) {
    VARTYPE base = reference.vt & ~VARTYPE(VT_BYREF);
    if (!(reference.vt & VT_BYREF) || base == VT_VARIANT || !IsValidVariantType(reference.vt)) return DISP_E_BADVARTYPE;
    if (!reference.byref) return E_INVALIDARG;
    VariantInit(&value);
    if (base == VT_DECIMAL) {
        value.decVal = *reference.pdecVal;  // the DECIMAL overlays the type tag, set after it
        value.vt = VT_DECIMAL;
        return S_OK;
    }
    size_t size;
    switch (base) {
        case VT_I1:
        case VT_UI1: size = 1; break;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL: size = 2; break;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR: size = 4; break;
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH: size = sizeof(void*); break;
        default: size = 8; break;  // I8, UI8, R8, CY, DATE
    }
    std::memcpy(&value.llVal, reference.byref, size);
    value.vt = base;
    return S_OK;
}

}  // namespace vqrt

STDAPI_(void) VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

STDAPI VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    if (!vqrt::IsValidVariantType(pvarg->vt)) return DISP_E_BADVARTYPE;
    switch (pvarg->vt) {
        case VT_BSTR: SysFreeString(pvarg->bstrVal); break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (pvarg->punkVal) pvarg->punkVal->Release();
            break;
        default: break;
    }
    pvarg->vt = VT_EMPTY;
    return S_OK;
}

STDAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    if (!vqrt::IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    VARIANT copy = *pvargSrc;
    if (copy.vt == VT_BSTR && copy.bstrVal) {
        copy.bstrVal =
            SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal), SysStringByteLen(pvargSrc->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((copy.vt == VT_UNKNOWN || copy.vt == VT_DISPATCH) && copy.punkVal) {
        copy.punkVal->AddRef();
    }
    HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

STDAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (!pvarDest || !pvargSrc) return E_INVALIDARG;
    if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
    if (!vqrt::IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    if (!pvargSrc->byref) return E_INVALIDARG;
    VARIANT value;
    VariantInit(&value);
    VARTYPE base = pvargSrc->vt & ~VARTYPE(VT_BYREF);
    if (base == VT_VARIANT) {
        const VARIANT* inner = pvargSrc->pvarVal;
        if (inner->vt & VT_BYREF) return E_INVALIDARG;  // one level of reference only
        HRESULT hr = VariantCopy(&value, inner);
        if (FAILED(hr)) return hr;
    } else {
        HRESULT hr = vqrt::ReadReference(*pvargSrc, value);
        if (FAILED(hr)) return hr;
        VARIANT shallow = value;
        VariantInit(&value);
        hr = VariantCopy(&value, &shallow);  // the deep copy of the referenced BSTR or interface
        if (FAILED(hr)) return hr;
    }
    // The source may be the destination itself, so it is read before the destination is cleared.
    HRESULT hr = VariantClear(pvarDest);
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    *pvarDest = value;
    return S_OK;
}
