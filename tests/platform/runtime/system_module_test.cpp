// Modules: loading by path once per process, DllMain notifications, file names and entry points.
#include <bin_folder.h>
#include <testgreeting.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {

const std::string kServer = vqtest::BinPath("libvqtestserver.so");

template <class Function>
Function* Entry(HMODULE module, const char* name) {
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

TEST(SystemModule, LoadsOncePerProcessAndAttachesOnce) {
    HMODULE first = LoadLibraryA(kServer.c_str());
    ASSERT_NE(nullptr, first);
    // The same module by another spelling of its path, with '\' as separator.
    std::string windowsStyle = kServer;
    windowsStyle.replace(windowsStyle.rfind('/'), 1, "\\");
    HMODULE second = LoadLibraryA(windowsStyle.c_str());
    EXPECT_EQ(first, second);
    auto* attachCount = Entry<LONG()>(first, "TestServerAttachCount");
    auto* instance = Entry<HINSTANCE()>(first, "TestServerInstance");
    ASSERT_TRUE(attachCount && instance);
    EXPECT_EQ(1, attachCount());
    EXPECT_EQ(first, instance());  // DllMain received the module handle
    EXPECT_EQ(first, GetModuleHandleA("LIBVQTESTSERVER.SO"));
    EXPECT_TRUE(DisableThreadLibraryCalls(first));

    EXPECT_TRUE(FreeLibrary(second));
    char path[PATH_MAX];
    EXPECT_NE(DWORD(0), GetModuleFileNameA(first, path, sizeof path));  // still loaded once
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(nullptr, GetModuleHandleA("libvqtestserver.so"));
    EXPECT_EQ(DWORD(0), GetModuleFileNameA(first, path, sizeof path));
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(SystemModule, FileNamesOfModuleAndProgram) {
    HMODULE module = LoadLibraryA(kServer.c_str());
    ASSERT_NE(nullptr, module);
    char path[PATH_MAX];
    char resolved[PATH_MAX];
    ASSERT_NE(nullptr, realpath(kServer.c_str(), resolved));
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    EXPECT_EQ(std::string(resolved), std::string(path, length));

    // A buffer that is too small gets the cut path, terminated, and the call returns its size.
    char small[8];
    EXPECT_EQ(DWORD(sizeof small), GetModuleFileNameA(module, small, sizeof small));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(std::string(resolved).substr(0, 7), small);

    length = GetModuleFileNameA(nullptr, path, sizeof path);
    char program[PATH_MAX];
    ssize_t programLength = readlink("/proc/self/exe", program, sizeof program);
    EXPECT_EQ(std::string(program, size_t(programLength)), std::string(path, length));
    FreeLibrary(module);
}

TEST(SystemModule, MissingModulesAndEntryPoints) {
    for (const char* name : {"ieframe.dll", "/nonexistent/folder/module.so"}) {
        SCOPED_TRACE(name);
        SetLastError(0);
        EXPECT_EQ(nullptr, LoadLibraryA(name));
        EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
    }
    HMODULE module = LoadLibraryA(kServer.c_str());
    ASSERT_NE(nullptr, module);
    EXPECT_NE(nullptr, GetProcAddress(module, "DllGetClassObject"));
    // Functions of the libraries the module uses are not the module's own exports.
    for (const char* name : {"NoSuchEntry", "SysAllocString"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(nullptr, GetProcAddress(module, name));
        EXPECT_EQ(DWORD(ERROR_PROC_NOT_FOUND), GetLastError());
    }
    FreeLibrary(module);
}

}  // namespace
