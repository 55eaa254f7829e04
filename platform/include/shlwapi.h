// Shell light-weight registry helpers: set or delete one value below a key in one call.
#pragma once

#include "windows.h"

STDAPI_(LSTATUS) SHSetValueA(HKEY hkey, LPCSTR pszSubKey, LPCSTR pszValue, DWORD dwType, LPCVOID pvData, DWORD cbData);
STDAPI_(LSTATUS) SHDeleteValueA(HKEY hkey, LPCSTR pszSubKey, LPCSTR pszValue);
