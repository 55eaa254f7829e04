// IDispatchImpl: the IDispatch half of a dual interface, answered from the dispatch table that
// vqidl generated for the interface (the stand-in for the type library's type information).
#pragma once

#include <dispatchtable.h>
#include <oleauto.h>

#include <mutex>

// T is the dual interface; the library id and version name the type library that describes it
// (kept for the template's documented form: the generated table already carries the members).
template <class T, const IID* piid = &__uuidof(T), const GUID* plibid = &GUID_NULL, WORD wMajor = 1, WORD wMinor = 0>
class IDispatchImpl : public T {
public:
    typedef T _DispatchInterface;

    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
        if (pctinfo == nullptr) return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }

    STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo == nullptr) return E_POINTER;
        *ppTInfo = nullptr;
        if (iTInfo != 0) return DISP_E_BADINDEX;
        ITypeInfo* info = nullptr;
        HRESULT hr = GetCachedTypeInfo(&info);
        if (FAILED(hr)) return hr;
        info->AddRef();
        *ppTInfo = info;
        return S_OK;
    }

    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* info = nullptr;
        HRESULT hr = GetCachedTypeInfo(&info);
        if (FAILED(hr)) return hr;
        return info->GetIDsOfNames(rgszNames, cNames, rgDispId);
    }

    STDMETHOD(Invoke)
    (DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
     EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* info = nullptr;
        HRESULT hr = GetCachedTypeInfo(&info);
        if (FAILED(hr)) return hr;
        return info->Invoke(static_cast<T*>(this), dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    }

private:
    static_assert(sizeof(DispatchTableOf<T>) > 0, "the interface needs a vqidl-generated dispatch table");

    // The type information of T, made once per process under a lock and kept for its lifetime.
    // The pointer handed out is borrowed.
    static HRESULT GetCachedTypeInfo(ITypeInfo** info) {
        static std::mutex lock;
        static ITypeInfo* cached = nullptr;
        std::lock_guard<std::mutex> guard(lock);
        if (cached == nullptr) {
            HRESULT hr = CreateDispatchTypeInfo(&DispatchTableOf<T>::value, &cached);
            if (FAILED(hr)) return hr;
        }
        *info = cached;
        return S_OK;
    }
};
