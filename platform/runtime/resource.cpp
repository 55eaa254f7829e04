// Resources: the entries of a binary's resource directory (written by vqrc), found by type and
// name as Windows finds them in a resource section. Resource data is part of the loaded binary,
// so loading and locking only hand out its address.
#include "module_table.h"

#include <windows.h>

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A type or name as the caller gives it: a number (MAKEINTRESOURCEA, or "#123" as on Windows) or
// a name, which compares without regard to case.
struct ResourceKey {
    bool numeric = false;
    unsigned number = 0;
    const char* name = nullptr;
};

ResourceKey KeyOf(LPCSTR value) {
    if (IS_INTRESOURCE(value)) return {true, LOWORD(value), nullptr};
    if (value[0] == '#') return {true, static_cast<unsigned>(std::strtoul(value + 1, nullptr, 10)), nullptr};
    return {false, 0, value};
}

bool Matches(const ResourceKey& key, const char* entryName, unsigned entryId) {
    if (key.numeric) return entryName == nullptr && entryId == key.number;
    return entryName != nullptr && strcasecmp(entryName, key.name) == 0;
}

// The entry for a type and name, or nullptr with the Windows error for what was missing.
const VqResourceEntry* FindEntry(HMODULE module, const ResourceKey& type, const ResourceKey& name) {
    const VqResourceDirectory* directory = nullptr;
    if (!vqrt::modules::ResourcesOf(module, directory)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!directory || directory->version != kVqResourceDirectoryVersion) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    bool typeSeen = false;
    for (unsigned i = 0; i < directory->count; ++i) {
        const VqResourceEntry& entry = directory->entries[i];
        if (!Matches(type, entry.typeName, entry.typeId)) continue;
        typeSeen = true;
        if (Matches(name, entry.name, entry.id)) return &entry;
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

const VqResourceEntry* EntryOf(HRSRC resource) { return reinterpret_cast<const VqResourceEntry*>(resource); }

}  // namespace

STDAPI_(HRSRC) FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    if (!lpName || !lpType) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const VqResourceEntry* entry = FindEntry(hModule, KeyOf(lpType), KeyOf(lpName));
    return reinterpret_cast<HRSRC>(const_cast<VqResourceEntry*>(entry));
}

STDAPI_(HGLOBAL) LoadResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<unsigned char*>(EntryOf(hResInfo)->data);
}

STDAPI_(DWORD) SizeofResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(EntryOf(hResInfo)->size);
}

STDAPI_(LPVOID) LockResource(HGLOBAL hResData) { return hResData; }

// Nothing to free: the data belongs to the binary. Returns FALSE, as Windows does.
STDAPI_(BOOL) FreeResource(HGLOBAL) { return FALSE; }

STDAPI_(int) LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *lpBuffer = '\0';
    const VqResourceEntry* block = FindEntry(hInstance, KeyOf(RT_STRING), ResourceKey{true, (uID >> 4) + 1, nullptr});
    if (!block) return 0;
    // Walk the block's 16 counted strings to the one asked for.
    const unsigned char* at = block->data;
    const unsigned char* end = block->data + block->size;
    for (unsigned index = 0;; ++index) {
        if (end - at < 2) return 0;
        size_t length = static_cast<size_t>(at[0] | (at[1] << 8));
        at += 2;
        if (static_cast<size_t>(end - at) < length) return 0;
        if (index == (uID & 15)) {
            if (length == 0) {
                SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return 0;
            }
            size_t copied = std::min(length, static_cast<size_t>(cchBufferMax - 1));
            std::memcpy(lpBuffer, at, copied);
            lpBuffer[copied] = '\0';
            return static_cast<int>(copied);
        }
        at += length;
    }
}
