// Load and save of a DTAUS file of 100,000 C records with two extension parts each (25.6 MB),
// through the component's interfaces (IPersistStreamInit on a memory stream), as a client does it.
// Reports records per second, and for one load into a new object its peak memory over the file size.
#include <cstdio>
#include <string>

#include "VQTALDT2.h"
#include "bench_support.h"

namespace {

constexpr LONG kRecords = 100000;

using bench::Check;

// A file of kRecords C records with two extension parts each.
class Setting : public bench::FileSetting<ITALDTAUSFile> {
public:
    Setting() : FileSetting(u"Veltrion.TALDTAUSFile") {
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
        SetBytes(bench::Save(file));
    }
};

Setting& TheSetting() {
    static Setting setting;
    return setting;
}

void BM_DtausLoad(benchmark::State& state) { bench::MeasureLoad(state, TheSetting(), kRecords); }
void BM_DtausSave(benchmark::State& state) { bench::MeasureSave(state, TheSetting(), kRecords); }
void BM_DtausLoadPeakMemory(benchmark::State& state) { bench::MeasureLoadPeakMemory(state, TheSetting()); }
void BM_DtausGetXml(benchmark::State& state) { bench::MeasureGetXml(state, TheSetting(), kRecords); }
void BM_DtausPutXml(benchmark::State& state) { bench::MeasurePutXml(state, TheSetting(), kRecords); }
void BM_DtausGetXmlPeakMemory(benchmark::State& state) { bench::MeasureGetXmlPeakMemory(state, TheSetting()); }
void BM_DtausPutXmlPeakMemory(benchmark::State& state) { bench::MeasurePutXmlPeakMemory(state, TheSetting()); }

}  // namespace

BENCHMARK(BM_DtausLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DtausSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DtausLoadPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DtausGetXml)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DtausPutXml)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DtausGetXmlPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DtausPutXmlPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
