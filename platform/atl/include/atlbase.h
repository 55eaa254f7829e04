// The base of the COM template library: threading models and critical sections, the smart
// interface pointers CComPtr and CComQIPtr, the BSTR owner CComBSTR, the interface-map and
// object-map entry types, and the module object CComModule with class-object caching, the lock
// count and self-registration of classes and the type library.
//
// Every binary that uses the library defines the one module object `CComModule _Module;`.
#pragma once

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <atomic>
#include <type_traits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

// ---- critical sections and threading models ---------------------------------------------------

// A lock for objects shared between threads.
class CComCriticalSection {
public:
    HRESULT Init() { return S_OK; }
    HRESULT Term() { return S_OK; }
    HRESULT Lock() {
        m_mutex.lock();
        return S_OK;
    }
    HRESULT Unlock() {
        m_mutex.unlock();
        return S_OK;
    }

private:
    std::recursive_mutex m_mutex;
};
typedef CComCriticalSection CComAutoCriticalSection;

// The lock of the single-threaded model: objects of one apartment need none.
class CComFakeCriticalSection {
public:
    HRESULT Init() { return S_OK; }
    HRESULT Term() { return S_OK; }
    HRESULT Lock() { return S_OK; }
    HRESULT Unlock() { return S_OK; }
};

// Holds a critical section locked for one scope.
template <class CritSec>
class CComCritSecLock {
public:
    explicit CComCritSecLock(CritSec& cs) : m_cs(cs) { m_cs.Lock(); }
    ~CComCritSecLock() { m_cs.Unlock(); }
    CComCritSecLock(const CComCritSecLock&) = delete;
    CComCritSecLock& operator=(const CComCritSecLock&) = delete;

private:
    CritSec& m_cs;
};

// Reference counting for objects that live in one single-threaded apartment: a plain counter.
class CComSingleThreadModel {
public:
    static ULONG Increment(LONG* p) { return static_cast<ULONG>(++*p); }
    static ULONG Decrement(LONG* p) { return static_cast<ULONG>(--*p); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComFakeCriticalSection CriticalSection;
    typedef CComSingleThreadModel ThreadModelNoCS;
};

// Atomic reference counts without a lock: for objects reached from several threads whose state
// needs none (or guards it itself).
class CComMultiThreadModelNoCS {
public:
    static ULONG Increment(LONG* p) { return static_cast<ULONG>(std::atomic_ref<LONG>(*p).fetch_add(1) + 1); }
    static ULONG Decrement(LONG* p) { return static_cast<ULONG>(std::atomic_ref<LONG>(*p).fetch_sub(1) - 1); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComFakeCriticalSection CriticalSection;
    typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

// Reference counting for objects reached from several threads: atomic counts, real locks.
class CComMultiThreadModel {
public:
    static ULONG Increment(LONG* p) { return CComMultiThreadModelNoCS::Increment(p); }
    static ULONG Decrement(LONG* p) { return CComMultiThreadModelNoCS::Decrement(p); }
    typedef CComAutoCriticalSection AutoCriticalSection;
    typedef CComCriticalSection CriticalSection;
    typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

// Class factories and the module are reached from any thread.
typedef CComMultiThreadModel CComGlobalsThreadModel;
typedef CComSingleThreadModel CComObjectThreadModel;

// ---- smart interface pointers -----------------------------------------------------------------

// Owns one counted reference to an interface; NULL when empty.
template <class T>
class CComPtr {
public:
    CComPtr() noexcept : p(nullptr) {}
    CComPtr(T* lp) noexcept : p(lp) {
        if (p) p->AddRef();
    }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    ~CComPtr() {
        if (p) p->Release();
    }
    CComPtr& operator=(T* lp) noexcept {
        if (lp) lp->AddRef();
        T* old = std::exchange(p, lp);
        if (old) old->Release();
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept {
        if (this != std::addressof(other)) {
            T* old = std::exchange(p, std::exchange(other.p, nullptr));
            if (old) old->Release();
        }
        return *this;
    }

    operator T*() const noexcept { return p; }
    T* operator->() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    // Address for an out-parameter; the pointer must be empty.
    T** operator&() noexcept { return &p; }
    bool operator!() const noexcept { return p == nullptr; }

    void Release() noexcept {
        if (T* old = std::exchange(p, nullptr)) old->Release();
    }
    void Attach(T* lp) noexcept {
        if (p) p->Release();
        p = lp;
    }
    T* Detach() noexcept { return std::exchange(p, nullptr); }
    // Hands out one new reference (E_POINTER for a NULL target).
    HRESULT CopyTo(T** ppT) const noexcept {
        if (!ppT) return E_POINTER;
        *ppT = p;
        if (p) p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp) const noexcept {
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }
    // Creates an object of the class and keeps the interface T of it.
    HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) noexcept {
        return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void**>(&p));
    }
    // The same object identity (both IUnknowns equal).
    bool IsEqualObject(IUnknown* pOther) const noexcept {
        if (!p && !pOther) return true;
        if (!p || !pOther) return false;
        CComPtr<IUnknown> a, b;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
        pOther->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
        return a.p == b.p;
    }

    T* p;
};

// A CComPtr that queries its interface when given a pointer of another type.
template <class T, const IID* piid = &__uuidof(T)>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(T* lp) noexcept : CComPtr<T>(lp) {}
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
    // The formatter of this tree lays out requires clauses badly; these stay as written.
    // clang-format off
    CComQIPtr(IUnknown* lp) noexcept
        requires(!std::is_same_v<T, IUnknown>)
    {
        Query(lp);
    }
    template <class Q>
        requires(!std::is_same_v<Q, T> && !std::is_same_v<Q, IUnknown>)
    CComQIPtr(Q* lp) noexcept {
        Query(lp);
    }
    CComQIPtr& operator=(T* lp) noexcept {
        CComPtr<T>::operator=(lp);
        return *this;
    }
    CComQIPtr& operator=(const CComQIPtr& other) noexcept {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    CComQIPtr& operator=(IUnknown* lp) noexcept
        requires(!std::is_same_v<T, IUnknown>)
    {
        CComPtr<T> queried;
        if (lp) lp->QueryInterface(*piid, reinterpret_cast<void**>(&queried.p));
        CComPtr<T>::operator=(std::move(queried));
        return *this;
    }
    // clang-format on

private:
    template <class Q>
    void Query(Q* lp) noexcept {
        if (lp) lp->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
    }
};

// ---- CComBSTR ---------------------------------------------------------------------------------

// Owns one BSTR; NULL stands for the empty text.
class CComBSTR {
public:
    CComBSTR() noexcept : m_str(nullptr) {}
    explicit CComBSTR(int nSize) : m_str(::SysAllocStringLen(nullptr, static_cast<UINT>(nSize))) {}
    CComBSTR(int nSize, LPCOLESTR sz) : m_str(::SysAllocStringLen(sz, static_cast<UINT>(nSize))) {}
    CComBSTR(LPCOLESTR psz) : m_str(psz ? ::SysAllocString(psz) : nullptr) {}
    // 8-bit text is widened with the ANSI code page.
    CComBSTR(LPCSTR psz) : m_str(nullptr) { AssignAnsi(psz); }
    CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {}
    CComBSTR(CComBSTR&& src) noexcept : m_str(std::exchange(src.m_str, nullptr)) {}
    ~CComBSTR() { ::SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& src) {
        if (this != std::addressof(src)) Attach(src.Copy());
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& src) noexcept {
        if (this != std::addressof(src)) Attach(std::exchange(src.m_str, nullptr));
        return *this;
    }
    CComBSTR& operator=(LPCOLESTR psz) {
        Attach(psz ? ::SysAllocString(psz) : nullptr);
        return *this;
    }

    operator BSTR() const noexcept { return m_str; }
    // Address for an out-parameter; the BSTR must be empty.
    BSTR* operator&() noexcept { return &m_str; }
    bool operator!() const noexcept { return m_str == nullptr; }
    unsigned int Length() const noexcept { return ::SysStringLen(m_str); }
    // Equal texts (NULL equals the empty text).
    bool operator==(const CComBSTR& other) const noexcept {
        return Length() == other.Length() &&
               std::memcmp(m_str ? m_str : u"", other.m_str ? other.m_str : u"", Length() * sizeof(OLECHAR)) == 0;
    }
    bool operator==(LPCOLESTR other) const noexcept {
        const OLECHAR* text = other ? other : u"";
        return std::char_traits<OLECHAR>::length(text) == Length() &&
               std::memcmp(m_str ? m_str : u"", text, Length() * sizeof(OLECHAR)) == 0;
    }

    BSTR Copy() const { return m_str ? ::SysAllocStringLen(m_str, ::SysStringLen(m_str)) : nullptr; }
    HRESULT CopyTo(BSTR* pbstr) const {
        if (!pbstr) return E_POINTER;
        *pbstr = Copy();
        return (*pbstr || !m_str) ? S_OK : E_OUTOFMEMORY;
    }
    void Attach(BSTR src) noexcept {
        if (m_str != src) ::SysFreeString(m_str);
        m_str = src;
    }
    BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
    void Empty() noexcept { Attach(nullptr); }

    HRESULT Append(LPCOLESTR lpsz, int nLen) {
        if (!lpsz || nLen <= 0) return S_OK;
        UINT old = Length();
        BSTR joined = ::SysAllocStringLen(nullptr, old + static_cast<UINT>(nLen));
        if (!joined) return E_OUTOFMEMORY;
        if (old) std::memcpy(joined, m_str, old * sizeof(OLECHAR));
        std::memcpy(joined + old, lpsz, static_cast<size_t>(nLen) * sizeof(OLECHAR));
        Attach(joined);
        return S_OK;
    }
    HRESULT Append(LPCOLESTR lpsz) {
        return lpsz ? Append(lpsz, static_cast<int>(std::char_traits<OLECHAR>::length(lpsz))) : S_OK;
    }
    HRESULT Append(const CComBSTR& other) { return Append(other.m_str, static_cast<int>(other.Length())); }
    CComBSTR& operator+=(LPCOLESTR lpsz) {
        Append(lpsz);
        return *this;
    }

    // Loads string resource nID of the module as 8-bit text and widens it; false when missing.
    bool LoadString(HINSTANCE hInst, UINT nID) {
        char buffer[1024];
        int length = ::LoadStringA(hInst, nID, buffer, sizeof buffer);
        if (length <= 0) {
            Empty();
            return false;
        }
        AssignAnsi(buffer);
        return m_str != nullptr;
    }

    BSTR m_str;

private:
    void AssignAnsi(LPCSTR psz) {
        Empty();
        if (!psz) return;
        int wide = ::MultiByteToWideChar(CP_ACP, 0, psz, -1, nullptr, 0);
        if (wide <= 0) return;
        m_str = ::SysAllocStringLen(nullptr, static_cast<UINT>(wide - 1));
        if (m_str) ::MultiByteToWideChar(CP_ACP, 0, psz, -1, m_str, wide);
    }
};

// ---- interface maps ---------------------------------------------------------------------------

// Gives the interface pointer of one map entry for an object of the class that declares the map.
typedef IUnknown* (*_ATL_INTMAP_CAST)(void* pThis);

// One row of a static interface map: the interface id and how to reach it from the object.
struct _ATL_INTMAP_ENTRY {
    const IID* piid;
    _ATL_INTMAP_CAST pfnCast;
};

// Reaches interface I of an object of class X (the class of the map) by ordinary conversions, so
// that the compiler computes every adjustment.
template <class I, class X>
IUnknown* AtlInterfaceCast(void* pThis) {
    return static_cast<I*>(static_cast<X*>(pThis));
}
// Reaches I through an intermediate base I2 of X (an interface that several bases carry).
template <class I, class I2, class X>
IUnknown* AtlInterfaceCast2(void* pThis) {
    return static_cast<I*>(static_cast<I2*>(static_cast<X*>(pThis)));
}

// The interface-map lookup: IUnknown is answered by the first entry; an interface found is handed
// out with one AddRef through it; anything else is E_NOINTERFACE with a NULL out-pointer.
inline HRESULT AtlInternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid, void** ppvObject) {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
        IUnknown* unknown = pEntries[0].pfnCast(pThis);
        unknown->AddRef();
        *ppvObject = unknown;
        return S_OK;
    }
    for (const _ATL_INTMAP_ENTRY* entry = pEntries; entry->piid; ++entry) {
        if (IsEqualIID(iid, *entry->piid)) {
            IUnknown* found = entry->pfnCast(pThis);
            found->AddRef();
            *ppvObject = found;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

// ---- object maps ------------------------------------------------------------------------------

// Makes an object (a class factory, or an instance with an optional outer object in pv).
typedef HRESULT (*_ATL_CREATORFUNC)(void* pv, REFIID riid, void** ppv);
typedef HRESULT (*_ATL_UPDATEREGISTRYFUNC)(BOOL bRegister);

// One row of the module's object map. A creatable class carries its class id and two creators; a
// class that is only registered carries CLSID_NULL and none, so the class-object lookup never
// finds it. The map ends with a row whose class-id pointer is NULL.
struct _ATL_OBJMAP_ENTRY {
    const CLSID* pclsid;
    _ATL_UPDATEREGISTRYFUNC pfnUpdateRegistry;
    _ATL_CREATORFUNC pfnGetClassObject;
    _ATL_CREATORFUNC pfnCreateInstance;
    IUnknown* pCF;  // the cached class factory, made on the first request
};

// Threading-model flags of UpdateRegistryClass.
enum { THREADFLAGS_APARTMENT = 0x1, THREADFLAGS_BOTH = 0x2 };

// ---- the module object ------------------------------------------------------------------------

// The module: its object map, instance handle and type library id, the lock count, the cached
// class factories and self-registration.
class CComModule {
public:
    // Takes the object map, the module instance (for resources and the module path) and the
    // type library's id.
    HRESULT Init(_ATL_OBJMAP_ENTRY* p, HINSTANCE h, const GUID* plibid = nullptr) {
        m_pObjMap = p;
        m_hInst = m_hInstResource = h;
        m_plibid = plibid;
        return S_OK;
    }
    // Releases the cached class factories.
    void Term() {
        if (!m_pObjMap) return;
        for (_ATL_OBJMAP_ENTRY* entry = m_pObjMap; entry->pclsid; ++entry) {
            if (IUnknown* factory = std::exchange(entry->pCF, nullptr)) factory->Release();
        }
        m_pObjMap = nullptr;
    }

    LONG Lock() { return m_nLockCnt.fetch_add(1) + 1; }
    LONG Unlock() { return m_nLockCnt.fetch_sub(1) - 1; }
    LONG GetLockCount() const { return m_nLockCnt.load(); }

    HINSTANCE GetModuleInstance() const { return m_hInst; }
    HINSTANCE GetResourceInstance() const { return m_hInstResource; }
    HINSTANCE GetTypeLibInstance() const { return m_hInst; }

    // The class factory of a creatable class, made once under the object-map lock and kept;
    // CLASS_E_CLASSNOTAVAILABLE for any other class id.
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!m_pObjMap) return CLASS_E_CLASSNOTAVAILABLE;
        for (_ATL_OBJMAP_ENTRY* entry = m_pObjMap; entry->pclsid; ++entry) {
            if (!entry->pfnGetClassObject || !IsEqualCLSID(rclsid, *entry->pclsid)) continue;
            {
                std::lock_guard<std::mutex> guard(m_csObjMap);
                if (!entry->pCF) {
                    HRESULT hr = entry->pfnGetClassObject(reinterpret_cast<void*>(entry->pfnCreateInstance),
                                                          IID_IUnknown, reinterpret_cast<void**>(&entry->pCF));
                    if (FAILED(hr)) return hr;
                }
            }
            return entry->pCF->QueryInterface(riid, ppv);
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    }

    // Registers every class of the map in map order, stopping at the first failure, then, when
    // asked, the type library of the module.
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE) {
        if (!m_pObjMap) return E_UNEXPECTED;
        for (_ATL_OBJMAP_ENTRY* entry = m_pObjMap; entry->pclsid; ++entry) {
            HRESULT hr = entry->pfnUpdateRegistry(TRUE);
            if (FAILED(hr)) return hr;
        }
        return bRegTypeLib ? RegisterTypeLib() : S_OK;
    }
    // Removes every class's keys and, when asked, the type library's registration; all are
    // attempted, the first failure is returned.
    HRESULT UnregisterServer(BOOL bUnRegTypeLib = FALSE) {
        if (!m_pObjMap) return E_UNEXPECTED;
        HRESULT result = S_OK;
        for (_ATL_OBJMAP_ENTRY* entry = m_pObjMap; entry->pclsid; ++entry) {
            HRESULT hr = entry->pfnUpdateRegistry(FALSE);
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
        if (bUnRegTypeLib) {
            HRESULT hr = UnRegisterTypeLib();
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
        return result;
    }

    // Registers the type library carried as the module's type-library resource.
    HRESULT RegisterTypeLib() {
        std::string path = ModulePath();
        if (path.empty()) return HRESULT_FROM_WIN32(::GetLastError());
        CComBSTR widePath = WidenFileName(path.c_str());
        if (!widePath) return E_OUTOFMEMORY;
        ITypeLib* typeLib = nullptr;
        HRESULT hr = ::LoadTypeLib(widePath, &typeLib);
        if (FAILED(hr)) return hr;
        hr = ::RegisterTypeLib(typeLib, widePath, nullptr);
        reinterpret_cast<IUnknown*>(typeLib)->Release();
        return hr;
    }
    // Removes the registration of the module's type library (the id given to Init, version
    // m_wTypeLibMajor.m_wTypeLibMinor).
    HRESULT UnRegisterTypeLib() {
        if (!m_plibid) return S_OK;
        return ::UnRegisterTypeLib(*m_plibid, m_wTypeLibMajor, m_wTypeLibMinor, LOCALE_NEUTRAL, SYS_WIN32);
    }

    // Registers (bRegister) or removes the keys of one class under HKEY_CLASSES_ROOT: the ProgID
    // and the version-independent ProgID with the description and class id (the latter also with
    // CurVer), and the class id's key with ProgID, VersionIndependentProgID and InprocServer32
    // (module path, ThreadingModel). The description is string resource nDescID of the module.
    HRESULT UpdateRegistryClass(const CLSID& clsid, LPCSTR lpszProgID, LPCSTR lpszVerIndProgID, UINT nDescID,
                                DWORD dwFlags, BOOL bRegister) {
        if (bRegister) return RegisterClassHelper(clsid, lpszProgID, lpszVerIndProgID, nDescID, dwFlags);
        return UnregisterClassHelper(clsid, lpszProgID, lpszVerIndProgID);
    }

    // The module file's full path, 8-bit; empty when it cannot be had.
    std::string ModulePath() const {
        // Linux paths may be longer than MAX_PATH; the buffer allows the platform's maximum.
        char buffer[4096];
        DWORD length = ::GetModuleFileNameA(m_hInst, buffer, sizeof buffer);
        if (length == 0 || length >= sizeof buffer) return std::string();
        return std::string(buffer, length);
    }

    // The class id in braces, 38 characters, as 8-bit text.
    static std::string GuidText(REFGUID guid) {
        OLECHAR wide[64];
        int length = ::StringFromGUID2(guid, wide, 64);
        std::string text;
        for (int i = 0; i + 1 < length; ++i) text.push_back(static_cast<char>(wide[i]));
        return text;
    }

    _ATL_OBJMAP_ENTRY* m_pObjMap = nullptr;
    HINSTANCE m_hInst = nullptr;
    HINSTANCE m_hInstResource = nullptr;
    const GUID* m_plibid = nullptr;
    WORD m_wTypeLibMajor = 1;
    WORD m_wTypeLibMinor = 0;

private:
    // The module path crosses the 8-bit file API as UTF-8 on this platform, so it widens as UTF-8.
    static CComBSTR WidenFileName(LPCSTR path) {
        CComBSTR wide;
        int length = ::MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
        if (length <= 0) return wide;
        wide.Attach(::SysAllocStringLen(nullptr, static_cast<UINT>(length - 1)));
        if (wide.m_str) ::MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.m_str, length);
        return wide;
    }

    // Creates HKCR\key (and its parents) and sets its default value or the named value.
    static LSTATUS SetKeyValue(const std::string& key, LPCSTR valueName, const std::string& value) {
        HKEY handle = nullptr;
        LSTATUS status = ::RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_WRITE, nullptr, &handle, nullptr);
        if (status != ERROR_SUCCESS) return status;
        status = ::RegSetValueExA(handle, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1));
        ::RegCloseKey(handle);
        return status;
    }

    HRESULT RegisterClassHelper(const CLSID& clsid, LPCSTR lpszProgID, LPCSTR lpszVerIndProgID, UINT nDescID,
                                DWORD dwFlags) {
        char description[1024];
        int length = ::LoadStringA(m_hInstResource, nDescID, description, sizeof description);
        if (length <= 0) description[0] = '\0';
        std::string path = ModulePath();
        if (path.empty()) return HRESULT_FROM_WIN32(::GetLastError());
        const std::string classId = GuidText(clsid);
        const std::string classKey = "CLSID\\" + classId;
        const char* threading = (dwFlags & THREADFLAGS_BOTH) ? "Both" : "Apartment";

        struct Write {
            std::string key;
            LPCSTR valueName;
            std::string value;
        };
        if (!lpszProgID || !*lpszProgID || !lpszVerIndProgID || !*lpszVerIndProgID) return E_INVALIDARG;
        const std::string progId = lpszProgID;
        const std::string verIndProgId = lpszVerIndProgID;
        const Write writes[] = {
            {progId, nullptr, description},
            {progId + "\\CLSID", nullptr, classId},
            {verIndProgId, nullptr, description},
            {verIndProgId + "\\CLSID", nullptr, classId},
            {verIndProgId + "\\CurVer", nullptr, progId},
            {classKey, nullptr, description},
            {classKey + "\\ProgID", nullptr, progId},
            {classKey + "\\VersionIndependentProgID", nullptr, verIndProgId},
            {classKey + "\\InprocServer32", nullptr, path},
            {classKey + "\\InprocServer32", "ThreadingModel", threading},
        };
        for (const Write& write : writes) {
            LSTATUS status = SetKeyValue(write.key, write.valueName, write.value);
            if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<ULONG>(status));
        }
        return S_OK;
    }

    static HRESULT UnregisterClassHelper(const CLSID& clsid, LPCSTR lpszProgID, LPCSTR lpszVerIndProgID) {
        const std::string keys[] = {
            lpszProgID ? lpszProgID : "",
            lpszVerIndProgID ? lpszVerIndProgID : "",
            "CLSID\\" + GuidText(clsid),
        };
        HRESULT result = S_OK;
        for (const std::string& key : keys) {
            if (key.empty()) continue;
            LSTATUS status = ::RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
            // A key that is already gone is what unregistration wants.
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && SUCCEEDED(result))
                result = HRESULT_FROM_WIN32(static_cast<ULONG>(status));
        }
        return result;
    }

    std::atomic<LONG> m_nLockCnt{0};
    std::mutex m_csObjMap;
};

// The module object of the binary.
extern CComModule _Module;
