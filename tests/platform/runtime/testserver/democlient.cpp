// The demonstration client: creates the test server's object by its version-independent ProgID
// (CLSIDFromProgID, then CoCreateInstance), calls it, and prints what it got.
#include "testgreeting.h"

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The UTF-16 text as UTF-8 (the server's texts are ASCII and Latin-1).
std::string Narrow(const OLECHAR* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        char16_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes carry 5 and 6 bits: U+00FC gives 0xC0 | 0x03 = 0xC3 and then 0x80 | 0x3C =
            // 0xBC.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Returns 1 so that main can report a failed step and pass on the exit code in one statement.
int Fail(const char* step, HRESULT hr) {
    std::fprintf(stderr, "vqdemo: %s failed: 0x%08X\n", step, static_cast<unsigned>(hr));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string progId = argc > 1 ? argv[1] : kTestGreetingIndependentProgId;
    std::u16string wideProgId(progId.begin(), progId.end());
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr)) return Fail("CoInitialize", hr);
    CLSID clsid;
    hr = CLSIDFromProgID(wideProgId.c_str(), &clsid);
    if (FAILED(hr)) return Fail("CLSIDFromProgID", hr);
    // A GUID in braces has 38 characters; the 39th element is for the terminator, which Narrow
    // must not get.
    OLECHAR clsidText[39];
    StringFromGUID2(clsid, clsidText, 39);
    std::printf("%s is class %s\n", progId.c_str(), Narrow(clsidText, 38).c_str());

    ITestGreeting* greeting = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITestGreeting, reinterpret_cast<void**>(&greeting));
    if (FAILED(hr)) return Fail("CoCreateInstance", hr);
    BSTR name = SysAllocString(OLESTR("Welt"));
    BSTR text = nullptr;
    hr = greeting->Greet(name, &text);
    // The caller owns both strings. The greeting text is an allocation of its own, so it may still
    // be read after the object is released below.
    SysFreeString(name);
    greeting->Release();
    if (FAILED(hr)) return Fail("Greet", hr);
    // The length comes from the BSTR itself, not from a search for a terminator.
    std::printf("Greet(\"Welt\") returned \"%s\"\n", Narrow(text, SysStringLen(text)).c_str());
    SysFreeString(text);

    LPOLESTR versioned = nullptr;
    // A failure here only drops the line from the output; the exit code stays 0.
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &versioned))) {
        std::u16string wide(versioned);
        std::printf("ProgIDFromCLSID gives %s\n", Narrow(wide.data(), wide.size()).c_str());
        CoTaskMemFree(versioned);
    }
    // The object was released above, so by now the server no longer counts it when it is asked
    // whether it may be unloaded.
    CoFreeUnusedLibraries();
    CoUninitialize();
    return 0;
}
