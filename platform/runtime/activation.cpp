// Class activation: COM initialisation per thread, and the creation of in-process objects by class
// id through the registry (HKCR\CLSID\{...}\InprocServer32), each module loaded once per process
// and kept until CoFreeUnusedLibraries finds it unused. ProgID look-ups read the same keys.
#include <objbase.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "registry_hive.h"

namespace {

// COM initialisation of the calling thread: how often, and in which concurrency model.
thread_local int tInitCount = 0;
thread_local DWORD tInitModel = 0;

using DllGetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using DllCanUnloadNowFunction = HRESULT (*)();

// A module that activation has loaded, with its class-object entry point (nullptr when it has
// none).
struct Server {
    HMODULE module = nullptr;
    DllGetClassObjectFunction getClassObject = nullptr;
};

struct ClsidLess {
    bool operator()(const CLSID& a, const CLSID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

// The entry point of each class activated from one tree of one hive: valid while the registry
// hands out that same tree (it does so while the hive file is unchanged), and while the modules
// stay loaded.
struct ClassCache {
    std::string hivePath;
    std::shared_ptr<const vqrt::registry::HiveKey> tree;
    std::map<CLSID, DllGetClassObjectFunction, ClsidLess> entries;
};

// The modules that activation has loaded, by the path the registry names, and the class cache;
// one lock for both, as unloading a module empties the cache.
std::mutex gServersMutex;
std::map<std::string, Server> gServers;
ClassCache gClasses;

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
// rather than the older CO_E_DLLNOTFOUND. Called with gServersMutex held.
HRESULT ServerModule(const std::string& path, Server& server) {
    if (auto it = gServers.find(path); it != gServers.end()) {
        server = it->second;
        return S_OK;
    }
    server.module = LoadLibraryA(path.c_str());
    if (!server.module) return HRESULT_FROM_WIN32(GetLastError());
    server.getClassObject = reinterpret_cast<DllGetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(server.module, "DllGetClassObject")));
    gServers.emplace(path, server);
    return S_OK;
}

// The class-object entry point of a class: from the cache while the hive is unchanged, else
// through the registry and the module.
HRESULT ClassEntry(REFCLSID clsid, DllGetClassObjectFunction& getClassObject) {
    const std::string hivePath = vqrt::registry::CurrentHivePath();
    std::shared_ptr<const vqrt::registry::HiveKey> tree;
    if (vqrt::registry::ReadHive(hivePath, tree) != ERROR_SUCCESS) tree.reset();
    {
        std::lock_guard lock(gServersMutex);
        if (tree && gClasses.tree == tree && gClasses.hivePath == hivePath) {
            if (auto it = gClasses.entries.find(clsid); it != gClasses.entries.end()) {
                getClassObject = it->second;
                return S_OK;
            }
        }
    }
    std::string path;
    if (!ReadText(HKEY_CLASSES_ROOT, "CLSID\\" + KeyNameOf(clsid) + "\\InprocServer32", nullptr, path) ||
        path.empty()) {
        return REGDB_E_CLASSNOTREG;
    }
    std::lock_guard lock(gServersMutex);
    Server server;
    HRESULT hr = ServerModule(path, server);
    if (FAILED(hr)) return hr;
    // A module without the entry point: CO_E_ERRORINDLL, Windows's code for a server DLL that
    // does not work as one.
    if (!server.getClassObject) return CO_E_ERRORINDLL;
    getClassObject = server.getClassObject;
    // The path was read from this tree or a newer one: a newer one is not the tree the next call
    // finds, so that call reads the registry again.
    if (tree) {
        if (gClasses.tree != tree || gClasses.hivePath != hivePath) gClasses = ClassCache{hivePath, tree, {}};
        gClasses.entries[clsid] = getClassObject;
    }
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
    DllGetClassObjectFunction getClassObject = nullptr;
    HRESULT hr = ClassEntry(rclsid, getClassObject);
    if (FAILED(hr)) return hr;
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
            reinterpret_cast<void*>(GetProcAddress(it->second.module, "DllCanUnloadNow")));
        if (canUnloadNow && canUnloadNow() == S_OK) {
            // The cache may hold the module's entry point.
            gClasses = ClassCache{};
            FreeLibrary(it->second.module);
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
