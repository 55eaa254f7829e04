// What the format benchmarks share: the process's memory figures, a failed call as an abort,
// loading and saving a file object through IPersistStreamInit on memory streams, as a client does,
// the process-wide setting that makes file objects (NewFile) and streams over one file's bytes
// (Input, Size), and the measurements over it. Absolute speeds vary with the machine and its load,
// so every timed measurement also reports its time as a multiple of references taken in the same
// run: a memcpy and a read() (from a file in the page cache) of the file's bytes, and for the XML
// conversions a binary load of the same file.
#pragma once

#include <atlbase.h>
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "VQTALDT2.h"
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

// Seconds of this thread's CPU time, in user and kernel mode (page faults included): other
// processes on a busy machine disturb it far less than the wall clock.
inline double Now() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The shortest of `runs` timings of `step`, in seconds: the one least disturbed by the machine.
inline double Shortest(int runs, const std::function<void()>& step) {
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const double start = Now();
        step();
        best = std::min(best, Now() - start);
    }
    return best;
}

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

// A new, empty memory stream.
inline CComPtr<IStream> NewStream() {
    CComPtr<IStream> stream;
    Check(CreateStreamOnHGlobal(nullptr, TRUE, &stream), "CreateStreamOnHGlobal");
    return stream;
}

// Saves the file object into the stream (IPersistStreamInit::Save, clearing the dirty flag).
inline void SaveInto(IUnknown* file, IStream* stream) {
    CComQIPtr<IPersistStreamInit> persist(file);
    if (!persist) Check(E_NOINTERFACE, "QueryInterface");
    Check(persist->Save(stream, TRUE), "Save");
}

// The bytes that a memory stream holds.
inline std::string BytesOf(IStream* stream) {
    HGLOBAL memory = nullptr;
    Check(GetHGlobalFromStream(stream, &memory), "GetHGlobalFromStream");
    STATSTG stat{};
    Check(stream->Stat(&stat, STATFLAG_NONAME), "Stat");
    const char* data = static_cast<const char*>(GlobalLock(memory));
    std::string bytes(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    return bytes;
}

// The bytes of the file object saved into a new memory stream.
inline std::string Save(IUnknown* file) {
    CComPtr<IStream> stream = NewStream();
    SaveInto(file, stream);
    return BytesOf(stream);
}

// The process-wide setting: a hive with the module and the DOM registered, COM, the class the
// ProgID names and the bytes of one saved file of it, which the derived setting builds and stores
// with SetBytes.
template <class File>
class FileSetting {
public:
    explicit FileSetting(const OLECHAR* progId) {
        Check(CoInitialize(nullptr), "CoInitialize");
        Check(vqtest::RegisterModule(vqtest::BinPath("VQTALDT2.so")), "registration");
        Check(vqtest::RegisterModule(vqtest::BinPath("libvqmsxml.so")), "DOM registration");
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
    const std::string& Bytes() const { return bytes_; }

    // The reference times of this run, in seconds: a memcpy of the file's bytes into memory
    // already touched, a read() of them from a file in the page cache, and a binary load
    // (as MeasureLoad times it).
    double MemcpyTime() const { return memcpyTime_; }
    double ReadTime() const { return readTime_; }
    double LoadTime() const { return loadTime_; }

protected:
    // Stores the file's bytes and takes the reference times over them.
    void SetBytes(std::string bytes) {
        bytes_ = std::move(bytes);
        std::vector<char> target(bytes_.size());
        std::memcpy(target.data(), bytes_.data(), bytes_.size());
        memcpyTime_ = Shortest(9, [&] {
            std::memcpy(target.data(), bytes_.data(), bytes_.size());
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        });
        const std::string path = hive_.Folder() + "/file.bin";
        std::ofstream(path, std::ios::binary).write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
        readTime_ = Shortest(9, [&] {
            const int fd = open(path.c_str(), O_RDONLY);
            size_t done = 0;
            while (done < target.size()) {
                const ssize_t count = read(fd, target.data() + done, target.size() - done);
                if (count <= 0) std::abort();
                done += static_cast<size_t>(count);
            }
            close(fd);
            benchmark::DoNotOptimize(target.data());
        });
        loadTime_ = LoadTime(5);
    }

private:
    // The shortest of `runs` loads into new objects; making the object and the stream not timed.
    double LoadTime(int runs) const {
        double best = 1e30;
        for (int run = 0; run < runs; ++run) {
            auto file = NewFile();
            CComPtr<IStream> stream = Input();
            const double start = Now();
            Load(file, stream);
            best = std::min(best, Now() - start);
        }
        return best;
    }

    vqtest::ScopedHive hive_;
    CLSID clsid_{};
    std::string bytes_;
    double memcpyTime_ = 0, readTime_ = 0, loadTime_ = 0;
};

// The counters of a timed measurement: records per second as Google Benchmark counts them, and
// the mean time of one step (`seconds` over the iterations) as a multiple of the references.
template <class Setting>
void ReportTimes(benchmark::State& state, const Setting& setting, int64_t items, double seconds, bool toLoad) {
    state.SetItemsProcessed(state.iterations() * items);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(setting.Size()));
    const double step = seconds / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["x_memcpy"] = step / setting.MemcpyTime();
    state.counters["x_read"] = step / setting.ReadTime();
    if (toLoad) state.counters["x_load"] = step / setting.LoadTime();
}

// Times `step` in CPU time (Now) besides Google Benchmark's timing, `prepare` (not timed)
// before each.
template <class Prepare, class Step>
double TimeSteps(benchmark::State& state, Prepare prepare, Step step) {
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        const double start = Now();
        step();
        seconds += Now() - start;
    }
    return seconds;
}

// Each load goes into a new object; making the stream and freeing the previous object are not timed.
template <class Setting>
void MeasureLoad(benchmark::State& state, const Setting& setting, int64_t items) {
    decltype(setting.NewFile()) file;
    CComPtr<IStream> stream;
    const double seconds = TimeSteps(
        state,
        [&] {
            file.Release();
            file = setting.NewFile();
            stream = setting.Input();
        },
        [&] { Load(file, stream); });
    ReportTimes(state, setting, items, seconds, false);
}

// Each save goes into a new memory stream; the step is the component's IPersistStreamInit::Save.
// Making the stream and freeing the previous one, with the bytes it holds, are not timed.
template <class Setting>
void MeasureSave(benchmark::State& state, const Setting& setting, int64_t items) {
    auto file = setting.NewFile();
    Load(file, setting.Input());
    CComPtr<IStream> stream;
    const double seconds = TimeSteps(
        state,
        [&] {
            stream.Release();
            stream = NewStream();
        },
        [&] { SaveInto(file, stream); });
    ReportTimes(state, setting, items, seconds, false);
}

// The file's XML document (ITALTransmogrify::GetXML) of a loaded object.
inline CComBSTR GetXml(IUnknown* file) {
    CComQIPtr<ITALTransmogrify> form(file);
    if (!form) Check(E_NOINTERFACE, "QueryInterface");
    CComBSTR xml;
    Check(form->GetXML(&xml), "GetXML");
    return xml;
}

inline void PutXml(IUnknown* file, BSTR xml) {
    CComQIPtr<ITALTransmogrify> form(file);
    if (!form) Check(E_NOINTERFACE, "QueryInterface");
    Check(form->PutXML(xml), "PutXML");
}

// What libxml2 alone takes for the document that GetXML gives, in seconds (the shortest of three
// runs): one parse of its UTF-8 form from memory without validation, and building a tree of its
// nodes with libxml2's own tree functions (a deep copy of the parsed tree) and writing it. They are
// the floors under PutXML, which parses twice, and under GetXML, which builds and writes a tree of
// the same nodes through the DOM.
struct Libxml2Times {
    double parse = 1e30;
    double buildAndWrite = 1e30;
};

inline std::string Utf8Of(const CComBSTR& text) {
    const int units = static_cast<int>(text.Length());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.m_str, units, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    if (bytes == 0 || WideCharToMultiByte(CP_UTF8, 0, text.m_str, units, out.data(), bytes, nullptr, nullptr) != bytes)
        Check(E_FAIL, "WideCharToMultiByte");
    return out;
}

inline Libxml2Times TimeLibxml2(const CComBSTR& xml) {
    const std::string text = Utf8Of(xml);
    constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_COMPACT | XML_PARSE_HUGE;
    Libxml2Times times;
    for (int run = 0; run < 3; ++run) {
        double start = Now();
        xmlDoc* document = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kOptions);
        times.parse = std::min(times.parse, Now() - start);
        if (document == nullptr) Check(E_FAIL, "xmlReadMemory");
        start = Now();
        xmlDoc* copy = xmlCopyDoc(document, 1);
        xmlBuffer* written = xmlBufferCreate();
        if (copy == nullptr || written == nullptr || xmlNodeDump(written, copy, xmlDocGetRootElement(copy), 0, 0) < 0)
            Check(E_FAIL, "libxml2 tree");
        times.buildAndWrite = std::min(times.buildAndWrite, Now() - start);
        xmlBufferFree(written);
        xmlFreeDoc(copy);
        xmlFreeDoc(document);
    }
    return times;
}

// GetXML of a loaded object; the document is freed untimed.
template <class Setting>
void MeasureGetXml(benchmark::State& state, const Setting& setting, int64_t items) {
    auto file = setting.NewFile();
    Load(file, setting.Input());
    CComBSTR xml;
    const double seconds = TimeSteps(
        state, [&] { xml.Empty(); }, [&] { xml = GetXml(file); });
    state.counters["xml_per_file_size"] = static_cast<double>(xml.Length()) * 2.0 / static_cast<double>(setting.Size());
    ReportTimes(state, setting, items, seconds, true);
    state.counters["libxml2_tree_x_load"] = TimeLibxml2(xml).buildAndWrite / setting.LoadTime();
}

// PutXML of the file's document into a new object each time; freeing the previous one not timed.
template <class Setting>
void MeasurePutXml(benchmark::State& state, const Setting& setting, int64_t items) {
    CComBSTR xml;
    {
        auto loaded = setting.NewFile();
        Load(loaded, setting.Input());
        xml = GetXml(loaded);
    }
    decltype(setting.NewFile()) file;
    const double seconds = TimeSteps(
        state,
        [&] {
            file.Release();
            file = setting.NewFile();
        },
        [&] { PutXml(file, xml); });
    ReportTimes(state, setting, items, seconds, true);
    state.counters["libxml2_parse_x_load"] = TimeLibxml2(xml).parse / setting.LoadTime();
}

// How far the resident size rises above where it stood before `step` (after `prepare`), as a
// multiple of the binary file's size.
template <class Setting, class Prepare, class Step>
void MeasurePeakMemory(benchmark::State& state, const Setting& setting, Prepare prepare, Step step) {
    for (auto _ : state) {
        auto context = prepare();
        malloc_trim(0);
        const long before = StatusKilobytes("VmRSS");
        ResetPeak();
        step(context);
        const long peak = StatusKilobytes("VmHWM");
        const double grown = static_cast<double>(peak - before) * 1024.0;
        state.counters["file_MB"] = static_cast<double>(setting.Size()) / 1e6;
        state.counters["peak_MB"] = grown / 1e6;
        state.counters["peak_per_file_size"] = grown / static_cast<double>(setting.Size());
    }
}

// One load into a new object.
template <class Setting>
void MeasureLoadPeakMemory(benchmark::State& state, const Setting& setting) {
    MeasurePeakMemory(
        state, setting, [&] { return std::make_pair(setting.NewFile(), setting.Input()); },
        [](auto& context) { Load(context.first, context.second); });
}

// GetXML of a loaded object, the document it returns included.
template <class Setting>
void MeasureGetXmlPeakMemory(benchmark::State& state, const Setting& setting) {
    MeasurePeakMemory(
        state, setting,
        [&] {
            auto file = setting.NewFile();
            Load(file, setting.Input());
            return std::make_pair(file, CComBSTR());
        },
        [](auto& context) { context.second = GetXml(context.first); });
}

// PutXML of the file's document into a new object, the document already in memory.
template <class Setting>
void MeasurePutXmlPeakMemory(benchmark::State& state, const Setting& setting) {
    MeasurePeakMemory(
        state, setting,
        [&] {
            auto loaded = setting.NewFile();
            Load(loaded, setting.Input());
            return std::make_pair(setting.NewFile(), GetXml(loaded));
        },
        [](auto& context) { PutXml(context.first, context.second); });
}

}  // namespace bench
