// The product's settings under the registry key "SOFTWARE\Veltrion\VQTAL" (8-bit string values),
// the platform probes they need (Windows version, Internet Explorer's protected mode) and a few
// text helpers. Library API: the module itself reads no settings.
#pragma once

#include "vqcombstring.h"

#include <windows.h>

#include <string>

// The first value found under the low-integrity user key (protected mode only), the user key and
// the machine key; else the default when it is given and not empty; else the empty text. A value
// that does not fit 1023 characters counts as not found under that key.
void GetRegistryValue(std::string& value, LPCSTR name, LPCSTR defaultValue);
// Writes the value under the user key (or the protected-mode writeable key), or deletes it for a
// NULL value; a failed write is traced.
void SetRegistryValue(LPCSTR name, LPCSTR value);

// The setting "IsTraceOn" is "1" (read once, again after SetRegistryValue of that name).
bool IsTraceOn();
// The setting "CardReaderClass2" is "1" (read at every call).
bool IsCardReaderClass2();
// The Windows major version is 6 or higher (asked once).
bool IsVistaOrLater();
// The process runs in Internet Explorer's protected mode (asked once of "ieframe.dll"; false when
// the library or its function is missing, as always on Linux).
bool IsProtectedModeProcess();
// The writeable user key of protected mode, or NULL (also before IsProtectedModeProcess has run).
HKEY GetWriteableHKCU();

// The main library's text for the two values; the string owns the BSTR it returns.
void GetMainLibraryText(vqCOM::BString& text, LONG first, LONG second);
// Two upper-case hexadecimal digits per unit (its low byte) up to the NUL; the caller frees the
// result with delete[].
LPOLESTR ToHexString(LPCOLESTR text);
// Converts to the ANSI code page, terminator included: E_FAIL (nothing written) when the buffer is
// too small, the system error as HRESULT when the conversion fails; NULL gives an empty buffer.
HRESULT WideToAnsi(LPCOLESTR text, LPSTR buffer, int size);
// The same into a new buffer (caller frees with delete[]); NULL text gives NULL.
HRESULT WideToAnsiAlloc(LPCOLESTR text, LPSTR* result);
// Stores 0 in the cell and returns it.
LONG* SetNull(LONG* cell);
