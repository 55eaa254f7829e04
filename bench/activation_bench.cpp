// Activation cost: CoCreateInstance of a reporting-record class of the module, as a client that
// builds payments calls it, with the module registered in a hive that has stood unchanged for a
// moment (the state of every client after registration). Reports microseconds per call.
#include <chrono>
#include <thread>

#include "VQTALDT2.h"
#include "bench_support.h"

namespace {

using bench::Check;

class Setting {
public:
    Setting() {
        Check(CoInitialize(nullptr), "CoInitialize");
        Check(vqtest::RegisterModule(vqtest::BinPath("VQTALDT2.so")), "registration");
        // A hive written a moment ago is read again on each call until its time has settled.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~Setting() { CoUninitialize(); }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

private:
    vqtest::ScopedHive hive_;
};

void BM_CoCreateInstance(benchmark::State& state) {
    static Setting setting;
    for (auto _ : state) {
        CComPtr<ITALDTAZV_W_Record> record;
        Check(record.CoCreateInstance(CLSID_TALDTAZV_W_Record, nullptr, CLSCTX_INPROC_SERVER), "CoCreateInstance");
        benchmark::DoNotOptimize(record.p);
    }
}

}  // namespace

BENCHMARK(BM_CoCreateInstance)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

BENCHMARK_MAIN();
