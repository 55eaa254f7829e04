// Registration of type libraries: RegisterTypeLib writes HKCR\TypeLib\{libid}\<version> (help
// string, \<lcid>\win32 path, FLAGS, HELPDIR) and HKCR\Interface\{iid} for every interface that
// Automation can marshal; UnRegisterTypeLib removes them; LoadRegTypeLib loads by library id.
// The registry is always the machine-wide HKEY_CLASSES_ROOT, as on Windows.
#include "typelibdata.h"

#include <windows.h>

#include <cstdio>

namespace vqrt {
namespace {

// The universal marshaler of Automation, which serves every dual and oleautomation interface.
const char kAutomationProxyStub[] = "{00020424-0000-0000-C000-000000000046}";

// Owns one registry key handle and closes it at the end of its scope. Create and Open overwrite
// key_ without closing an earlier handle, so use a new object for each key.
class RegKey {
public:
    RegKey() = default;
    ~RegKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    // Creates missing parent keys as well and opens an existing key unchanged. The handle can
    // write but not read, so Get needs a key from Open.
    bool Create(const std::string& path) {
        return RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                               &key_, nullptr) == ERROR_SUCCESS;
    }
    bool Open(const std::string& path) {
        return RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key_) == ERROR_SUCCESS;
    }
    // A null name sets the key's default value. The size includes the terminator, as REG_SZ
    // requires: "1.0" is stored as 4 bytes.
    bool Set(const char* name, const std::string& value) {
        return RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    }
    bool Get(const char* name, std::string* value) {
        char buffer[2048];
        // One byte is held back because a registry string may be stored without its terminator,
        // which is added below. Data over 2047 bytes makes the query fail, and Get returns false.
        DWORD size = sizeof(buffer) - 1;
        DWORD type = 0;
        if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ)) {
            return false;
        }
        buffer[size] = '\0';
        value->assign(buffer);
        return true;
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

bool WriteKey(const std::string& path, const std::string& value) {
    RegKey key;
    return key.Create(path) && key.Set(nullptr, value);
}

// Both numbers are hexadecimal, as Windows writes them: version 10.2 becomes "a.2". Registration
// and lookup must share this function, or they would name different keys.
std::string VersionText(WORD major, WORD minor) {
    char text[16];
    std::snprintf(text, sizeof(text), "%x.%x", major, minor);
    return text;
}

// Hexadecimal without prefix or padding: 1033 gives "409", and the neutral language gives "0".
std::string LcidText(LCID lcid) {
    char text[16];
    std::snprintf(text, sizeof(text), "%x", lcid);
    return text;
}

// For C:\libs\a.tlb this gives C:\libs; a bare file name gives an empty string.
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The interfaces that get an Interface key: dual, oleautomation or dispatch interfaces.
bool IsMarshalledByAutomation(const TYPEATTR& attr) {
    // A TKIND_INTERFACE with neither flag gets no key. Registration and removal both go through
    // this test, so they agree on which interfaces are concerned.
    return attr.typekind == TKIND_DISPATCH ||
           (attr.typekind == TKIND_INTERFACE && (attr.wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)));
}

// The registered file of a library version: \<lcid>\win32 or, failing that, \0\win32.
bool RegisteredPath(REFGUID libid, WORD major, WORD minor, LCID lcid, std::string* path) {
    std::string base = "TypeLib\\" + GuidText(libid) + "\\" + VersionText(major, minor) + "\\";
    // For 0x409 this tries 409\win32 and then 0\win32. With lcid 0 the same key is merely tried
    // twice.
    for (LCID candidate : {lcid, LCID(0)}) {
        RegKey key;
        if (key.Open(base + LcidText(candidate) + "\\win32") && key.Get(nullptr, path)) return true;
    }
    return false;
}

// Every interface id of a library, for the removal of their Interface keys.
std::vector<GUID> InterfaceIds(ITypeLib* library) {
    // The ids are copied out before the attributes are released, so the list stays valid after the
    // library is gone. Entries that cannot be read are skipped.
    std::vector<GUID> ids;
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        ITypeInfo* info = nullptr;
        if (FAILED(library->GetTypeInfo(i, &info))) continue;
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&attr))) {
            if (IsMarshalledByAutomation(*attr)) ids.push_back(attr->guid);
            info->ReleaseTypeAttr(attr);
        }
        info->Release();
    }
    return ids;
}

// Asking for the subkey at index 0 is enough. The buffer holds the longest key name, 255
// characters, and its terminator. A key that cannot be opened counts as having none.
bool HasSubkeys(const std::string& path) {
    RegKey key;
    if (!key.Open(path)) return false;
    char name[256];
    DWORD size = sizeof(name);
    return RegEnumKeyExA(key.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

}  // namespace
}  // namespace vqrt

STDAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
    using namespace vqrt;
    if (ptlib == nullptr || szFullPath == nullptr) return E_INVALIDARG;
    TLIBATTR* attr = nullptr;
    HRESULT hr = ptlib->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    // A copy lets the attributes be released at once, so the later returns need no cleanup for
    // them.
    TLIBATTR lib = *attr;
    ptlib->ReleaseTLibAttr(attr);
    BSTR name = nullptr;
    BSTR help = nullptr;
    // The index -1 asks for the documentation of the library itself, not of one of its types.
    hr = ptlib->GetDocumentation(-1, &name, &help, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    // The help string is preferred, with the library name in its place when it is null or empty.
    // The text is converted before both BSTRs are freed.
    std::string helpText = ToUtf8(help && *help ? help : (name ? name : u""));
    SysFreeString(name);
    SysFreeString(help);

    std::string path = ToUtf8(szFullPath);
    std::string libid = GuidText(lib.guid);
    std::string version = "TypeLib\\" + libid + "\\" + VersionText(lib.wMajorVerNum, lib.wMinorVerNum);
    // The chain stops at the first write that fails. Without a help folder from the caller,
    // HELPDIR gets the folder of the library file.
    bool written = WriteKey(version, helpText) && WriteKey(version + "\\FLAGS", std::to_string(lib.wLibFlags)) &&
                   WriteKey(version + "\\HELPDIR", szHelpDir ? ToUtf8(szHelpDir) : FolderOf(path)) &&
                   WriteKey(version + "\\" + LcidText(lib.lcid) + "\\win32", path);
    if (!written) return TYPE_E_REGISTRYACCESS;

    for (UINT i = 0; i < ptlib->GetTypeInfoCount(); ++i) {
        ITypeInfo* info = nullptr;
        if (FAILED(ptlib->GetTypeInfo(i, &info))) continue;
        TYPEATTR* type = nullptr;
        BSTR typeName = nullptr;
        bool ok = true;
        if (SUCCEEDED(info->GetTypeAttr(&type))) {
            if (IsMarshalledByAutomation(*type) &&
                SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr))) {
                std::string key = "Interface\\" + GuidText(type->guid);
                RegKey typeLibKey;
                // The TypeLib key takes two values, so it is opened directly instead of through
                // WriteKey. Its default value, the library id, is what UnRegisterTypeLib later
                // reads to see who owns the interface.
                ok = WriteKey(key, ToUtf8(typeName ? typeName : u"")) &&
                     WriteKey(key + "\\ProxyStubClsid", kAutomationProxyStub) &&
                     WriteKey(key + "\\ProxyStubClsid32", kAutomationProxyStub) &&
                     typeLibKey.Create(key + "\\TypeLib") && typeLibKey.Set(nullptr, libid) &&
                     typeLibKey.Set("Version", VersionText(lib.wMajorVerNum, lib.wMinorVerNum));
                SysFreeString(typeName);
            }
            info->ReleaseTypeAttr(type);
        }
        info->Release();
        // The error is returned only now, after the type information and its attributes have been
        // released.
        if (!ok) return TYPE_E_REGISTRYACCESS;
    }
    return S_OK;
}

STDAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND) {
    using namespace vqrt;
    std::string libid = GuidText(libID);
    std::string version = "TypeLib\\" + libid + "\\" + VersionText(wVerMajor, wVerMinor);
    {
        // The block closes this handle before the same key is deleted below.
        RegKey key;
        if (!key.Open(version)) return TYPE_E_REGISTRYACCESS;
    }
    // The Interface keys come from the registered file; those now owned by another library stay.
    std::string path;
    ITypeLib* library = nullptr;
    // This has to come before the version key is deleted, since the path is stored under it. If
    // the file cannot be loaded, the Interface keys stay, but the library's own key is still
    // removed.
    if (RegisteredPath(libID, wVerMajor, wVerMinor, lcid, &path) &&
        SUCCEEDED(LoadTypeLib(FromUtf8(path).c_str(), &library))) {
        for (const GUID& iid : InterfaceIds(library)) {
            std::string key = "Interface\\" + GuidText(iid);
            RegKey typeLibKey;
            std::string owner;
            if (typeLibKey.Open(key + "\\TypeLib") && typeLibKey.Get(nullptr, &owner) && owner == libid) {
                RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
            }
        }
        library->Release();
    }
    if (RegDeleteTreeA(HKEY_CLASSES_ROOT, version.c_str()) != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
    std::string root = "TypeLib\\" + libid;
    // The library id's key goes only with its last version; while another is registered, it has
    // subkeys and stays.
    if (!HasSubkeys(root)) RegDeleteKeyA(HKEY_CLASSES_ROOT, root.c_str());
    return S_OK;
}

STDAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
    using namespace vqrt;
    if (pptlib == nullptr) return E_INVALIDARG;
    *pptlib = nullptr;
    std::string path;
    // The out pointer is already null here, so a caller sees no stale library after this return.
    if (!RegisteredPath(rguid, wVerMajor, wVerMinor, lcid, &path)) return TYPE_E_LIBNOTREGISTERED;
    return LoadTypeLib(FromUtf8(path).c_str(), pptlib);
}
