// OLE Automation interfaces: IDispatch with DISPPARAMS and EXCEPINFO, the error-object
// interfaces, ISupportErrorInfo and IEnumVARIANT. ITypeInfo and ITypeLib are declared in
// typeinfo.h, which the dispatch implementation of the template layer builds on.
#pragma once

#include "unknwn.h"

// Lays down the binary contracts for late-bound calls and for error details that an HRESULT cannot
// carry. A caller turns a name into a DISPID with GetIDsOfNames, packs its arguments into
// DISPPARAMS and calls Invoke, which answers with a VARIANT or fills an EXCEPINFO. Error objects
// are written through ICreateErrorInfo and read through IErrorInfo, once ISupportErrorInfo has
// confirmed the interface. The order of the methods fixes the vtable layout, so it must not
// change.
DEFINE_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_ITypeInfo, 0x00020401, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_ITypeLib, 0x00020402, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IEnumVARIANT, 0x00020404, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IErrorInfo, 0x1CF2B120, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
DEFINE_GUID(IID_ICreateErrorInfo, 0x22F03340, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
DEFINE_GUID(IID_ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);

// Separate bits, because one Invoke may allow several kinds: 0x1 | 0x2 = 0x3 asks for a method or
// a property get where the caller cannot tell which.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE (0)
// The default member, used when a caller names the object alone.
#define DISPID_PROPERTYPUT (-3)
// Not a member but the name of an argument: a property put passes the new value under it in
// rgdispidNamedArgs.
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)

// For a call f(1, 2, 3) rgvarg[0] holds 3 and rgvarg[2] holds 1. Named arguments come first in
// rgvarg, and cArgs counts them too.
struct DISPPARAMS {
    VARIANTARG* rgvarg;  // arguments in reverse order
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// Filled when Invoke returns DISP_E_EXCEPTION. The caller then owns the three BSTRs and must free
// them.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};
typedef EXCEPINFO* LPEXCEPINFO;

struct ITypeInfo;
struct ITypeLib;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

struct IDispatch : public IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) PURE;
    STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) PURE;
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) PURE;
    STDMETHOD(Invoke)
    (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
     EXCEPINFO* pExcepInfo, UINT* puArgErr) PURE;
};
typedef IDispatch* LPDISPATCH;
DECLARE_UUIDOF(IDispatch, IID_IDispatch);

struct IErrorInfo : public IUnknown {
    STDMETHOD(GetGUID)(GUID* pGUID) PURE;
    STDMETHOD(GetSource)(BSTR* pBstrSource) PURE;
    STDMETHOD(GetDescription)(BSTR* pBstrDescription) PURE;
    STDMETHOD(GetHelpFile)(BSTR* pBstrHelpFile) PURE;
    STDMETHOD(GetHelpContext)(DWORD* pdwHelpContext) PURE;
};
DECLARE_UUIDOF(IErrorInfo, IID_IErrorInfo);

struct ICreateErrorInfo : public IUnknown {
    STDMETHOD(SetGUID)(REFGUID rguid) PURE;
    STDMETHOD(SetSource)(LPOLESTR szSource) PURE;
    STDMETHOD(SetDescription)(LPOLESTR szDescription) PURE;
    STDMETHOD(SetHelpFile)(LPOLESTR szHelpFile) PURE;
    STDMETHOD(SetHelpContext)(DWORD dwHelpContext) PURE;
};
DECLARE_UUIDOF(ICreateErrorInfo, IID_ICreateErrorInfo);

struct ISupportErrorInfo : public IUnknown {
    // S_OK means yes and S_FALSE no; both pass SUCCEEDED, so callers compare with S_OK.
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) PURE;
};
DECLARE_UUIDOF(ISupportErrorInfo, IID_ISupportErrorInfo);

struct IEnumVARIANT : public IUnknown {
    // Returns S_FALSE when fewer than `celt` elements were left; the caller clears each VARIANT it
    // received.
    STDMETHOD(Next)(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) PURE;
    STDMETHOD(Skip)(ULONG celt) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumVARIANT** ppEnum) PURE;
};
DECLARE_UUIDOF(IEnumVARIANT, IID_IEnumVARIANT);

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
