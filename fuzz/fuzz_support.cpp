// The invariants of the fuzz targets (fuzz_support.h): an input that a file object accepts saves;
// the saved bytes load again and save to the same bytes; GetXML of the accepted file goes through
// PutXML to an object that saves the same bytes; a refused input gives a failure HRESULT.
#include "fuzz_support.h"

#include <atlbase.h>
#include <objbase.h>
#include <oleauto.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "VQTALDT2.h"
#include "module_registration.h"
#include "scoped_hive.h"

namespace fuzz {
namespace {

[[noreturn]] void Broken(const char* invariant, HRESULT hr = S_OK) {
    std::fprintf(stderr, "invariant broken: %s (HRESULT 0x%08X)\n", invariant, static_cast<unsigned>(hr));
    std::abort();
}

// Checks that a second save gave the bytes of the first; else shows where they part and aborts.
// With VQ_FUZZ_CRASHES_ONLY set, unequal bytes are let pass, so that a campaign looks for
// crashes past the round-trip faults that are known already.
void CheckSameBytes(const std::string& first, const std::string& second, HRESULT hr, const char* invariant) {
    static const bool crashesOnly = std::getenv("VQ_FUZZ_CRASHES_ONLY") != nullptr;
    if (hr != S_OK) Broken(invariant, hr);
    if (first == second || crashesOnly) return;
    size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
    const size_t from = at < 16 ? 0 : at - 16;
    std::fprintf(stderr, "the bytes part at offset %zu (sizes %zu, %zu):\n  first:  %.48s\n  second: %.48s\n", at,
                 first.size(), second.size(), first.c_str() + std::min(from, first.size()),
                 second.c_str() + std::min(from, second.size()));
    Broken(invariant);
}

CComPtr<IUnknown> NewFile(ProgId progId) {
    CLSID clsid{};
    CComPtr<IUnknown> file;
    if (FAILED(CLSIDFromProgID(progId, &clsid)) || FAILED(file.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER)))
        Broken("the file object is created");
    return file;
}

HRESULT Load(IUnknown* file, const std::string& bytes) {
    CComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) Broken("a memory stream is created");
    ULONG written = 0;
    if (!bytes.empty() && stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written) != S_OK)
        Broken("the memory stream takes the input");
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    CComQIPtr<IPersistStreamInit> persist(file);
    return persist->Load(stream);
}

std::string Save(IUnknown* file, HRESULT* hr) {
    CComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) Broken("a memory stream is created");
    CComQIPtr<IPersistStreamInit> persist(file);
    *hr = persist->Save(stream, TRUE);
    HGLOBAL memory = nullptr;
    STATSTG stat{};
    if (FAILED(GetHGlobalFromStream(stream, &memory)) || FAILED(stream->Stat(&stat, STATFLAG_NONAME)))
        Broken("the memory stream gives its bytes");
    const char* data = static_cast<const char*>(GlobalLock(memory));
    std::string bytes(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    return bytes;
}

HRESULT PutXml(IUnknown* file, BSTR xml) {
    CComQIPtr<ITALTransmogrify> transmogrify(file);
    return transmogrify->PutXML(xml);
}

// A call's result is S_OK or a failure: another success code would leave the caller unsure
// whether the whole input was taken.
void CheckResult(HRESULT hr, const char* call) {
    if (SUCCEEDED(hr) && hr != S_OK) Broken(call, hr);
}

void CheckAccepted(ProgId progId, IUnknown* file) {
    HRESULT hr = S_OK;
    const std::string saved = Save(file, &hr);
    if (hr != S_OK) Broken("an accepted input saves", hr);

    CComPtr<IUnknown> reloaded = NewFile(progId);
    hr = Load(reloaded, saved);
    if (hr != S_OK) Broken("the saved bytes load again", hr);
    std::string again = Save(reloaded, &hr);
    CheckSameBytes(saved, again, hr, "the saved bytes load and save to the same bytes");

    CComQIPtr<ITALTransmogrify> transmogrify(file);
    CComBSTR xml;
    hr = transmogrify->GetXML(&xml);
    if (hr != S_OK) Broken("an accepted input gives its XML form", hr);
    CComPtr<IUnknown> fromXml = NewFile(progId);
    hr = PutXml(fromXml, xml);
    if (hr != S_OK) Broken("the XML form goes through PutXML", hr);
    again = Save(fromXml, &hr);
    CheckSameBytes(saved, again, hr, "the XML form saves the same bytes");
}

}  // namespace

void Setup() {
    static std::unique_ptr<vqtest::ScopedHive> hive;
    if (hive) return;
    // The modules stay loaded for the whole process: libFuzzer keeps the coverage counters that
    // they registered when they were first loaded, and an unloaded module would take them along.
    for (const char* path : {VQ_MODULE_PATH, VQ_DOM_MODULE_PATH})
        if (!dlopen(path, RTLD_NOW)) Broken("the modules load");
    hive = std::make_unique<vqtest::ScopedHive>();
    if (FAILED(CoInitialize(nullptr))) Broken("COM is initialised");
    if (FAILED(vqtest::RegisterModule(VQ_MODULE_PATH))) Broken("the module registers");
    if (FAILED(vqtest::RegisterModule(VQ_DOM_MODULE_PATH))) Broken("the DOM registers");
}

void LoadAndCheck(ProgId progId, const uint8_t* data, size_t size) {
    CComPtr<IUnknown> file = NewFile(progId);
    const HRESULT hr = Load(file, std::string(reinterpret_cast<const char*>(data), size));
    CheckResult(hr, "a load gives S_OK or a failure");
    if (hr == S_OK) CheckAccepted(progId, file);
}

void PutXmlAndCheck(ProgId progId, const uint8_t* data, size_t size) {
    const int bytes = static_cast<int>(size);
    const int units =
        size == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(data), bytes, nullptr, 0);
    if (size != 0 && units == 0) return;  // not UTF-8: no text to hand over
    CComBSTR xml(units);
    if (units != 0) MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(data), bytes, xml.m_str, units);
    CComPtr<IUnknown> file = NewFile(progId);
    const HRESULT hr = PutXml(file, xml);
    CheckResult(hr, "PutXML gives S_OK or a failure");
    if (hr == S_OK) CheckAccepted(progId, file);
}

}  // namespace fuzz
