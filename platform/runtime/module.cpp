// Modules: shared libraries loaded by path through dlopen, counted once per process as Windows
// counts a DLL, with the DllMain notifications a module expects. An HMODULE is the runtime's own
// record of the module (not its load address); the program itself has one permanent record.
#include "module_table.h"

#include <windows.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct ModuleRecord {
    std::string path;
    void* library = nullptr;
    link_map* map = nullptr;
    int loads = 0;
    bool permanent = false;
    const VqResourceDirectory* resources = nullptr;
};

// Held while a module attaches or detaches, as Windows holds its loader lock, so a DllMain that
// loads another module may re-enter.
std::recursive_mutex gModulesMutex;
std::vector<std::unique_ptr<ModuleRecord>> gModules;
ModuleRecord* gProgram = nullptr;

HMODULE HandleOf(ModuleRecord* record) { return reinterpret_cast<HMODULE>(record); }

ModuleRecord* Find(HMODULE module) {
    for (auto& record : gModules) {
        if (HandleOf(record.get()) == module) return record.get();
    }
    return nullptr;
}

// A symbol that the binary defines itself. dlsym also searches the libraries a module depends on,
// which on Windows would be another module's exports; those are not the module's own.
void* OwnSymbol(const ModuleRecord& record, const char* name) {
    void* address = dlsym(record.library, name);
    if (!address) return nullptr;
    Dl_info info;
    link_map* owner = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != record.map) {
        return nullptr;
    }
    return address;
}

std::string ProgramPath() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

ModuleRecord* Program() {
    if (!gProgram) {
        auto record = std::make_unique<ModuleRecord>();
        record->library = dlopen(nullptr, RTLD_NOW);
        dlinfo(record->library, RTLD_DI_LINKMAP, &record->map);
        record->path = ProgramPath();
        record->permanent = true;
        record->resources = static_cast<const VqResourceDirectory*>(OwnSymbol(*record, kVqResourceDirectorySymbol));
        gProgram = record.get();
        gModules.push_back(std::move(record));
    }
    return gProgram;
}

// Windows spells paths with '\'; here both separators are accepted.
std::string LinuxPath(LPCSTR name) {
    std::string path(name);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

using DllMainFunction = BOOL (*)(HINSTANCE, DWORD, LPVOID);

BOOL Notify(ModuleRecord& record, DWORD reason) {
    auto entry = reinterpret_cast<DllMainFunction>(OwnSymbol(record, "DllMain"));
    return entry ? entry(HandleOf(&record), reason, nullptr) : TRUE;
}

void Remove(ModuleRecord* record) {
    void* library = record->library;
    std::erase_if(gModules, [&](const auto& entry) { return entry.get() == record; });
    dlclose(library);
}

bool SameName(const std::string& path, const std::string& name) {
    if (path == name) return true;
    if (name.find('/') != std::string::npos) return false;
    std::string base = path.substr(path.rfind('/') + 1);
    return strcasecmp(base.c_str(), name.c_str()) == 0;
}

}  // namespace

namespace vqrt::modules {

bool ResourcesOf(HMODULE module, const VqResourceDirectory*& directory) {
    std::lock_guard lock(gModulesMutex);
    ModuleRecord* record = module ? Find(module) : Program();
    if (!record) return false;
    directory = record->resources;
    return true;
}

}  // namespace vqrt::modules

STDAPI_(HMODULE) LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(gModulesMutex);
    // A name without a folder is searched on the library path, as Windows searches its DLL path;
    // "ieframe.dll" and the like are not found there.
    void* library = dlopen(LinuxPath(lpLibFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    for (auto& record : gModules) {
        if (record->library == library) {
            dlclose(library);  // dlopen counted once more; the record keeps the count
            ++record->loads;
            return HandleOf(record.get());
        }
    }
    auto owned = std::make_unique<ModuleRecord>();
    ModuleRecord* record = owned.get();
    record->library = library;
    record->loads = 1;
    dlinfo(library, RTLD_DI_LINKMAP, &record->map);
    char resolved[PATH_MAX];
    record->path = realpath(record->map->l_name, resolved) ? resolved : record->map->l_name;
    record->resources = static_cast<const VqResourceDirectory*>(OwnSymbol(*record, kVqResourceDirectorySymbol));
    gModules.push_back(std::move(owned));
    if (!Notify(*record, DLL_PROCESS_ATTACH)) {
        // As on Windows, a module that refuses to attach is detached and unloaded again.
        Notify(*record, DLL_PROCESS_DETACH);
        Remove(record);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return HandleOf(record);
}

STDAPI_(BOOL) FreeLibrary(HMODULE hLibModule) {
    std::lock_guard lock(gModulesMutex);
    ModuleRecord* record = Find(hLibModule);
    if (!record) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (record->permanent || --record->loads > 0) return TRUE;
    Notify(*record, DLL_PROCESS_DETACH);
    Remove(record);
    return TRUE;
}

STDAPI_(FARPROC) GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    std::lock_guard lock(gModulesMutex);
    ModuleRecord* record = hModule ? Find(hModule) : Program();
    if (!record) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Exports by ordinal do not exist here: every entry is looked up by name.
    void* address = (lpProcName && !IS_INTRESOURCE(lpProcName)) ? OwnSymbol(*record, lpProcName) : nullptr;
    if (!address) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

STDAPI_(HMODULE) GetModuleHandleA(LPCSTR lpModuleName) {
    std::lock_guard lock(gModulesMutex);
    if (!lpModuleName) return HandleOf(Program());
    std::string name = LinuxPath(lpModuleName);
    for (auto& record : gModules) {
        if (!record->permanent && SameName(record->path, name)) return HandleOf(record.get());
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

STDAPI_(DWORD) GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    {
        std::lock_guard lock(gModulesMutex);
        ModuleRecord* record = hModule ? Find(hModule) : Program();
        if (!record) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = record->path;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // As on Windows: a path that does not fit is cut to nSize - 1 characters and terminated, and
    // the function returns nSize with ERROR_INSUFFICIENT_BUFFER.
    if (path.size() >= nSize) {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

STDAPI_(BOOL) DisableThreadLibraryCalls(HMODULE hLibModule) {
    std::lock_guard lock(gModulesMutex);
    // No thread notifications are ever sent, so there is nothing to switch off.
    if (!Find(hLibModule)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
