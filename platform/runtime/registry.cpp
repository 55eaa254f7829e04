// The registry API over the hive file. A key handle names a hive file and a key path; every call
// reads the file anew (a cached tree while the file is unchanged) or changes it under the
// writers' lock, so several processes see each other's changes at once.
#include "registry_hive.h"

#include <shlwapi.h>
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace {

using vqrt::registry::HiveKey;
using vqrt::registry::HiveValue;
using Path = std::vector<std::string>;

// An open key: the hive file it was opened in and the full path of the key in that hive.
// `predefined` marks the top-level keys, which exist whether or not the hive holds them.
struct KeyHandle {
    std::string hive;
    Path path;
    bool predefined = false;
};

std::mutex gHandlesMutex;
std::set<KeyHandle*> gHandles;

// The path of a predefined key inside the hive, or nullptr for any other handle.
// HKEY_CLASSES_ROOT is machine-wide, as on Windows: the Software\Classes key of HKLM.
const Path* PredefinedPath(HKEY key) {
    static const Path classesRoot{vqrt::registry::kLocalMachine, "Software", "Classes"};
    static const Path localMachine{vqrt::registry::kLocalMachine};
    static const Path currentUser{vqrt::registry::kCurrentUser};
    static const Path users{vqrt::registry::kUsers};
    if (key == HKEY_CLASSES_ROOT) return &classesRoot;
    if (key == HKEY_LOCAL_MACHINE) return &localMachine;
    if (key == HKEY_CURRENT_USER) return &currentUser;
    if (key == HKEY_USERS) return &users;
    return nullptr;
}

// The handle's hive and path. A predefined key reads VQ_REGISTRY now, so that each top-level
// open follows the setting; keys opened below it stay in the hive they were opened in.
LSTATUS Resolve(HKEY key, KeyHandle& out) {
    if (const Path* path = PredefinedPath(key)) {
        out = KeyHandle{vqrt::registry::CurrentHivePath(), *path, true};
        return ERROR_SUCCESS;
    }
    std::lock_guard lock(gHandlesMutex);
    auto it = gHandles.find(reinterpret_cast<KeyHandle*>(key));
    if (it == gHandles.end()) return ERROR_INVALID_HANDLE;
    out = **it;
    return ERROR_SUCCESS;
}

HKEY NewHandle(const KeyHandle& parent, Path path) {
    auto* handle = new KeyHandle{parent.hive, std::move(path), false};
    std::lock_guard lock(gHandlesMutex);
    gHandles.insert(handle);
    return reinterpret_cast<HKEY>(handle);
}

Path Below(const Path& path, LPCSTR subKey) {
    Path full = path;
    if (subKey) {
        for (std::string& name : vqrt::registry::SplitKeyPath(subKey)) full.push_back(std::move(name));
    }
    return full;
}

const HiveKey& EmptyKey() {
    static const HiveKey empty;
    return empty;
}

// The handle's own key in a tree read from its hive; a predefined key the hive lacks is empty,
// any other missing key has been deleted since it was opened.
LSTATUS FindOwnKey(const KeyHandle& handle, const HiveKey& root, const HiveKey*& key) {
    key = vqrt::registry::FindKey(root, handle.path);
    if (key) return ERROR_SUCCESS;
    if (!handle.predefined) return ERROR_KEY_DELETED;
    key = &EmptyKey();
    return ERROR_SUCCESS;
}

// The same inside a tree being edited: a predefined key is created when the hive lacks it.
LSTATUS EditOwnKey(const KeyHandle& handle, HiveKey& root, HiveKey*& key) {
    key =
        handle.predefined ? &vqrt::registry::CreateKey(root, handle.path) : vqrt::registry::FindKey(root, handle.path);
    return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Runs a read-only look-up on the handle's key.
template <class Body>
LSTATUS ReadOwnKey(HKEY hKey, Body body) {
    KeyHandle handle;
    LSTATUS status = Resolve(hKey, handle);
    std::shared_ptr<const HiveKey> tree;
    if (status == ERROR_SUCCESS) status = vqrt::registry::ReadHive(handle.hive, tree);
    const HiveKey* key = nullptr;
    if (status == ERROR_SUCCESS) status = FindOwnKey(handle, *tree, key);
    return status == ERROR_SUCCESS ? body(handle, *tree, *key) : status;
}

// Runs a change on the handle's key under the writers' lock.
template <class Body>
LSTATUS ChangeOwnKey(HKEY hKey, Body body) {
    KeyHandle handle;
    LSTATUS status = Resolve(hKey, handle);
    if (status != ERROR_SUCCESS) return status;
    return vqrt::registry::EditHive(handle.hive, [&](HiveKey& root, bool& changed) {
        HiveKey* key = nullptr;
        LSTATUS found = EditOwnKey(handle, root, key);
        return found == ERROR_SUCCESS ? body(handle, root, *key, changed) : found;
    });
}

// Removes the key at `path` (below a top-level key) from its parent.
void EraseKey(HiveKey& root, const Path& path) {
    HiveKey* parent = vqrt::registry::FindKey(root, Path(path.begin(), path.end() - 1));
    if (parent) parent->subkeys.erase(vqrt::registry::FoldName(path.back()));
}

}  // namespace

STDAPI_(LSTATUS)
RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                LPDWORD lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyHandle parent;
    LSTATUS status = Resolve(hKey, parent);
    if (status != ERROR_SUCCESS) return status;
    Path full = Below(parent.path, lpSubKey);
    bool created = false;
    status = vqrt::registry::EditHive(parent.hive, [&](HiveKey& root, bool& changed) {
        HiveKey* own = nullptr;
        LSTATUS found = EditOwnKey(parent, root, own);
        if (found != ERROR_SUCCESS) return found;
        vqrt::registry::CreateKey(root, full, &created);
        changed = created;
        return LSTATUS(ERROR_SUCCESS);
    });
    if (status != ERROR_SUCCESS) return status;
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = NewHandle(parent, std::move(full));
    return ERROR_SUCCESS;
}

STDAPI_(LSTATUS) RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    return ReadOwnKey(hKey, [&](const KeyHandle& parent, const HiveKey& root, const HiveKey&) {
        Path full = Below(parent.path, lpSubKey);
        // A predefined key opens even when the hive does not hold it yet.
        if (full.size() > parent.path.size() && !vqrt::registry::FindKey(root, full))
            return LSTATUS(ERROR_FILE_NOT_FOUND);
        *phkResult = NewHandle(parent, std::move(full));
        return LSTATUS(ERROR_SUCCESS);
    });
}

STDAPI_(LSTATUS) RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    HiveValue value{lpValueName ? lpValueName : "", dwType,
                    std::string(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0)};
    return ChangeOwnKey(hKey, [&](const KeyHandle&, HiveKey&, HiveKey& key, bool& changed) {
        HiveValue& stored = key.values[vqrt::registry::FoldName(value.name)];
        changed = stored.name != value.name || stored.type != value.type || stored.data != value.data;
        stored = std::move(value);
        return LSTATUS(ERROR_SUCCESS);
    });
}

STDAPI_(LSTATUS)
RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    return ReadOwnKey(hKey, [&](const KeyHandle&, const HiveKey&, const HiveKey& key) {
        auto it = key.values.find(vqrt::registry::FoldName(lpValueName ? lpValueName : ""));
        if (it == key.values.end()) return LSTATUS(ERROR_FILE_NOT_FOUND);
        const HiveValue& value = it->second;
        if (lpType) *lpType = value.type;
        if (!lpcbData) return LSTATUS(ERROR_SUCCESS);
        DWORD size = static_cast<DWORD>(value.data.size());
        DWORD room = *lpcbData;
        *lpcbData = size;
        if (!lpData) return LSTATUS(ERROR_SUCCESS);
        if (room < size) return LSTATUS(ERROR_MORE_DATA);
        std::memcpy(lpData, value.data.data(), size);
        return LSTATUS(ERROR_SUCCESS);
    });
}

STDAPI_(LSTATUS) RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    return ChangeOwnKey(hKey, [&](const KeyHandle&, HiveKey&, HiveKey& key, bool& changed) {
        changed = key.values.erase(vqrt::registry::FoldName(lpValueName ? lpValueName : "")) > 0;
        return LSTATUS(changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    });
}

namespace {

// Deletes the key `lpSubKey` below hKey (the key itself for an empty name); `subtree` allows
// subkeys, which RegDeleteKeyA refuses as Windows does (access denied).
LSTATUS DeleteKey(HKEY hKey, LPCSTR lpSubKey, bool subtree) {
    return ChangeOwnKey(hKey, [&](const KeyHandle& handle, HiveKey& root, HiveKey&, bool& changed) {
        Path full = Below(handle.path, lpSubKey);
        // The top-level keys and HKEY_CLASSES_ROOT itself cannot be deleted.
        if (full.size() == handle.path.size() && handle.predefined) return LSTATUS(ERROR_ACCESS_DENIED);
        HiveKey* target = vqrt::registry::FindKey(root, full);
        if (!target) return LSTATUS(ERROR_FILE_NOT_FOUND);
        if (!subtree && !target->subkeys.empty()) return LSTATUS(ERROR_ACCESS_DENIED);
        EraseKey(root, full);
        changed = true;
        return LSTATUS(ERROR_SUCCESS);
    });
}

}  // namespace

STDAPI_(LSTATUS) RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, lpSubKey, false);
}

STDAPI_(LSTATUS) RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
    if (lpSubKey && *lpSubKey) return DeleteKey(hKey, lpSubKey, true);
    // Without a subkey name the key stays and loses its values and subkeys.
    return ChangeOwnKey(hKey, [&](const KeyHandle&, HiveKey&, HiveKey& key, bool& changed) {
        changed = !key.values.empty() || !key.subkeys.empty();
        key.values.clear();
        key.subkeys.clear();
        return LSTATUS(ERROR_SUCCESS);
    });
}

STDAPI_(LSTATUS)
RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass, LPDWORD lpcchClass,
              FILETIME* lpftLastWriteTime) {
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    return ReadOwnKey(hKey, [&](const KeyHandle&, const HiveKey&, const HiveKey& key) {
        if (dwIndex >= key.subkeys.size()) return LSTATUS(ERROR_NO_MORE_ITEMS);
        const std::string& name = std::next(key.subkeys.begin(), dwIndex)->second.name;
        if (name.size() + 1 > *lpcchName) return LSTATUS(ERROR_MORE_DATA);
        std::memcpy(lpName, name.c_str(), name.size() + 1);
        *lpcchName = static_cast<DWORD>(name.size());
        if (lpClass && lpcchClass && *lpcchClass) {
            *lpClass = '\0';
            *lpcchClass = 0;
        }
        // The hive keeps no write times.
        if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
        return LSTATUS(ERROR_SUCCESS);
    });
}

STDAPI_(LSTATUS) RegCloseKey(HKEY hKey) {
    if (PredefinedPath(hKey)) return ERROR_SUCCESS;
    KeyHandle* handle = reinterpret_cast<KeyHandle*>(hKey);
    {
        std::lock_guard lock(gHandlesMutex);
        if (gHandles.erase(handle) == 0) return ERROR_INVALID_HANDLE;
    }
    delete handle;
    return ERROR_SUCCESS;
}

STDAPI_(LSTATUS) SHSetValueA(HKEY hkey, LPCSTR pszSubKey, LPCSTR pszValue, DWORD dwType, LPCVOID pvData, DWORD cbData) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExA(hkey, pszSubKey ? pszSubKey : "", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExA(key, pszValue, 0, dwType, static_cast<const BYTE*>(pvData), cbData);
    RegCloseKey(key);
    return status;
}

STDAPI_(LSTATUS) SHDeleteValueA(HKEY hkey, LPCSTR pszSubKey, LPCSTR pszValue) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(hkey, pszSubKey ? pszSubKey : "", 0, KEY_SET_VALUE, &key);
    if (status != ERROR_SUCCESS) return status;
    status = RegDeleteValueA(key, pszValue);
    RegCloseKey(key);
    return status;
}
