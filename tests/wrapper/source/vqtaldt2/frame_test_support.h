// What the frame tests share: a hive of the test's own with the frame test module registered and
// COM initialised, registry reads, and the loaded module's unload answer.
#pragma once

#include <atlbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bin_folder.h"
#include "frametest.h"
#include "module_registration.h"
#include "scoped_hive.h"

namespace frametest {

inline std::string TestModulePath() { return vqtest::BinPath("frametestmodule.so"); }
inline std::string ProductModulePath() { return vqtest::BinPath("VQTALDT2.so"); }

// The value of HKCR\key (default value when name is NULL), or nothing when the key or value is missing.
inline std::optional<std::string> ReadClassesValue(const std::string& key, LPCSTR name = nullptr) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    char buffer[4096];
    DWORD size = sizeof buffer;
    DWORD type = 0;
    LSTATUS status = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return std::string(buffer, size > 0 && buffer[size - 1] == '\0' ? size - 1 : size);
}

inline bool ClassesKeyExists(const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

inline std::string GuidText(REFGUID guid) { return CComModule::GuidText(guid); }

using vqtest::CanUnloadNow;

// A hive of the test's own with the frame test module registered, and COM initialised.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        ASSERT_EQ(S_OK, vqtest::RegisterModule(TestModulePath()));
    }
    void TearDown() override { CoUninitialize(); }

    // A new file object through the registry.
    CComPtr<IFrameTestFile> NewFile() {
        CComPtr<IFrameTestFile> file;
        EXPECT_EQ(S_OK, file.CoCreateInstance(CLSID_FrameTestFile, nullptr, CLSCTX_INPROC_SERVER));
        return file;
    }

    vqtest::ScopedHive hive_;
};

}  // namespace frametest
