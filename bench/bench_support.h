// What the format benchmarks share: the process's memory figures, a failed call as an abort,
// loading and saving a file object through IPersistStreamInit on memory streams, as a client does,
// the process-wide setting that makes file objects (NewFile) and streams over one file's bytes
// (Input, Size), and the three measurements over it.
#pragma once

#include <atlbase.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "bin_folder.h"
#include "module_registration.h"
#include "scoped_hive.h"

namespace bench {

// One value of /proc/self/status in kB (VmRSS, VmHWM).
inline long StatusKilobytes(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(name);
    while (std::getline(status, line))
        if (line.compare(0, length, name) == 0 && line[length] == ':') return std::stol(line.substr(length + 1));
    return -1;
}

// Starts a new peak (VmHWM) at the current resident size.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
        std::abort();
    }
}

// A stream over the bytes, positioned at their start.
inline CComPtr<IStream> Input(const std::string& bytes) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    CComPtr<IStream> stream;
    Check(CreateStreamOnHGlobal(memory, TRUE, &stream), "CreateStreamOnHGlobal");
    return stream;
}

inline void Load(IUnknown* file, IStream* stream) {
    CComQIPtr<IPersistStreamInit> persist(file);
    if (!persist) Check(E_NOINTERFACE, "QueryInterface");
    Check(persist->Load(stream), "Load");
}

inline std::string Save(IUnknown* file) {
    CComPtr<IStream> stream;
    Check(CreateStreamOnHGlobal(nullptr, TRUE, &stream), "CreateStreamOnHGlobal");
    CComQIPtr<IPersistStreamInit> persist(file);
    if (!persist) Check(E_NOINTERFACE, "QueryInterface");
    Check(persist->Save(stream, TRUE), "Save");
    HGLOBAL memory = nullptr;
    Check(GetHGlobalFromStream(stream, &memory), "GetHGlobalFromStream");
    STATSTG stat{};
    Check(stream->Stat(&stat, STATFLAG_NONAME), "Stat");
    const char* data = static_cast<const char*>(GlobalLock(memory));
    std::string bytes(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    return bytes;
}

// The process-wide setting: a hive with the module registered, COM, the class the ProgID names and
// the bytes of one saved file of it, which the derived setting builds and stores with SetBytes.
template <class File>
class FileSetting {
public:
    explicit FileSetting(const OLECHAR* progId) {
        Check(CoInitialize(nullptr), "CoInitialize");
        Check(vqtest::RegisterModule(vqtest::BinPath("VQTALDT2.so")), "registration");
        Check(CLSIDFromProgID(progId, &clsid_), "CLSIDFromProgID");
    }
    ~FileSetting() { CoUninitialize(); }
    FileSetting(const FileSetting&) = delete;
    FileSetting& operator=(const FileSetting&) = delete;

    CComPtr<File> NewFile() const {
        CComPtr<File> file;
        Check(file.CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER), "CoCreateInstance");
        return file;
    }
    CComPtr<IStream> Input() const { return bench::Input(bytes_); }
    size_t Size() const { return bytes_.size(); }

protected:
    void SetBytes(std::string bytes) { bytes_ = std::move(bytes); }

private:
    vqtest::ScopedHive hive_;
    CLSID clsid_{};
    std::string bytes_;
};

// Each load goes into a new object; making the stream and freeing the previous object are not timed.
template <class Setting>
void MeasureLoad(benchmark::State& state, const Setting& setting, int64_t items) {
    decltype(setting.NewFile()) file;
    for (auto _ : state) {
        state.PauseTiming();
        file.Release();
        file = setting.NewFile();
        CComPtr<IStream> stream = setting.Input();
        state.ResumeTiming();
        Load(file, stream);
    }
    state.SetItemsProcessed(state.iterations() * items);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(setting.Size()));
}

template <class Setting>
void MeasureSave(benchmark::State& state, const Setting& setting, int64_t items) {
    auto file = setting.NewFile();
    Load(file, setting.Input());
    for (auto _ : state) benchmark::DoNotOptimize(Save(file));
    state.SetItemsProcessed(state.iterations() * items);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(setting.Size()));
}

// One load into a new object: how far the resident size rises above where it stood before.
template <class Setting>
void MeasureLoadPeakMemory(benchmark::State& state, const Setting& setting) {
    for (auto _ : state) {
        CComPtr<IStream> stream = setting.Input();
        auto file = setting.NewFile();
        malloc_trim(0);
        const long before = StatusKilobytes("VmRSS");
        ResetPeak();
        Load(file, stream);
        const long peak = StatusKilobytes("VmHWM");
        const double grown = static_cast<double>(peak - before) * 1024.0;
        state.counters["file_MB"] = static_cast<double>(setting.Size()) / 1e6;
        state.counters["peak_MB"] = grown / 1e6;
        state.counters["peak_per_file_size"] = grown / static_cast<double>(setting.Size());
    }
}

}  // namespace bench
