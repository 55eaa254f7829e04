// Class activation: COM initialisation per thread, and the creation of in-process objects by class
// id through the registry (HKCR\CLSID\{...}\InprocServer32), each module loaded once per process
// and kept until CoFreeUnusedLibraries finds it unused. ProgID look-ups read the same keys.
#include <objbase.h>
#include <windows.h>

#include <map>
#include <mutex>
#include <string>

namespace {

// COM initialisation of the calling thread: how often, and in which concurrency model.
thread_local int tInitCount = 0;
thread_local DWORD tInitModel = 0;

using DllGetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using DllCanUnloadNowFunction = HRESULT (*)();

// The modules that activation has loaded, by the path the registry names.
std::mutex gServersMutex;
std::map<std::string, HMODULE> gServers;

std::string KeyNameOf(REFCLSID clsid) {
    OLECHAR wide[39];
    StringFromGUID2(clsid, wide, 39);
    std::string name;
    for (OLECHAR c : wide) {
        if (!c) break;
        name += static_cast<char>(c);
    }
    return name;
}

// The text of a key's value (REG_SZ or REG_EXPAND_SZ), or false when it is missing.
bool ReadText(HKEY root, const std::string& subKey, LPCSTR valueName, std::string& text) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 0;
    bool ok = RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
              (type == REG_SZ || type == REG_EXPAND_SZ);
    if (ok) {
        text.assign(size, '\0');
        ok = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
             ERROR_SUCCESS;
        text.resize(std::min<size_t>(size, text.size()));
        if (auto end = text.find('\0'); end != std::string::npos) text.resize(end);
    }
    RegCloseKey(key);
    return ok;
}

// The loaded module of a server path; loads it (and runs its DllMain attach) on first use.
// A module that cannot be loaded gives HRESULT_FROM_WIN32 of the loader's error
// (ERROR_MOD_NOT_FOUND, 0x8007007E, for a missing file), which is what current Windows returns
// rather than the older CO_E_DLLNOTFOUND.
HRESULT ServerModule(const std::string& path, HMODULE& module) {
    std::lock_guard lock(gServersMutex);
    if (auto it = gServers.find(path); it != gServers.end()) {
        module = it->second;
        return S_OK;
    }
    module = LoadLibraryA(path.c_str());
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    gServers.emplace(path, module);
    return S_OK;
}

}  // namespace

STDAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

STDAPI CoInitializeEx(LPVOID, DWORD dwCoInit) {
    if (tInitCount > 0 && tInitModel != dwCoInit) return RPC_E_CHANGED_MODE;
    tInitModel = dwCoInit;
    return ++tInitCount == 1 ? S_OK : S_FALSE;
}

STDAPI_(void) CoUninitialize() {
    if (tInitCount > 0) --tInitCount;
}

STDAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (tInitCount == 0) return CO_E_NOTINITIALIZED;
    // Only in-process servers exist here; a request for other contexts finds no server.
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    std::string path;
    if (!ReadText(HKEY_CLASSES_ROOT, "CLSID\\" + KeyNameOf(rclsid) + "\\InprocServer32", nullptr, path) ||
        path.empty()) {
        return REGDB_E_CLASSNOTREG;
    }
    HMODULE module = nullptr;
    HRESULT hr = ServerModule(path, module);
    if (FAILED(hr)) return hr;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    // A module without the entry point: CO_E_ERRORINDLL, Windows's code for a server DLL that
    // does not work as one.
    if (!getClassObject) return CO_E_ERRORINDLL;
    return getClassObject(rclsid, riid, ppv);
}

STDAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    return hr;
}

STDAPI CoFreeUnusedLibraries() {
    std::lock_guard lock(gServersMutex);
    for (auto it = gServers.begin(); it != gServers.end();) {
        auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(
            reinterpret_cast<void*>(GetProcAddress(it->second, "DllCanUnloadNow")));
        if (canUnloadNow && canUnloadNow() == S_OK) {
            FreeLibrary(it->second);
            it = gServers.erase(it);
        } else {
            ++it;
        }
    }
    return S_OK;
}

STDAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    // ProgIDs are ASCII names; anything else cannot name a registered class.
    std::string progId;
    for (const OLECHAR* c = lpszProgID; *c; ++c) {
        if (*c >= 0x80 || *c == '\\') return CO_E_CLASSSTRING;
        progId += static_cast<char>(*c);
    }
    std::string text;
    if (progId.empty() || !ReadText(HKEY_CLASSES_ROOT, progId + "\\CLSID", nullptr, text)) return CO_E_CLASSSTRING;
    std::u16string wide(text.begin(), text.end());
    return SUCCEEDED(CLSIDFromString(wide.c_str(), lpclsid)) ? S_OK : CO_E_CLASSSTRING;
}

STDAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
    if (!lplpszProgID) return E_INVALIDARG;
    *lplpszProgID = nullptr;
    std::string progId;
    if (!ReadText(HKEY_CLASSES_ROOT, "CLSID\\" + KeyNameOf(clsid) + "\\ProgID", nullptr, progId) || progId.empty()) {
        return REGDB_E_CLASSNOTREG;
    }
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((progId.size() + 1) * sizeof(OLECHAR)));
    if (!out) return E_OUTOFMEMORY;
    for (size_t i = 0; i <= progId.size(); ++i) out[i] = static_cast<unsigned char>(progId[i]);
    *lplpszProgID = out;
    return S_OK;
}
