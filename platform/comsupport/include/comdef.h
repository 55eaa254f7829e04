// The compiler's COM support: _com_error (an HRESULT with its error object), _com_ptr_t (a smart
// interface pointer over _com_IIID) with the _COM_SMARTPTR_TYPEDEF macro, and the smart-pointer
// types of the standard interfaces.
#pragma once

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <memory>

#include "comutil.h"

// An HRESULT failure with the error object that came with it (owned, may be NULL).
class _com_error {
public:
    // Takes over `errorInfo` unless addRef is true, in which case it takes a reference of its own.
    explicit _com_error(HRESULT hr, IErrorInfo* errorInfo = nullptr, bool addRef = false) noexcept;
    _com_error(const _com_error& other) noexcept;
    _com_error& operator=(const _com_error& other) noexcept;
    virtual ~_com_error();

    HRESULT Error() const noexcept { return hr_; }
    WORD WCode() const noexcept;
    IErrorInfo* ErrorInfo() const noexcept;  // with a reference for the caller, or NULL
    // The system's text for the HRESULT (FormatMessageA), or "Unknown error 0x%08X" without one.
    const char* ErrorMessage() const noexcept;
    // The error object's texts; empty without an error object.
    _bstr_t Description() const;
    _bstr_t Source() const;
    _bstr_t HelpFile() const;
    DWORD HelpContext() const;

private:
    HRESULT hr_;
    IErrorInfo* errorInfo_;
    mutable char* message_ = nullptr;
};

// The interface type and its interface id, as _com_ptr_t takes them.
template <class I, const IID* piid>
struct _com_IIID {
    typedef I Interface;
    static const IID& GetIID() noexcept { return *piid; }
};

template <class IIID>
class _com_ptr_t {
public:
    typedef typename IIID::Interface Interface;

    static const IID& GetIID() noexcept { return IIID::GetIID(); }

    _com_ptr_t() noexcept = default;
    _com_ptr_t(std::nullptr_t) noexcept {}
    _com_ptr_t(int null) {
        if (null != 0) _com_issue_error(E_POINTER);
    }
    _com_ptr_t(Interface* p) noexcept : p_(p) { _AddRef(); }
    _com_ptr_t(Interface* p, bool addRef) noexcept : p_(p) {
        if (addRef) _AddRef();
    }
    _com_ptr_t(const _com_ptr_t& other) noexcept : p_(other.p_) { _AddRef(); }
    _com_ptr_t(_com_ptr_t&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    // Another interface pointer is queried for this one (NULL when it does not answer it).
    template <class Q>
    _com_ptr_t(Q* p) {
        QueryFrom(p);
    }
    template <class OtherIIID>
    _com_ptr_t(const _com_ptr_t<OtherIIID>& other) {
        QueryFrom(static_cast<typename OtherIIID::Interface*>(other));
    }
    _com_ptr_t(const _variant_t& value) {
        IUnknown* unknown = static_cast<IUnknown*>(value);
        QueryFrom(unknown);
        if (unknown != nullptr) unknown->Release();
    }
    // Creates an object; throws _com_error unless it is made or merely lacks the interface.
    explicit _com_ptr_t(const CLSID& clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
        HRESULT hr = CreateInstance(clsid, outer, context);
        if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
    }
    ~_com_ptr_t() { _Release(); }

    _com_ptr_t& operator=(Interface* p) noexcept {
        if (p != p_) {
            Interface* old = p_;
            p_ = p;
            _AddRef();
            if (old != nullptr) old->Release();
        }
        return *this;
    }
    _com_ptr_t& operator=(const _com_ptr_t& other) noexcept { return *this = other.p_; }
    _com_ptr_t& operator=(_com_ptr_t&& other) noexcept {
        // std::addressof: operator& is the out-parameter form, which releases the held pointer.
        if (this != std::addressof(other)) {
            _Release();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }
    template <class Q>
    _com_ptr_t& operator=(Q* p) {
        _com_ptr_t queried(p);
        return *this = std::move(queried);
    }
    template <class OtherIIID>
    _com_ptr_t& operator=(const _com_ptr_t<OtherIIID>& other) {
        return *this = static_cast<typename OtherIIID::Interface*>(other);
    }
    _com_ptr_t& operator=(std::nullptr_t) noexcept {
        _Release();
        return *this;
    }
    _com_ptr_t& operator=(int null) {
        if (null != 0) _com_issue_error(E_POINTER);
        _Release();
        return *this;
    }

    // Releases what it holds first; leaves the pointer NULL when creation fails.
    HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
        _Release();
        HRESULT hr = CoCreateInstance(clsid, outer, context, GetIID(), reinterpret_cast<void**>(&p_));
        if (FAILED(hr)) p_ = nullptr;
        return hr;
    }
    HRESULT CreateInstance(LPCOLESTR progId, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
        _Release();
        if (progId == nullptr) return E_INVALIDARG;
        CLSID clsid;
        HRESULT hr = progId[0] == u'{' ? CLSIDFromString(progId, &clsid) : CLSIDFromProgID(progId, &clsid);
        return FAILED(hr) ? hr : CreateInstance(clsid, outer, context);
    }
    HRESULT CreateInstance(LPCSTR progId, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
        _Release();
        if (progId == nullptr) return E_INVALIDARG;
        BSTR wide = _com_util::ConvertStringToBSTR(progId);
        if (wide == nullptr) return E_OUTOFMEMORY;
        HRESULT hr = CreateInstance(static_cast<LPCOLESTR>(wide), outer, context);
        SysFreeString(wide);
        return hr;
    }

    void Attach(Interface* p) noexcept {
        _Release();
        p_ = p;
    }
    void Attach(Interface* p, bool addRef) noexcept {
        _Release();
        p_ = p;
        if (addRef) _AddRef();
    }
    Interface* Detach() noexcept {
        Interface* p = p_;
        p_ = nullptr;
        return p;
    }
    void AddRef() {
        if (p_ == nullptr) _com_issue_error(E_POINTER);
        p_->AddRef();
    }
    void Release() {
        if (p_ == nullptr) _com_issue_error(E_POINTER);
        p_->Release();
        p_ = nullptr;
    }

    operator Interface*() const noexcept { return p_; }
    Interface* GetInterfacePtr() const noexcept { return p_; }
    Interface*& GetInterfacePtr() noexcept { return p_; }
    Interface& operator*() const {
        if (p_ == nullptr) _com_issue_error(E_POINTER);
        return *p_;
    }
    Interface* operator->() const {
        if (p_ == nullptr) _com_issue_error(E_POINTER);
        return p_;
    }
    // For out-parameters: releases what it holds first.
    Interface** operator&() noexcept {
        _Release();
        return &p_;
    }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool operator!() const noexcept { return p_ == nullptr; }
    template <class Q>
    HRESULT QueryInterface(const IID& iid, Q** p) const noexcept {
        if (p_ == nullptr) return E_POINTER;
        return p_->QueryInterface(iid, reinterpret_cast<void**>(p));
    }
    template <class Q>
    HRESULT QueryInterface(const IID& iid, Q*& p) const noexcept {
        return QueryInterface(iid, &p);
    }
    bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }
    bool operator==(Interface* p) const noexcept { return p_ == p; }

private:
    void _AddRef() noexcept {
        if (p_ != nullptr) p_->AddRef();
    }
    void _Release() noexcept {
        if (p_ != nullptr) {
            Interface* old = p_;
            p_ = nullptr;
            old->Release();
        }
    }
    template <class Q>
    void QueryFrom(Q* p) noexcept {
        if (p != nullptr && p->QueryInterface(GetIID(), reinterpret_cast<void**>(&p_)) != S_OK) p_ = nullptr;
    }

    Interface* p_ = nullptr;
};

#define _COM_SMARTPTR_TYPEDEF(Interface, IID) typedef _com_ptr_t<_com_IIID<Interface, &IID>> Interface##Ptr

_COM_SMARTPTR_TYPEDEF(IUnknown, IID_IUnknown);
_COM_SMARTPTR_TYPEDEF(IDispatch, IID_IDispatch);
_COM_SMARTPTR_TYPEDEF(IErrorInfo, IID_IErrorInfo);
_COM_SMARTPTR_TYPEDEF(ICreateErrorInfo, IID_ICreateErrorInfo);
_COM_SMARTPTR_TYPEDEF(ISupportErrorInfo, IID_ISupportErrorInfo);
_COM_SMARTPTR_TYPEDEF(IEnumVARIANT, IID_IEnumVARIANT);
_COM_SMARTPTR_TYPEDEF(IClassFactory, IID_IClassFactory);
_COM_SMARTPTR_TYPEDEF(ITypeInfo, IID_ITypeInfo);
_COM_SMARTPTR_TYPEDEF(ITypeLib, IID_ITypeLib);
