// Class activation through the registry: initialisation per thread, creation by ProgID and class
// id, the failures of each step, and unloading unused servers.
#include <bin_folder.h>
#include <module_registration.h>
#include <scoped_hive.h>
#include <shlwapi.h>
#include <testgreeting.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Drives class activation against a real server module, from the registry entries to the loaded
// library and back out again. The fixture initialises COM on the test's thread and holds a hive of
// its own, so a test starts with no registrations and adds those it needs. The usual order is
// register, create, use, release, and then free unused libraries, because a module can go only
// after its last object. The final test stands outside the fixture, since it has to begin on a
// thread that was not initialised.
const std::string kServer = vqtest::BinPath("libvqtestserver.so");

// {C83DEA9F-A5D3-49CA-8611-4B5277C13CE7}: a class id that the tests register by hand.
DEFINE_GUID(CLSID_HandRegistered, 0xc83dea9f, 0xa5d3, 0x49ca, 0x86, 0x11, 0x4b, 0x52, 0x77, 0xc1, 0x3c, 0xe7);
// Spells the same GUID as CLSID_HandRegistered. Change both together, or the cases in
// FailuresOfEachStep would register one class and ask for another.
constexpr const char* kHandRegisteredKey = "CLSID\\{C83DEA9F-A5D3-49CA-8611-4B5277C13CE7}\\InprocServer32";

class SystemActivation : public ::testing::Test {
protected:
    // S_OK, not S_FALSE: an initialisation left open on this thread by an earlier test fails here
    // instead of hiding a missing one.
    void SetUp() override { ASSERT_EQ(S_OK, CoInitialize(nullptr)); }
    void TearDown() override { CoUninitialize(); }

    // As a member it is built before SetUp and destroyed after TearDown, so the hive outlasts the
    // initialised period.
    vqtest::ScopedHive hive_;
};

TEST_F(SystemActivation, CreatesTheRegisteredClassByProgId) {
    ASSERT_EQ(S_OK, vqtest::RegisterModule(kServer));
    // The first name carries no version and the second is versioned and in lower case; both must
    // lead to the same class.
    for (LPCOLESTR progId : {OLESTR("VQPlatform.TestGreeting"), OLESTR("vqplatform.testgreeting.1")}) {
        // Reset in each round, so the second lookup cannot pass on the first one's result.
        CLSID clsid = GUID_NULL;
        ASSERT_EQ(S_OK, CLSIDFromProgID(progId, &clsid));
        EXPECT_EQ(CLSID_TestGreeting, clsid);
    }
    ITestGreeting* greeting = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestGreeting, nullptr, CLSCTX_ALL, IID_ITestGreeting,
                                     reinterpret_cast<void**>(&greeting)));
    BSTR name = SysAllocString(OLESTR("Welt"));
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, greeting->Greet(name, &text));
    // Built from the BSTR's stored length, so a wrong length fails even when the characters are
    // right.
    EXPECT_EQ(std::u16string(u"Hallo, Welt!"), std::u16string(text, SysStringLen(text)));
    SysFreeString(name);
    SysFreeString(text);

    // A second object comes from the module already loaded: no second DllMain attach.
    HMODULE module = GetModuleHandleA("libvqtestserver.so");
    ASSERT_NE(nullptr, module);
    auto* attachCount =
        reinterpret_cast<LONG (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "TestServerAttachCount")));
    // A baseline taken after the first object. The test compares the count with itself and does
    // not depend on its absolute value.
    LONG attached = attachCount();
    IUnknown* another = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestGreeting, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&another)));
    EXPECT_EQ(module, GetModuleHandleA("libvqtestserver.so"));
    EXPECT_EQ(attached, attachCount());

    // The server stays while objects live, and goes once they are released.
    ASSERT_EQ(S_OK, CoFreeUnusedLibraries());
    EXPECT_EQ(module, GetModuleHandleA("libvqtestserver.so"));
    // Both references have to go; either one left over would keep the module loaded. attachCount
    // points into the module and must not be called after the next CoFreeUnusedLibraries.
    another->Release();
    greeting->Release();
    ASSERT_EQ(S_OK, CoFreeUnusedLibraries());
    EXPECT_EQ(nullptr, GetModuleHandleA("libvqtestserver.so"));
}

TEST_F(SystemActivation, ProgIdLookups) {
    ASSERT_EQ(S_OK, vqtest::RegisterModule(kServer));
    LPOLESTR progId = nullptr;
    ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_TestGreeting, &progId));
    EXPECT_EQ(std::u16string(u"VQPlatform.TestGreeting.1"), std::u16string(progId));  // the versioned ProgID
    CoTaskMemFree(progId);

    // progId still holds the freed pointer here, so the null check below shows that the failing
    // call clears its output.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, ProgIDFromCLSID(CLSID_HandRegistered, &progId));
    EXPECT_EQ(nullptr, progId);
    CLSID clsid;
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(OLESTR("VQPlatform.NoSuchClass"), &clsid));
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(OLESTR(""), &clsid));

    // Unregistering must remove the ProgID without a version as well, not only the class id.
    ASSERT_EQ(S_OK, vqtest::UnregisterModule(kServer));
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(OLESTR("VQPlatform.TestGreeting"), &clsid));
}

TEST_F(SystemActivation, FailuresOfEachStep) {
    struct Case {
        const char* name;
        const char* serverPath;  // registered for CLSID_HandRegistered; nullptr: not registered
        DWORD context;
        HRESULT expected;
    };
    // The table stores this string's c_str(), so it has to live as long as kCases.
    const std::string noEntry = vqtest::BinPath("libvqnoentry.so");
    // The last two cases use the same module: with an in-process context its missing entry points
    // are the error, while a local-server context ignores the registration and reports the class
    // as unregistered.
    const Case kCases[] = {
        {"unregistered class", nullptr, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
        {"module file missing", "/nonexistent/server.so", CLSCTX_INPROC_SERVER,
         HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"module without entry points", noEntry.c_str(), CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
        {"only out-of-process servers asked for", noEntry.c_str(), CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's registration. The result is ignored because there may be
        // nothing to delete.
        RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID");
        if (c.serverPath) {
            EXPECT_EQ(ERROR_SUCCESS, SHSetValueA(HKEY_CLASSES_ROOT, kHandRegisteredKey, nullptr, REG_SZ, c.serverPath,
                                                 DWORD(std::strlen(c.serverPath) + 1)));
        }
        // A non-null marker, never dereferenced: the null check below passes only if the failing
        // call wrote to the pointer.
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(c.expected, CoCreateInstance(CLSID_HandRegistered, nullptr, c.context, IID_IUnknown,
                                               reinterpret_cast<void**>(&object)));
        EXPECT_EQ(nullptr, object);
    }
}

// Runs `change` in a child process and waits for it.
void InAnotherProcess(const std::function<bool()>& change) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit skips destructors, so the child does not tear down its copy of the fixture and the
    // hive that the parent still uses.
    if (child == 0) _exit(change() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // An ASSERT here leaves only this helper; the calling test records the failure and carries on.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Releases the object at once, so just the HRESULT of the activation remains for the caller to
// compare.
HRESULT CreateGreeting() {
    IUnknown* object = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_TestGreeting, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&object));
    if (object) object->Release();
    return hr;
}

// Activation keeps what it found while the hive is unchanged; every change to the file, by
// another process or written in place, is seen by the next call, also once the file has stood
// unchanged for a while (when a cheap check of the file stands in for reading it).
TEST_F(SystemActivation, SeesChangesOfTheHiveByOthers) {
    ASSERT_EQ(S_OK, vqtest::RegisterModule(kServer));
    ASSERT_EQ(S_OK, CreateGreeting());
    // Lets the file stand unchanged before the next call. Calls without it cover a change that has
    // only just been made.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
    settle();
    ASSERT_EQ(S_OK, CreateGreeting());

    InAnotherProcess([] { return vqtest::UnregisterModule(kServer) == S_OK; });
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CreateGreeting());
    settle();
    // Not finding the class is a result that may be kept too; the registration that follows must
    // replace it.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CreateGreeting());
    InAnotherProcess([] { return vqtest::RegisterModule(kServer) == S_OK; });
    EXPECT_EQ(S_OK, CreateGreeting());

    // The same file, rewritten in place with text of the same length that no longer names the
    // class's server.
    settle();
    ASSERT_EQ(S_OK, CreateGreeting());
    std::stringstream text;
    text << std::ifstream(hive_.HivePath()).rdbuf();
    std::string changed = text.str();
    // The search resumes at the replaced spot, which no longer matches, so the loop moves on and
    // ends. Both names have 14 characters, which keeps the file's length.
    for (size_t at = changed.find("InprocServer32"); at != std::string::npos; at = changed.find("InprocServer32", at))
        changed.replace(at, 14, "InprocServer99");
    // Fails if the hive held no such name, in which case the rewrite would test nothing.
    ASSERT_NE(text.str(), changed);
    // "r+" overwrites from the start without truncating or replacing the file; the length stays
    // equal throughout.
    FILE* file = std::fopen(hive_.HivePath().c_str(), "r+");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(changed.size(), std::fwrite(changed.data(), 1, changed.size(), file));
    // Closing flushes the buffered text, so it must come before the next activation.
    std::fclose(file);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CreateGreeting());
}

TEST(SystemActivationInit, ThreadThatDidNotInitialiseGetsNotInitialized) {
    vqtest::ScopedHive hive;
    ASSERT_EQ(S_OK, vqtest::RegisterModule(kServer));
    IUnknown* object = nullptr;
    EXPECT_EQ(CO_E_NOTINITIALIZED, CoCreateInstance(CLSID_TestGreeting, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                    reinterpret_cast<void**>(&object)));
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // S_FALSE still counts as an initialisation, whereas the refused change of mode after it does
    // not. That makes two to balance at the end.
    EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // Initialisation belongs to the thread.
    HRESULT onOtherThread = S_OK;
    // The join ends the thread before onOtherThread is read.
    std::thread([&] {
        IClassFactory* factory = nullptr;
        onOtherThread = CoGetClassObject(CLSID_TestGreeting, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory));
    }).join();
    EXPECT_EQ(CO_E_NOTINITIALIZED, onOtherThread);
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestGreeting, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&object)));
    object->Release();
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CO_E_NOTINITIALIZED, CoCreateInstance(CLSID_TestGreeting, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                    reinterpret_cast<void**>(&object)));
}

}  // namespace
