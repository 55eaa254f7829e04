// The module entry points of the DOM component: its class object, its unload answer and its
// registration under the ProgID "MSXML.DOMDocument".
#include <objbase.h>
#include <windows.h>

#include <new>
#include <string>

#include "domdocument.h"

namespace vqdom {

std::atomic<long>& ModuleLockCount() {
    static std::atomic<long> count{0};
    return count;
}

HRESULT CurrentExceptionResult() noexcept {
    try {
        throw;
    } catch (const DomFailure& failure) {
        return failure.Result();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

namespace {

HMODULE moduleHandle = nullptr;

constexpr const char* kProgId = "MSXML.DOMDocument";
constexpr const char* kDescription = "XML DOM Document";

// The class object; static, so it counts no lock of its own.
class DocumentFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        static constexpr const IID* ids[] = {&IID_IUnknown, &IID_IClassFactory};
        return QueryFromTable(ids, riid, this, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        try {
            FailIfNull(out);
            *out = nullptr;
            if (outer != nullptr) return CLASS_E_NOAGGREGATION;
            ComRef<IXMLDOMDocument> document = ComRef<IXMLDOMDocument>::Adopt(new DomDocument());
            return document->QueryInterface(riid, out);
        }
        VQDOM_CATCH
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) {
            ++ModuleLockCount();
        } else {
            --ModuleLockCount();
        }
        return S_OK;
    }
};

DocumentFactory documentFactory;

std::string ClassIdText() {
    OLECHAR wide[40] = {};
    StringFromGUID2(CLSID_DOMDocument, wide, 40);
    std::string text;
    for (const OLECHAR* c = wide; *c != 0; ++c) text += static_cast<char>(*c);
    return text;
}

bool SetKeyValue(const std::string& key, const char* name, const std::string& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LSTATUS status = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

bool DeleteKeyTree(const std::string& key) {
    const LSTATUS status = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace
}  // namespace vqdom

using namespace vqdom;

STDAPI_(BOOL) DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        moduleHandle = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        ReleaseLibxmlSettings();
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_DOMDocument)) return CLASS_E_CLASSNOTAVAILABLE;
    return documentFactory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

// Writes the class key with its server path and threading model "Both", and the ProgID key.
STDAPI DllRegisterServer() {
    // Linux paths may exceed MAX_PATH; a path that does not fit is refused rather than cut.
    char path[4096] = {};
    const DWORD length = GetModuleFileNameA(moduleHandle, path, sizeof(path));
    if (moduleHandle == nullptr || length == 0 || length >= sizeof(path)) return SELFREG_E_CLASS;
    const std::string classKey = "CLSID\\" + ClassIdText();
    const bool written = SetKeyValue(classKey, nullptr, kDescription) &&
                         SetKeyValue(classKey + "\\InprocServer32", nullptr, path) &&
                         SetKeyValue(classKey + "\\InprocServer32", "ThreadingModel", "Both") &&
                         SetKeyValue(classKey + "\\ProgID", nullptr, kProgId) &&
                         SetKeyValue(kProgId, nullptr, kDescription) &&
                         SetKeyValue(std::string(kProgId) + "\\CLSID", nullptr, ClassIdText());
    return written ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer() {
    const bool removed = DeleteKeyTree("CLSID\\" + ClassIdText()) && DeleteKeyTree(kProgId);
    return removed ? S_OK : SELFREG_E_CLASS;
}
