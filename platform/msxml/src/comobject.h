// The DOM component's objects stand on the template library: object roots, interface maps,
// CComObject (which holds the module's lock while an object lives), the class factory and the
// module come from atlcom.h, references are CComPtr, failures CAtlException. Here stands only
// what the component adds: its object root, the catch that every interface method ends with,
// the IDispatch stub, and making an object with its first reference.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <atlexcept.h>
#include <oaidl.h>

#include <utility>

namespace vqdom {

// The object root of every DOM object: atomic counts, since the class is registered for any
// apartment ("Both"); no lock, since an object's state is set once or guarded by its tree.
using DomObjectRoot = CComObjectRootEx<CComMultiThreadModelNoCS>;

// Throws the HRESULT that the interface method returns.
[[noreturn]] inline void Fail(HRESULT result) { AtlThrow(result); }
inline void FailIfNull(const void* pointer) {
    if (pointer == nullptr) Fail(E_POINTER);
}

// The HRESULT for the exception being handled: its own code, E_OUTOFMEMORY, or E_FAIL.
HRESULT CurrentExceptionResult() noexcept;

#define VQDOM_CATCH                               \
    catch (...) {                                 \
        return ::vqdom::CurrentExceptionResult(); \
    }

// A new object of the object wrapper W, set up by its Init with the arguments, as interface I
// with one reference; out of memory throws.
template <class I, class W, class... Args>
CComPtr<I> NewWrappedObject(Args&&... args) {
    W* object = nullptr;
    const HRESULT result = W::CreateInstance(&object);
    if (FAILED(result)) Fail(result);
    CComPtr<I> reference(static_cast<I*>(object));
    object->Init(std::forward<Args>(args)...);
    return reference;
}

// A new object of class T, which holds the module's lock while it lives.
template <class I, class T, class... Args>
CComPtr<I> NewObject(Args&&... args) {
    return NewWrappedObject<I, CComObject<T>>(std::forward<Args>(args)...);
}

// A new object of class T that holds a reference to its document from Init on: the document
// holds the module's lock for both, so the object does not take it once more.
template <class I, class T, class... Args>
CComPtr<I> NewDocumentPart(Args&&... args) {
    return NewWrappedObject<I, CComObjectNoLock<T>>(std::forward<Args>(args)...);
}

// Writes a reference to an out-parameter that the caller checked for NULL.
template <class T>
HRESULT ReturnRef(CComPtr<T> reference, T** out) {
    *out = reference.Detach();
    return *out != nullptr ? S_OK : S_FALSE;
}

// IDispatch that nobody calls by name: no type information.
template <class Interface>
class DispatchStub : public Interface {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
};

}  // namespace vqdom
