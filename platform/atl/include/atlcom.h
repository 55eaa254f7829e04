// The object side of the COM template library: the object root with its reference count, the
// static interface maps, the object wrappers (plain, cached, aggregated, contained), the creators
// and class factories, the coclass base, the object-map macros, the registration macro and the
// enumerator CComEnum. The dispatch implementation IDispatchImpl lives in atldispatch.h.
#pragma once

#include "atlbase.h"

#include <new>
#include <type_traits>

// ---- the object root --------------------------------------------------------------------------

// Data and defaults shared by every object root. An object that is contained in another (an
// aggregated part or an inner object) keeps its controlling unknown where the count would be.
class CComObjectRootBase {
public:
    CComObjectRootBase() : m_dwRef(0) {}

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    void SetVoid(void*) {}
    // Without DECLARE_PROTECT_FINAL_CONSTRUCT the count is not raised around FinalConstruct.
    void InternalFinalConstructAddRef() {}
    void InternalFinalConstructRelease() {}

    static HRESULT InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                          void** ppvObject) {
        return AtlInternalQueryInterface(pThis, pEntries, iid, ppvObject);
    }

    ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
    ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID iid, void** ppvObject) {
        return m_pOuterUnknown->QueryInterface(iid, ppvObject);
    }

    union {
        LONG m_dwRef;
        IUnknown* m_pOuterUnknown;
    };
};

// The object root over a threading model: how the count moves and what Lock takes.
template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
public:
    typedef ThreadModel _ThreadModel;
    typedef typename ThreadModel::AutoCriticalSection _CritSec;

    ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }

private:
    _CritSec m_critsec;
};

typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

// Keeps an object alive while its FinalConstruct hands out and drops references to itself.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                     \
    void InternalFinalConstructAddRef() { InternalAddRef(); } \
    void InternalFinalConstructRelease() { InternalRelease(); }

// ---- interface maps ---------------------------------------------------------------------------

// A class's static interface map. The first entry also answers IUnknown. The map leaves the
// IUnknown methods to the object wrapper (CComObject and the others below).
#define BEGIN_COM_MAP(x)                                                                              \
public:                                                                                               \
    typedef x _ComMapClass;                                                                           \
    IUnknown* _GetRawUnknown() { return _GetEntries()[0].pfnCast(static_cast<void*>(this)); }         \
    IUnknown* GetUnknown() { return _GetRawUnknown(); }                                               \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) {                                   \
        return this->InternalQueryInterface(static_cast<void*>(this), _GetEntries(), iid, ppvObject); \
    }                                                                                                 \
    static const _ATL_INTMAP_ENTRY* _GetEntries() {                                                   \
        static const _ATL_INTMAP_ENTRY _entries[] = {
// Interface x, reached by conversion.
#define COM_INTERFACE_ENTRY(x) {&__uuidof(x), &AtlInterfaceCast<x, _ComMapClass>},
// Interface x reached through base x2 (IDispatch answered with the dual interface, IPersist with
// the IPersistStreamInit part).
#define COM_INTERFACE_ENTRY2(x, x2) {&__uuidof(x), &AtlInterfaceCast2<x, x2, _ComMapClass>},
// Interface id iid answered with base x.
#define COM_INTERFACE_ENTRY_IID(iid, x) {&(iid), &AtlInterfaceCast<x, _ComMapClass>},
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2) {&(iid), &AtlInterfaceCast2<x, x2, _ComMapClass>},
#define END_COM_MAP()                 \
    { nullptr, nullptr }              \
    }                                 \
    ;                                 \
    return _entries;                  \
    }                                 \
    STDMETHOD_(ULONG, AddRef)() = 0;  \
    STDMETHOD_(ULONG, Release)() = 0; \
    STDMETHOD(QueryInterface)(REFIID, void**) = 0;

// ---- object wrappers --------------------------------------------------------------------------

// The count a wrapper sets while it is destroyed: far from zero, so that references taken and
// dropped in FinalRelease never delete the object twice.
inline constexpr LONG kAtlDestroyingCount = -(0x7FFFFFFF / 2);

// A counted object: deleted with its last reference. CComObject, the plain creatable object,
// holds the module's lock while it lives; CComObjectNoLock (class factories that a client never
// sees) does not.
template <class Base, bool LocksModule>
class CComObjectCounted final : public Base {
public:
    typedef Base _BaseClass;
    explicit CComObjectCounted(void* = nullptr) {
        if constexpr (LocksModule) _Module.Lock();
    }
    ~CComObjectCounted() {
        this->m_dwRef = kAtlDestroyingCount;
        this->FinalRelease();
        if constexpr (LocksModule) _Module.Unlock();
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG count = this->InternalRelease();
        if (count == 0) delete this;
        return count;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        return this->_InternalQueryInterface(iid, ppvObject);
    }

    // Makes an object with a count of 0 after its FinalConstruct; NULL and the failure otherwise.
    static HRESULT CreateInstance(CComObjectCounted** pp);
};
template <class Base>
using CComObject = CComObjectCounted<Base, true>;
template <class Base>
using CComObjectNoLock = CComObjectCounted<Base, false>;

// The cached class factory: the module's own reference does not lock the module, every client
// reference beyond it does.
template <class Base>
class CComObjectCached final : public Base {
public:
    typedef Base _BaseClass;
    explicit CComObjectCached(void* = nullptr) {}
    ~CComObjectCached() {
        this->m_dwRef = kAtlDestroyingCount;
        this->FinalRelease();
    }
    STDMETHOD_(ULONG, AddRef)() override {
        ULONG count = this->InternalAddRef();
        if (count == 2) _Module.Lock();
        return count;
    }
    STDMETHOD_(ULONG, Release)() override {
        ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        else if (count == 1)
            _Module.Unlock();
        return count;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
};

// The part of an aggregated object that the outer object controls: every IUnknown call goes to
// the controlling unknown.
template <class Base>
class CComContainedObject final : public Base {
public:
    typedef Base _BaseClass;
    explicit CComContainedObject(void* pv) { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }
    STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        return this->OuterQueryInterface(iid, ppvObject);
    }
    IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// An aggregated object: its own IUnknown (the one the outer object holds) counts and answers from
// the contained class's map; the contained part delegates to the outer object. Holds the
// module's lock while it lives.
template <class contained>
class CComAggObject final : public IUnknown,
                            public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
public:
    typedef contained _BaseClass;
    explicit CComAggObject(void* pv) : m_contained(pv) { _Module.Lock(); }
    ~CComAggObject() {
        this->m_dwRef = kAtlDestroyingCount;
        FinalRelease();
        _Module.Unlock();
    }
    HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
    void FinalRelease() { m_contained.FinalRelease(); }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG count = this->InternalRelease();
        if (count == 0) delete this;
        return count;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        *ppvObject = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            AddRef();
            *ppvObject = static_cast<IUnknown*>(this);
            return S_OK;
        }
        return m_contained._InternalQueryInterface(iid, ppvObject);
    }

    CComContainedObject<contained> m_contained;
};

// ---- creators ---------------------------------------------------------------------------------

// Runs the object's FinalConstruct, guarded as the class asks (DECLARE_PROTECT_FINAL_CONSTRUCT).
template <class T>
HRESULT AtlFinalConstruct(T* p) {
    p->InternalFinalConstructAddRef();
    HRESULT hr = p->FinalConstruct();
    p->InternalFinalConstructRelease();
    return hr;
}

// Makes one object of the wrapper T (pv: the outer object, or for a class factory its instance
// creator), runs FinalConstruct and hands out interface riid; on failure nothing is left.
template <class T>
class CComCreator {
public:
    static HRESULT CreateInstance(void* pv, REFIID riid, void** ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        T* p = new (std::nothrow) T(pv);
        if (!p) return E_OUTOFMEMORY;
        p->SetVoid(pv);
        HRESULT hr = AtlFinalConstruct(p);
        if (SUCCEEDED(hr)) hr = p->QueryInterface(riid, ppv);
        if (FAILED(hr)) delete p;
        return hr;
    }
};

// Chooses T1 without an outer object and T2 with one.
template <class T1, class T2>
class CComCreator2 {
public:
    static HRESULT CreateInstance(void* pv, REFIID riid, void** ppv) {
        return pv == nullptr ? T1::CreateInstance(nullptr, riid, ppv) : T2::CreateInstance(pv, riid, ppv);
    }
};

// Refuses every creation with hr.
template <HRESULT hr>
class CComFailCreator {
public:
    static HRESULT CreateInstance(void*, REFIID, void** ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        return hr;
    }
};

template <class Base, bool LocksModule>
HRESULT CComObjectCounted<Base, LocksModule>::CreateInstance(CComObjectCounted** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    auto* p = new (std::nothrow) CComObjectCounted();
    if (!p) return E_OUTOFMEMORY;
    p->SetVoid(nullptr);
    HRESULT hr = AtlFinalConstruct(p);
    if (FAILED(hr)) {
        delete p;
        return hr;
    }
    *pp = p;
    return hr;
}

#define DECLARE_AGGREGATABLE(x) \
public:                         \
    typedef CComCreator2<CComCreator<CComObject<x>>, CComCreator<CComAggObject<x>>> _CreatorClass;
#define DECLARE_NOT_AGGREGATABLE(x) \
public:                             \
    typedef CComCreator2<CComCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>> _CreatorClass;
#define DECLARE_ONLY_AGGREGATABLE(x) \
public:                              \
    typedef CComCreator2<CComFailCreator<E_FAIL>, CComCreator<CComAggObject<x>>> _CreatorClass;

// ---- class factories --------------------------------------------------------------------------

// The standard class factory over an instance creator. An outer object may ask only for
// IUnknown; LockServer counts in the module's lock count.
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
public:
    BEGIN_COM_MAP(CComClassFactory)
        COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override {
        if (!ppvObj) return E_POINTER;
        *ppvObj = nullptr;
        if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        if (!m_pfnCreateInstance) return E_UNEXPECTED;
        return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
    }
    STDMETHOD(LockServer)(BOOL fLock) override {
        if (fLock)
            _Module.Lock();
        else
            _Module.Unlock();
        return S_OK;
    }
    // Receives the instance creator of its class (see CComModule::GetClassObject).
    void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC>(pv); }

    _ATL_CREATORFUNC m_pfnCreateInstance = nullptr;
};

#define DECLARE_CLASSFACTORY_EX(cf) \
public:                             \
    typedef CComCreator<CComObjectCached<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(CComClassFactory)

// The class-object side of a coclass: its class id, its factory, and by default aggregatable.
template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
public:
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)
    typedef T _CoClass;
    static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
};

// ---- registration and the object map ----------------------------------------------------------

// The class's UpdateRegistry: its ProgID, version-independent ProgID, description string id and
// threading flags, registered under its class id.
#define DECLARE_REGISTRY(class, pid, vpid, nid, flags)                                                  \
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {                                              \
        return _Module.UpdateRegistryClass(class ::GetObjectCLSID(), pid, vpid, nid, flags, bRegister); \
    }
#define DECLARE_NO_REGISTRY() \
    static HRESULT WINAPI UpdateRegistry(BOOL) { return S_OK; }

#define BEGIN_OBJECT_MAP(x) static _ATL_OBJMAP_ENTRY x[] = {
#define END_OBJECT_MAP()                            \
    { nullptr, nullptr, nullptr, nullptr, nullptr } \
    }                                               \
    ;
// A creatable class: its class id, registration, factory creator and instance creator.
#define OBJECT_ENTRY(clsid, class)                                                          \
    {&(clsid), &class ::UpdateRegistry, &class ::_ClassFactoryCreatorClass::CreateInstance, \
     &class ::_CreatorClass::CreateInstance, nullptr},
// A class that is registered but reached only through its owner: the null class id, no creators.
#define OBJECT_ENTRY_NON_CREATEABLE(class) {&CLSID_NULL, &class ::UpdateRegistry, nullptr, nullptr, nullptr},

// ---- enumerators ------------------------------------------------------------------------------

// How one item type is copied into, initialised in and cleared from an enumerator's output.
template <class T>
class _Copy;

template <>
class _Copy<VARIANT> {
public:
    static HRESULT copy(VARIANT* p1, const VARIANT* p2) {
        p1->vt = VT_EMPTY;
        return ::VariantCopy(p1, p2);
    }
    static void init(VARIANT* p) { ::VariantInit(p); }
    static void destroy(VARIANT* p) { ::VariantClear(p); }
};

// What Init does with the items: use them where they are, take over the array (new[], cleared
// and deleted by the enumerator), or copy them into an array of its own.
enum CComEnumFlags { AtlFlagNoCopy = 0, AtlFlagTakeOwnership = 2, AtlFlagCopy = 3 };

// The enumerator methods over an array [m_begin, m_end). m_spUnk keeps alive whoever owns the
// array (the owner object, or for a clone the enumerator that owns the snapshot).
template <class Base, const IID* piid, class T, class Copy>
class CComEnumImpl : public Base {
public:
    CComEnumImpl() = default;
    ~CComEnumImpl() {
        if (m_dwFlags & BitOwn) {
            for (T* p = m_begin; p != m_end; ++p) Copy::destroy(p);
            delete[] m_begin;
        }
    }
    CComEnumImpl(const CComEnumImpl&) = delete;
    CComEnumImpl& operator=(const CComEnumImpl&) = delete;

    STDMETHOD(Next)(ULONG celt, T* rgelt, ULONG* pceltFetched) override {
        if (pceltFetched) *pceltFetched = 0;
        if (!rgelt || (celt != 1 && !pceltFetched)) return E_POINTER;
        ULONG available = static_cast<ULONG>(m_end - m_iter);
        ULONG count = celt < available ? celt : available;
        for (ULONG i = 0; i < count; ++i) {
            HRESULT hr = Copy::copy(&rgelt[i], &m_iter[i]);
            if (FAILED(hr)) {
                for (ULONG j = 0; j < i; ++j) Copy::destroy(&rgelt[j]);
                return hr;
            }
        }
        m_iter += count;
        if (pceltFetched) *pceltFetched = count;
        return count == celt ? S_OK : S_FALSE;
    }
    STDMETHOD(Skip)(ULONG celt) override {
        ULONG available = static_cast<ULONG>(m_end - m_iter);
        if (celt > available) {
            m_iter = m_end;
            return S_FALSE;
        }
        m_iter += celt;
        return S_OK;
    }
    STDMETHOD(Reset)() override {
        m_iter = m_begin;
        return S_OK;
    }

    // Sets the items; with AtlFlagTakeOwnership the enumerator frees the array when it goes.
    HRESULT Init(T* begin, T* end, IUnknown* pUnk, CComEnumFlags flags = AtlFlagNoCopy) {
        if (flags == AtlFlagCopy) {
            size_t count = static_cast<size_t>(end - begin);
            T* copy = new (std::nothrow) T[count];
            if (!copy) return E_OUTOFMEMORY;
            for (size_t i = 0; i < count; ++i) {
                Copy::init(&copy[i]);
                HRESULT hr = Copy::copy(&copy[i], &begin[i]);
                if (FAILED(hr)) {
                    for (size_t j = 0; j < i; ++j) Copy::destroy(&copy[j]);
                    delete[] copy;
                    return hr;
                }
            }
            begin = copy;
            end = copy + count;
        }
        m_begin = m_iter = begin;
        m_end = end;
        m_dwFlags = static_cast<DWORD>(flags);
        m_spUnk = pUnk;
        return S_OK;
    }

    enum { BitCopy = 1, BitOwn = 2 };
    CComPtr<IUnknown> m_spUnk;
    T* m_begin = nullptr;
    T* m_end = nullptr;
    T* m_iter = nullptr;
    DWORD m_dwFlags = 0;
};

// The standard enumerator object over interface Base (IEnumVARIANT). Its clones share the
// snapshot and keep the enumerator that owns it alive.
template <class Base, const IID* piid, class T, class Copy, class ThreadModel = CComObjectThreadModel>
class CComEnum : public CComEnumImpl<Base, piid, T, Copy>, public CComObjectRootEx<ThreadModel> {
public:
    typedef CComEnum<Base, piid, T, Copy, ThreadModel> _CComEnum;
    BEGIN_COM_MAP(_CComEnum)
        COM_INTERFACE_ENTRY_IID(*piid, Base)
    END_COM_MAP()

    STDMETHOD(Clone)(Base** ppEnum) override {
        if (!ppEnum) return E_POINTER;
        *ppEnum = nullptr;
        CComObject<_CComEnum>* clone = nullptr;
        HRESULT hr = CComObject<_CComEnum>::CreateInstance(&clone);
        if (FAILED(hr)) return hr;
        IUnknown* keeper = (this->m_dwFlags & this->BitOwn) ? this->GetUnknown() : this->m_spUnk.p;
        clone->Init(this->m_begin, this->m_end, keeper, AtlFlagNoCopy);
        clone->m_iter = this->m_iter;
        hr = clone->_InternalQueryInterface(*piid, reinterpret_cast<void**>(ppEnum));
        if (FAILED(hr)) delete clone;
        return hr;
    }
};

#if __has_include("atldispatch.h")
#include "atldispatch.h"
#endif
