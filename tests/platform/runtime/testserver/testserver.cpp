// A small in-process server for the runtime's tests and the demonstration: a hand-written class
// factory and one greeting object, with the four server entry points and string, DTD and named
// resources compiled in from testserver.rc.
#include "testgreeting.h"

#include <objbase.h>
#include <oleauto.h>
#include <shlwapi.h>
#include <windows.h>

#include <atomic>
#include <string>

namespace {

// Serves greeting objects through one static class factory and writes or removes the registry
// entries by which clients find it. DllMain keeps the module handle, from which DllRegisterServer
// later derives the path to register. DllGetClassObject hands out the factory, whose
// CreateInstance makes a Greeting. Living objects and locks are counted in two globals, and
// DllCanUnloadNow agrees to unloading only when both are zero.
HINSTANCE gInstance = nullptr;
std::atomic<LONG> gAttachCount{0};
std::atomic<LONG> gObjects{0};
// Counts references to the factory as well as LockServer calls.
std::atomic<LONG> gLocks{0};

class Greeting final : public ITestGreeting {
public:
    Greeting() { ++gObjects; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITestGreeting) {
            *ppv = static_cast<ITestGreeting*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because no member may be read once the object has deleted
        // itself.
        ULONG left = --references_;
        if (left == 0) {
            delete this;
            // A global, so it can still be changed after the delete; the module thus counts as in
            // use while the destructor runs.
            --gObjects;
        }
        return left;
    }
    STDMETHODIMP Greet(BSTR name, BSTR* greeting) override {
        if (!greeting) return E_POINTER;
        std::u16string text = u"Hallo, ";
        // A null BSTR stands for the empty string and gives "Hallo, !". SysStringLen also keeps
        // zero characters inside the name.
        if (name) text.append(name, SysStringLen(name));
        text += u"!";
        *greeting = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *greeting ? S_OK : E_OUTOFMEMORY;
    }

private:
    // Starts at zero: the creator has to take the first reference, as CreateInstance does.
    std::atomic<ULONG> references_{0};
};

class Factory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is static: it lives as long as the module, and only counts as a lock.
    STDMETHODIMP_(ULONG) AddRef() override { return ++gLocks; }
    // Nothing is deleted at zero, and the result is the module's lock count, LockServer's share
    // included.
    STDMETHODIMP_(ULONG) Release() override { return --gLocks; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = new Greeting;
        // Holds the object during QueryInterface. On success the count goes 1, 2, 1 and the caller
        // keeps the last reference; on an unknown interface it goes 1, 0 and Release deletes the
        // object.
        object->AddRef();
        HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        lock ? ++gLocks : --gLocks;
        return S_OK;
    }
};

Factory gFactory;

std::string ClassKey() {
    OLECHAR wide[39];
    StringFromGUID2(CLSID_TestGreeting, wide, 39);
    // The 38 characters are hex digits, hyphens and braces, so narrowing them one by one loses
    // nothing.
    return "CLSID\\" + std::string(wide, wide + 38);
}

LSTATUS SetText(const std::string& key, const char* value, const std::string& text) {
    // A null value name sets the key's default value. The size includes the terminator, as REG_SZ
    // data should.
    return SHSetValueA(HKEY_CLASSES_ROOT, key.c_str(), value, REG_SZ, text.c_str(), DWORD(text.size() + 1));
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        gInstance = instance;
        ++gAttachCount;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" LONG TestServerAttachCount() { return gAttachCount; }
extern "C" HINSTANCE TestServerInstance() { return gInstance; }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_TestGreeting) return CLASS_E_CLASSNOTAVAILABLE;
    // QueryInterface takes the caller's reference, which counts as a lock until the caller
    // releases the factory.
    return gFactory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() { return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
    char path[MAX_PATH * 4];
    DWORD length = GetModuleFileNameA(gInstance, path, sizeof path);
    // A path that does not fit is cut and reported with the full buffer size, so this test also
    // keeps a truncated path out of the registry.
    if (length == 0 || length >= sizeof path) return SELFREG_E_CLASS;
    std::string clsidKey = ClassKey();
    // Skips the six characters of "CLSID\" and leaves the GUID in braces.
    std::string clsid = clsidKey.substr(6);
    const struct {
        std::string key;
        const char* value;
        std::string text;
    } entries[] = {
        {clsidKey, nullptr, "VQPlatform TestGreeting Class"},
        {clsidKey + "\\InprocServer32", nullptr, path},
        {clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {clsidKey + "\\ProgID", nullptr, kTestGreetingProgId},
        {clsidKey + "\\VersionIndependentProgID", nullptr, kTestGreetingIndependentProgId},
        {kTestGreetingProgId, nullptr, "VQPlatform TestGreeting Class"},
        {std::string(kTestGreetingProgId) + "\\CLSID", nullptr, clsid},
        {kTestGreetingIndependentProgId, nullptr, "VQPlatform TestGreeting Class"},
        {std::string(kTestGreetingIndependentProgId) + "\\CLSID", nullptr, clsid},
        {std::string(kTestGreetingIndependentProgId) + "\\CurVer", nullptr, kTestGreetingProgId},
    };
    for (const auto& entry : entries) {
        // The first failure ends the registration; entries written before it stay.
        if (SetText(entry.key, entry.value, entry.text) != ERROR_SUCCESS) return SELFREG_E_CLASS;
    }
    return S_OK;
}

STDAPI DllUnregisterServer() {
    for (const std::string& key :
         {ClassKey(), std::string(kTestGreetingProgId), std::string(kTestGreetingIndependentProgId)}) {
        LSTATUS status = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
        // A key that is already gone counts as removed, so unregistering twice succeeds.
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return SELFREG_E_CLASS;
    }
    return S_OK;
}
