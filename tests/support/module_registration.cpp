/*
 * Loads a module by path, calls one argument-free entry point by name and drops the load again;
 * the three public functions differ only in the name they pass.
 */
#include "module_registration.h"

namespace vqtest {
namespace {

HRESULT CallEntry(const std::string& path, const char* entryName) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    auto entry = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(module, entryName)));
    HRESULT hr = entry ? entry() : CO_E_ERRORINDLL;
    // Comes after the entry point has returned, since dropping the last load may unmap its code.
    FreeLibrary(module);
    return hr;
}

}  // namespace

HRESULT RegisterModule(const std::string& path) { return CallEntry(path, "DllRegisterServer"); }
HRESULT UnregisterModule(const std::string& path) { return CallEntry(path, "DllUnregisterServer"); }
HRESULT CanUnloadNow(const std::string& path) { return CallEntry(path, "DllCanUnloadNow"); }

}  // namespace vqtest
