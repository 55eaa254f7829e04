// Helpers of the vqCOM tests: a registry hive of the test's own, the lines handed to the main
// library's trace entries, and the thread's error object as text.
#pragma once

#include <client_stream.h>
#include <scoped_hive.h>
#include <trace_capture.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vqcomtest {

// A registry hive of the test's own in which class ids can be given a ProgID.
class TestHive {
public:
    // Registers the class id with a ProgID (HKCR\CLSID\{...}\ProgID).
    void RegisterProgId(REFCLSID clsid, const char* progId) {
        OLECHAR wide[64];
        ASSERT_GT(StringFromGUID2(clsid, wide, 64), 0);
        std::string key = "CLSID\\";
        for (int i = 0; wide[i] != 0; ++i) key += static_cast<char>(wide[i]);
        key += "\\ProgID";
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(progId),
                       static_cast<DWORD>(std::strlen(progId) + 1));
        RegCloseKey(handle);
    }

private:
    vqtest::ScopedHive hive_;
};

// The trace capture of the test support, with the messages of its lines (header removed).
class TraceCapture : public vqtest::TraceCapture {
public:
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const std::string& line : Lines()) {
            const size_t end = line.find("]\r\n");
            messages.push_back(end == std::string::npos ? line : line.substr(end + 3));
        }
        return messages;
    }
};

// UTF-16 text as 8-bit (low bytes); "<NULL>" for NULL.
inline std::string Narrow(const OLECHAR* text) {
    if (text == nullptr) return "<NULL>";
    std::string out;
    for (; *text != 0; ++text) out += static_cast<char>(*text & 0xFF);
    return out;
}

// The thread's error object (taken), as description and source; has = false when none.
struct ThreadError {
    bool has = false;
    std::string description;
    std::string source;
};
inline ThreadError TakeThreadError() {
    ThreadError result;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return result;
    result.has = true;
    BSTR text = nullptr;
    info->GetDescription(&text);
    result.description = Narrow(text);
    SysFreeString(text);
    text = nullptr;
    info->GetSource(&text);
    result.source = Narrow(text);
    SysFreeString(text);
    info->Release();
    return result;
}

using vqtest::SetThreadError;

}  // namespace vqcomtest
