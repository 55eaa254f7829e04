// Load and save of a DTAZV file of 20,000 payments, each with two W records and one V record
// (30.7 MB), through the component's interfaces (IPersistStreamInit on a memory stream), as a
// client does it. Reports payments per second, and for one load into a new object its peak memory
// over the file size.
#include "VQTALDT2.h"
#include "bench_support.h"

namespace {

using bench::Check;

// Also the item count handed to the timed measurements, so their rates count payments, not the W
// and V records beneath them.
constexpr LONG kPayments = 20000;

// A file of kPayments payments, each with two W records and one V record.
class Setting : public bench::FileSetting<ITALDTAZVFile> {
public:
    // The base constructor has already started COM, registered the module and resolved the ProgID,
    // which NewFile needs. The file is built through the setters once, and only its saved bytes
    // are kept for the measurements.
    Setting() : FileSetting(u"Veltrion.TALDTAZVFile") {
        CComPtr<ITALDTAZVFile> file = NewFile();
        Check(file->put_FirstBankCode(CComBSTR(u"37040044")), "FirstBankCode");
        Check(file->put_MyNumber(CComBSTR(u"532013000")), "MyNumber");
        Check(file->put_MyAddress(CComBSTR(u"Mustermann GmbH\r\nHauptstraße 1\r\n50667 Köln")), "MyAddress");
        // Made once outside the loop, since these texts are the same for all payments; CR LF
        // separates the lines within one value.
        CComBSTR hisAddress(u"Acme Tools Inc\r\n100 Main Street\r\nSpringfield"),
            purpose(u"Rechnung 2027-0001\r\nMaschinenteile");
        for (LONG i = 0; i < kPayments; ++i) {
            CComPtr<ITALDTAZVRecord> payment;
            // The file itself makes the payment and hands it out, so the setters below fill a
            // record that already belongs to the file.
            Check(file->RecordAdd(-1, &payment), "RecordAdd");
            Check(payment->put_MyAccountCurrency(CComBSTR(u"EUR")), "MyAccountCurrency");
            Check(payment->put_MyAccountNumber(CComBSTR(u"532013000")), "MyAccountNumber");
            Check(payment->put_HisBankCode(CComBSTR(u"CHASUS33XXX")), "HisBankCode");
            Check(payment->put_HisCountryCode(CComBSTR(u"US")), "HisCountryCode");
            Check(payment->put_HisAddress(hisAddress), "HisAddress");
            Check(payment->put_HisAccountNumber(CComBSTR(u"123456789")), "HisAccountNumber");
            Check(payment->put_Currency(CComBSTR(u"USD")), "Currency");
            CURRENCY amount;
            // CURRENCY counts 1/10000 units, so i = 0 gives 10000 (1.00) and i = 49999 gives
            // 500000000 (50000.00); i = 50000 starts again at 1.00. The largest product still fits
            // a 32-bit LONG.
            amount.int64 = (1 + i % 50000) * 10000;
            Check(payment->put_Amount(amount), "Amount");
            Check(payment->put_Purpose(purpose), "Purpose");
            AddReportingRecords(payment);
        }
        // Must come last: SetBytes takes the memcpy, read and load reference times over exactly
        // these bytes.
        SetBytes(bench::Save(file));
    }

private:
    // Two W records and one V record of their own.
    static void AddReportingRecords(ITALDTAZVRecord* payment) {
        // Unlike payments, reporting records are created on their own by CLSID, filled, and then
        // added to the payment's collection, which is reached through IDispatch and queried for
        // its typed interface.
        CComPtr<IDispatch> dispatch;
        Check(payment->get_ReportingRecordsW(&dispatch), "ReportingRecordsW");
        CComQIPtr<ITALDTAZV_W_Records> wRecords(dispatch);
        for (int k = 0; k < 2; ++k) {
            CComPtr<ITALDTAZV_W_Record> w;
            Check(w.CoCreateInstance(CLSID_TALDTAZV_W_Record, nullptr, CLSCTX_INPROC_SERVER), "W record");
            // Gives the two records types 1 and 2.
            Check(w->put_TransactionType(1 + k), "TransactionType");
            Check(w->put_CodeNumber(201), "CodeNumber");
            Check(w->put_Country(CComBSTR(u"USA")), "Country");
            Check(w->put_Info(CComBSTR(u"Lizenzgebühren für das erste Quartal")), "Info");
            Check(wRecords->Add(w, -1), "Add W");
        }
        // The pointer is reused for the V collection: taking the address of a CComPtr that still
        // holds an object would leak that reference. wRecords keeps its own.
        dispatch.Release();
        Check(payment->get_ReportingRecordsV(&dispatch), "ReportingRecordsV");
        CComQIPtr<ITALDTAZV_V_Records> vRecords(dispatch);
        CComPtr<ITALDTAZV_V_Record> v;
        Check(v.CoCreateInstance(CLSID_TALDTAZV_V_Record, nullptr, CLSCTX_INPROC_SERVER), "V record");
        Check(v->put_GoodsPurchased(CComBSTR(u"Werkzeugmaschinen")), "GoodsPurchased");
        Check(v->put_GoodsChapter(84), "GoodsChapter");
        Check(v->put_Country(CComBSTR(u"USA")), "Country");
        Check(vRecords->Add(v, -1), "Add V");
    }
};

// Built on the first call and shared by all benchmarks here. Google Benchmark may call a function
// several times to find its iteration count, and the static keeps that from rebuilding the file.
// The call is evaluated before the measuring loop starts, so building is not timed.
Setting& TheSetting() {
    static Setting setting;
    return setting;
}

void BM_DtazvLoad(benchmark::State& state) { bench::MeasureLoad(state, TheSetting(), kPayments); }
void BM_DtazvSave(benchmark::State& state) { bench::MeasureSave(state, TheSetting(), kPayments); }
void BM_DtazvLoadPeakMemory(benchmark::State& state) { bench::MeasureLoadPeakMemory(state, TheSetting()); }
void BM_DtazvGetXml(benchmark::State& state) { bench::MeasureGetXml(state, TheSetting(), kPayments); }
void BM_DtazvPutXml(benchmark::State& state) { bench::MeasurePutXml(state, TheSetting(), kPayments); }
void BM_DtazvGetXmlPeakMemory(benchmark::State& state) { bench::MeasureGetXmlPeakMemory(state, TheSetting()); }
void BM_DtazvPutXmlPeakMemory(benchmark::State& state) { bench::MeasurePutXmlPeakMemory(state, TheSetting()); }

}  // namespace

BENCHMARK(BM_DtazvLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DtazvSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// One iteration is enough: the peak counters are assigned, not summed, so further passes would
// only overwrite them.
BENCHMARK(BM_DtazvLoadPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DtazvGetXml)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DtazvPutXml)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DtazvGetXmlPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DtazvPutXmlPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
