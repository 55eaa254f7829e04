// Registration of a module in the current hive, as vqregsvr does it: load the module by path and
// call its DllRegisterServer (or DllUnregisterServer); and its answer to DllCanUnloadNow.
#pragma once

#include <windows.h>

#include <string>

namespace vqtest {

// The entry point's HRESULT, or HRESULT_FROM_WIN32 of the loader's error when the module does not
// load, or CO_E_ERRORINDLL when it lacks the entry point.
HRESULT RegisterModule(const std::string& path);
HRESULT UnregisterModule(const std::string& path);
// The module's DllCanUnloadNow (the module's load count is restored afterwards).
HRESULT CanUnloadNow(const std::string& path);

}  // namespace vqtest
