// The module of the DOM component: its object map with the one class DOMDocument, the entry
// points over the template library's module object, and the class's registration under the
// ProgID "MSXML.DOMDocument".
#include <objbase.h>
#include <windows.h>

#include <new>
#include <string>

#include "domdocument.h"

namespace vqdom {

HRESULT CurrentExceptionResult() noexcept {
    try {
        throw;
    } catch (const CAtlException& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

namespace {

constexpr const char* kProgId = "MSXML.DOMDocument";
constexpr const char* kDescription = "XML DOM Document";

std::string ClassIdText() { return CComModule::GuidText(CLSID_DOMDocument); }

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

// The class key with its server path and threading model "Both", and the ProgID key; the
// class has one ProgID, without a version of its own.
HRESULT WINAPI DomDocument::UpdateRegistry(BOOL registering) {
    const std::string classKey = "CLSID\\" + ClassIdText();
    if (!registering) return DeleteKeyTree(classKey) && DeleteKeyTree(kProgId) ? S_OK : SELFREG_E_CLASS;
    // Linux paths may exceed MAX_PATH; a path that does not fit is refused rather than cut.
    const std::string path = _Module.ModulePath();
    if (path.empty()) return SELFREG_E_CLASS;
    const bool written =
        SetKeyValue(classKey, nullptr, kDescription) && SetKeyValue(classKey + "\\InprocServer32", nullptr, path) &&
        SetKeyValue(classKey + "\\InprocServer32", "ThreadingModel", "Both") &&
        SetKeyValue(classKey + "\\ProgID", nullptr, kProgId) && SetKeyValue(kProgId, nullptr, kDescription) &&
        SetKeyValue(std::string(kProgId) + "\\CLSID", nullptr, ClassIdText());
    return written ? S_OK : SELFREG_E_CLASS;
}

}  // namespace vqdom

CComModule _Module;

namespace {
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_DOMDocument, vqdom::DomDocument)
END_OBJECT_MAP()
}  // namespace

STDAPI_(BOOL) DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        _Module.Init(ObjectMap, instance);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        _Module.Term();
        vqdom::ReleaseLibxmlSettings();
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return _Module.GetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return _Module.RegisterServer(FALSE); }

STDAPI DllUnregisterServer() { return _Module.UnregisterServer(FALSE); }
