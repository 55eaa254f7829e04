// Load and save of a DTAUS file of 100,000 C records with two extension parts each (25.6 MB),
// through the component's interfaces (IPersistStreamInit on a memory stream), as a client does it.
// Reports records per second, and for one load into a new object its peak memory over the file size.
#include <atlbase.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "VQTALDT2.h"
#include "bin_folder.h"
#include "module_registration.h"
#include "scoped_hive.h"

namespace {

constexpr LONG kRecords = 100000;

// One value of /proc/self/status in kB (VmRSS, VmHWM).
long StatusKilobytes(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(name);
    while (std::getline(status, line))
        if (line.compare(0, length, name) == 0 && line[length] == ':') return std::stol(line.substr(length + 1));
    return -1;
}

// Starts a new peak (VmHWM) at the current resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
        std::abort();
    }
}

// The process-wide setting: a hive with the module registered, COM, and the file's bytes.
class Setting {
public:
    Setting() {
        Check(CoInitialize(nullptr), "CoInitialize");
        Check(vqtest::RegisterModule(vqtest::BinPath("VQTALDT2.so")), "registration");
        Check(CLSIDFromProgID(u"Veltrion.TALDTAUSFile", &clsid_), "CLSIDFromProgID");
        CComPtr<ITALDTAUSFile> file = NewFile();
        Check(file->put_Type(CComBSTR(u"GK")), "Type");
        Check(file->put_MyBankCode(CComBSTR(u"37040044")), "MyBankCode");
        Check(file->put_MyAccountNumber(CComBSTR(u"532013000")), "MyAccountNumber");
        Check(file->put_MyName(CComBSTR(u"Mustermann GmbH")), "MyName");
        CComBSTR hisName(u"Kunde Nummer\r\nAbteilung Einkauf"), purpose(u"Rechnung 2027-0001\r\nKundennummer 4711");
        for (LONG i = 0; i < kRecords; ++i) {
            CComPtr<ITALDTAUSRecord> record;
            Check(file->RecordAdd(-1, &record), "RecordAdd");
            char digits[16];
            std::snprintf(digits, sizeof digits, "%010ld", static_cast<long>(1000000 + i));
            CComBSTR account(digits);
            Check(record->put_HisBankCode(CComBSTR(u"50010517")), "HisBankCode");
            Check(record->put_HisAccountNumber(account), "HisAccountNumber");
            Check(record->put_TextKey(51), "TextKey");
            CURRENCY amount;
            amount.int64 = (1 + i % 50000) * 100;
            Check(record->put_Amount(amount), "Amount");
            Check(record->put_HisName(hisName), "HisName");
            Check(record->put_Purpose(purpose), "Purpose");
        }
        bytes_ = Save(file);
    }
    ~Setting() { CoUninitialize(); }

    CComPtr<ITALDTAUSFile> NewFile() const {
        CComPtr<ITALDTAUSFile> file;
        Check(file.CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER), "CoCreateInstance");
        return file;
    }

    // A stream over the file's bytes, positioned at its start.
    CComPtr<IStream> Input() const {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
        std::memcpy(GlobalLock(memory), bytes_.data(), bytes_.size());
        GlobalUnlock(memory);
        CComPtr<IStream> stream;
        Check(CreateStreamOnHGlobal(memory, TRUE, &stream), "CreateStreamOnHGlobal");
        return stream;
    }

    static void Load(ITALDTAUSFile* file, IStream* stream) {
        CComPtr<IPersistStreamInit> persist;
        Check(file->QueryInterface(&persist), "QueryInterface");
        Check(persist->Load(stream), "Load");
    }

    static std::string Save(ITALDTAUSFile* file) {
        CComPtr<IStream> stream;
        Check(CreateStreamOnHGlobal(nullptr, TRUE, &stream), "CreateStreamOnHGlobal");
        CComPtr<IPersistStreamInit> persist;
        Check(file->QueryInterface(&persist), "QueryInterface");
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

    size_t Size() const { return bytes_.size(); }

private:
    vqtest::ScopedHive hive_;
    CLSID clsid_{};
    std::string bytes_;
};

Setting& TheSetting() {
    static Setting setting;
    return setting;
}

// Each load goes into a new object; making the stream and freeing the previous object are not timed.
void BM_DtausLoad(benchmark::State& state) {
    Setting& setting = TheSetting();
    CComPtr<ITALDTAUSFile> file;
    for (auto _ : state) {
        state.PauseTiming();
        file.Release();
        file = setting.NewFile();
        CComPtr<IStream> stream = setting.Input();
        state.ResumeTiming();
        Setting::Load(file, stream);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(setting.Size()));
}

void BM_DtausSave(benchmark::State& state) {
    Setting& setting = TheSetting();
    CComPtr<ITALDTAUSFile> file = setting.NewFile();
    Setting::Load(file, setting.Input());
    for (auto _ : state) benchmark::DoNotOptimize(Setting::Save(file));
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(setting.Size()));
}

// One load into a new object: how far the resident size rises above where it stood before.
void BM_DtausLoadPeakMemory(benchmark::State& state) {
    Setting& setting = TheSetting();
    for (auto _ : state) {
        CComPtr<IStream> stream = setting.Input();
        CComPtr<ITALDTAUSFile> file = setting.NewFile();
        malloc_trim(0);
        const long before = StatusKilobytes("VmRSS");
        ResetPeak();
        Setting::Load(file, stream);
        const long peak = StatusKilobytes("VmHWM");
        const double grown = static_cast<double>(peak - before) * 1024.0;
        state.counters["file_MB"] = static_cast<double>(setting.Size()) / 1e6;
        state.counters["peak_MB"] = grown / 1e6;
        state.counters["peak_per_file_size"] = grown / static_cast<double>(setting.Size());
    }
}

}  // namespace

BENCHMARK(BM_DtausLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DtausSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DtausLoadPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
