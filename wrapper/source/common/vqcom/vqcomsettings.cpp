// Registry settings of the product and the platform probes behind them.
#include "vqcomsettings.h"

#include "vqcomtrace.h"

#include <vqtal.h>
#include <shlwapi.h>

#include <cstring>
#include <memory>

namespace {

constexpr const char kSettingsKey[] = "SOFTWARE\\Veltrion\\VQTAL";
constexpr const char kLowIntegrityKey[] = "Software\\AppDataLow\\SOFTWARE\\Veltrion\\VQTAL";
constexpr DWORD kValueBuffer = 1024;

typedef HRESULT(WINAPI* ProtectedModeFunction)(BOOL* result);
typedef HRESULT(WINAPI* WriteableKeyFunction)(HKEY* key);

// Process-wide caches, filled on first use; a race on first use computes the same value twice.
int g_vistaOrLater = -1;
int g_protectedMode = -1;
HMODULE g_ieframe = nullptr;
WriteableKeyFunction g_writeableKey = nullptr;
int g_traceOn = -1;

// Function pointers from GetProcAddress have the generic type; the cast goes through void*.
template <class Function>
Function LookUp(HMODULE module, LPCSTR name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool QueryValue(HKEY root, LPCSTR keyPath, LPCSTR name, REGSAM access, std::string& value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, keyPath, 0, access, &key) != ERROR_SUCCESS) return false;
    char buffer[kValueBuffer];
    DWORD size = kValueBuffer;  // 1023 characters and the stored terminator
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return false;
    // The text runs up to the returned size; a value stored without terminator is terminated here.
    buffer[size < kValueBuffer ? size : kValueBuffer - 1] = '\0';
    value = buffer;
    return true;
}

bool SettingIsOne(LPCSTR name) {
    std::string value;
    GetRegistryValue(value, name, "0");
    return value == "1";
}

}  // namespace

void GetRegistryValue(std::string& value, LPCSTR name, LPCSTR defaultValue) {
    const REGSAM access = KEY_READ | (IsVistaOrLater() ? KEY_WOW64_32KEY : 0);
    if (IsProtectedModeProcess() && QueryValue(HKEY_CURRENT_USER, kLowIntegrityKey, name, access, value)) return;
    if (QueryValue(HKEY_CURRENT_USER, kSettingsKey, name, access, value)) return;
    if (QueryValue(HKEY_LOCAL_MACHINE, kSettingsKey, name, access, value)) return;
    value = defaultValue != nullptr ? defaultValue : "";
}

void SetRegistryValue(LPCSTR name, LPCSTR value) {
    HKEY root = HKEY_CURRENT_USER;
    HKEY writeable = nullptr;
    if (IsProtectedModeProcess()) {
        writeable = GetWriteableHKCU();
        if (writeable != nullptr) root = writeable;
    } else {
        // A stale low-integrity copy would hide the new value from protected-mode readers.
        SHDeleteValueA(HKEY_CURRENT_USER, kLowIntegrityKey, name);
    }

    LSTATUS status = ERROR_SUCCESS;
    if (value == nullptr) {
        SHDeleteValueA(root, kSettingsKey, name);
    } else {
        status = SHSetValueA(root, kSettingsKey, name, REG_SZ, value, static_cast<DWORD>(std::strlen(value) + 1));
    }
    if (writeable != nullptr) RegCloseKey(writeable);
    if (status != ERROR_SUCCESS) {
        WriteTrace("Could not set Registry Value %s=%s. Reason: %u", name, value, static_cast<unsigned>(status));
    }

    if (std::strcmp(name, "IsTraceOn") == 0) {
        g_traceOn = -1;
        if (value != nullptr && value[0] == '1') WriteTrace("Trace log activated\r\n");
    }
}

bool IsTraceOn() {
    if (g_traceOn < 0) g_traceOn = SettingIsOne("IsTraceOn") ? 1 : 0;
    return g_traceOn == 1;
}

bool IsCardReaderClass2() { return SettingIsOne("CardReaderClass2"); }

bool IsVistaOrLater() {
    if (g_vistaOrLater < 0) {
        OSVERSIONINFOA version{};
        version.dwOSVersionInfoSize = sizeof version;
        g_vistaOrLater = GetVersionExA(&version) && version.dwMajorVersion >= 6 ? 1 : 0;
    }
    return g_vistaOrLater == 1;
}

bool IsProtectedModeProcess() {
    if (g_protectedMode < 0) {
        g_protectedMode = 0;
        g_ieframe = LoadLibraryA("ieframe.dll");
        if (g_ieframe != nullptr) {
            BOOL isProtected = FALSE;
            auto probe = LookUp<ProtectedModeFunction>(g_ieframe, "IEIsProtectedModeProcess");
            if (probe != nullptr && SUCCEEDED(probe(&isProtected)) && isProtected) g_protectedMode = 1;
            g_writeableKey = LookUp<WriteableKeyFunction>(g_ieframe, "IEGetWriteableHKCU");
            if (g_writeableKey == nullptr)
                g_writeableKey = LookUp<WriteableKeyFunction>(g_ieframe, "IEGetWriteableLowHKCU");
        }
    }
    return g_protectedMode == 1;
}

HKEY GetWriteableHKCU() {
    if (g_writeableKey == nullptr) return nullptr;
    HKEY key = nullptr;
    if (FAILED(g_writeableKey(&key))) return nullptr;
    return key;
}

void GetMainLibraryText(vqCOM::BString& text, LONG first, LONG second) {
    text.Free();
    *text.GetAddress() = vqTALGetText(first, second);
}

LPOLESTR ToHexString(LPCOLESTR text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    size_t length = 0;
    while (text[length] != 0) ++length;
    auto* result = new OLECHAR[length * 2 + 1];
    for (size_t i = 0; i < length; ++i) {
        const unsigned byte = text[i] & 0xFF;
        result[2 * i] = static_cast<OLECHAR>(kDigits[byte >> 4]);
        result[2 * i + 1] = static_cast<OLECHAR>(kDigits[byte & 0x0F]);
    }
    result[length * 2] = 0;
    return result;
}

HRESULT WideToAnsi(LPCOLESTR text, LPSTR buffer, int size) {
    if (text == nullptr) {
        if (size > 0) buffer[0] = '\0';
        return S_OK;
    }
    const int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed > size) return E_FAIL;
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, size, nullptr, nullptr) == 0) {
        if (size > 0) buffer[0] = '\0';
        return HRESULT_FROM_WIN32(GetLastError());
    }
    return S_OK;
}

HRESULT WideToAnsiAlloc(LPCOLESTR text, LPSTR* result) {
    *result = nullptr;
    if (text == nullptr) return S_OK;
    const int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return HRESULT_FROM_WIN32(GetLastError());
    std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(needed)]);
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, buffer.get(), needed, nullptr, nullptr) == 0) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    *result = buffer.release();
    return S_OK;
}

LONG* SetNull(LONG* cell) {
    *cell = 0;
    return cell;
}
