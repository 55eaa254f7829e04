// The test server's one class and interface: a greeting object that the runtime's activation
// tests and the demonstration create by ProgID.
#pragma once

#include <unknwn.h>

// {74158056-6803-4FDF-956D-8EF2C0BD7D1A}
DEFINE_GUID(CLSID_TestGreeting, 0x74158056, 0x6803, 0x4fdf, 0x95, 0x6d, 0x8e, 0xf2, 0xc0, 0xbd, 0x7d, 0x1a);
// {AB6BBEE5-9266-413E-806B-BF39FF7C2459}
DEFINE_GUID(IID_ITestGreeting, 0xab6bbee5, 0x9266, 0x413e, 0x80, 0x6b, 0xbf, 0x39, 0xff, 0x7c, 0x24, 0x59);

inline constexpr const char* kTestGreetingProgId = "VQPlatform.TestGreeting.1";
inline constexpr const char* kTestGreetingIndependentProgId = "VQPlatform.TestGreeting";

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

struct ITestGreeting : public IUnknown {
    // "Hallo, <name>!" as a new BSTR.
    STDMETHOD(Greet)(BSTR name, BSTR* greeting) PURE;
};
DECLARE_UUIDOF(ITestGreeting, IID_ITestGreeting);

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Extra exports of the test server, for the tests: how often DllMain saw the process attach, and
// the module handle it received.
extern "C" LONG TestServerAttachCount();
extern "C" HINSTANCE TestServerInstance();
