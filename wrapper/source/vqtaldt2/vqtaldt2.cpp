// The module's entry points: the module object and its object map, the class objects, the
// unload answer and self-registration of the classes and the type library.
#include <atlbase.h>
#include <atlcom.h>
#include <windows.h>

#include "VQTALDT2.h"
#include "classregistration.h"
#include "dtaushelper_invalidvalue.h"
#include "vqtaldtausfile.h"
#include "vqtaldtausrecord.h"
#include "vqtaldtazv_v_record.h"
#include "vqtaldtazv_w_record.h"
#include "vqtaldtazvfile.h"

CComModule _Module;

// The classes the module serves, in registration order. A creatable class is one
// OBJECT_ENTRY(CLSID_x, Cx) line; a class reached only through its owner is one
// OBJECT_ENTRY_NON_CREATEABLE(Cx) line.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_TALDTAUSFile, CTALDTAUSFile)
    OBJECT_ENTRY(CLSID_TALDTAZVFile, CTALDTAZVFile)
    OBJECT_ENTRY_NON_CREATEABLE(CTALDTAUSRecord)
    OBJECT_ENTRY_NON_CREATEABLE(CTALDTAZVRecord)
    OBJECT_ENTRY_NON_CREATEABLE(CTALDTAZV_W_Records)
    OBJECT_ENTRY(CLSID_TALDTAZV_W_Record, CTALDTAZV_W_Record)
    OBJECT_ENTRY_NON_CREATEABLE(CTALDTAZV_V_Records)
    OBJECT_ENTRY(CLSID_TALDTAZV_V_Record, CTALDTAZV_V_Record)
END_OBJECT_MAP()

namespace {

// A class id of the product family that this module does not implement; registration names the
// module's type library under it.
constexpr char kProductFamilyTypeLibKey[] = "CLSID\\{3F0B8E52-91C4-4D27-B6A8-2E5D7C19F4A3}\\TypeLib";

// Writes the type library's id as the default value of the product family's TypeLib key.
// Registration goes on whatever this write gives.
void RegisterProductFamilyTypeLib() {
    std::string libraryId = CComModule::GuidText(LIBID_VQTALDT2);
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CLASSES_ROOT, kProductFamilyTypeLibKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                          nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(libraryId.c_str()),
                     static_cast<DWORD>(libraryId.size() + 1));
    ::RegCloseKey(key);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID /*lpReserved*/) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        _Module.Init(ObjectMap, hInstance, &LIBID_VQTALDT2);
        SetStringResourceModule(hInstance);
        ::DisableThreadLibraryCalls(hInstance);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        _Module.Term();
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return _Module.GetClassObject(rclsid, riid, ppv);
}

STDAPI DllRegisterServer() {
    RegisterProductFamilyTypeLib();
    return _Module.RegisterServer(TRUE);
}

// The product family's TypeLib value stays: other modules of the family may rely on it.
STDAPI DllUnregisterServer() { return _Module.UnregisterServer(TRUE); }
