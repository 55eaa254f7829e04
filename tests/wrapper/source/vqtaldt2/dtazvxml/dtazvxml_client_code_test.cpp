// Client code that runs in the middle of a walk over the records (a client's reporting record, a
// client's stream, the query of a client's item) and changes the list being walked: the walk
// gives the file as it stood when it began, or fails; it never uses what the change freed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "dtazv_test_support.h"
#include "intruding_stream.h"

namespace dtazvtest {
namespace {

// A client's own W record: fixed values, and client code of the test's choosing inside its first
// getter call or its first query for the record interface. It lives on the stack of the test,
// declared before the file that holds it; its reference count is not used.
class ClientWRecord final : public ITALDTAZV_W_Record {
public:
    std::function<void()> onFirstGet;
    std::function<void()> onFirstQuery;
    // When set, the queries for other interfaces go to this object, as a wrapper's do.
    IUnknown* answersOthers = nullptr;

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        *out = nullptr;
        if (IsEqualIID(iid, IID_ITALDTAZV_W_Record)) {
            if (auto intrusion = std::exchange(onFirstQuery, nullptr)) intrusion();
        } else if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) {
            return answersOthers ? answersOthers->QueryInterface(iid, out) : E_NOINTERFACE;
        }
        *out = static_cast<ITALDTAZV_W_Record*>(this);
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    STDMETHOD(put_TransactionType)(LONG) override { return E_NOTIMPL; }
    STDMETHOD(get_TransactionType)(LONG* value) override { return Give(value, LONG{2}); }
    STDMETHOD(put_CodeNumber)(LONG) override { return E_NOTIMPL; }
    STDMETHOD(get_CodeNumber)(LONG* value) override { return Give(value, LONG{123}); }
    STDMETHOD(put_Country)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(get_Country)(BSTR* value) override { return GiveText(value, u"USA"); }
    STDMETHOD(put_CountryCodeIsoAlpha2)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(get_CountryCodeIsoAlpha2)(BSTR* value) override { return GiveText(value, u"US"); }
    STDMETHOD(put_InvestmentCountry)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(get_InvestmentCountry)(BSTR* value) override { return GiveText(value, u"DEUTSCH"); }
    STDMETHOD(put_InvestmentCountryCodeIsoAlpha2)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(get_InvestmentCountryCodeIsoAlpha2)(BSTR* value) override { return GiveText(value, u"DE"); }
    STDMETHOD(put_Amount)(CURRENCY) override { return E_NOTIMPL; }
    STDMETHOD(get_Amount)(CURRENCY* value) override { return Give(value, Amount(12345000)); }
    STDMETHOD(put_Info)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(get_Info)(BSTR* value) override { return GiveText(value, u"DIVIDEND"); }

private:
    template <class Value>
    HRESULT Give(Value* out, Value value) {
        if (auto intrusion = std::exchange(onFirstGet, nullptr)) intrusion();
        *out = value;
        return S_OK;
    }
    HRESULT GiveText(BSTR* out, const OLECHAR* text) {
        if (auto intrusion = std::exchange(onFirstGet, nullptr)) intrusion();
        *out = SysAllocString(text);
        return S_OK;
    }
};

// The module and the DOM registered.
class DtazvClientCode : public DtazvTest {
protected:
    void SetUp() override {
        DtazvTest::SetUp();
        ASSERT_EQ(S_OK, vqtest::RegisterModule(VQ_DOM_MODULE_PATH));
    }
    // A file of payments loaded from the fixtures; the first one also holds the client's W record.
    CComPtr<ITALDTAZVFile> FileOfPayments(int payments, ClientWRecord* clientRecord) {
        std::string bytes = QRecord();
        for (int i = 0; i < payments; ++i) bytes += TRecord();
        bytes += ZRecord(Digits(1234ull * payments, 15), Digits(payments, 15));
        CComPtr<ITALDTAZVFile> file = NewFile();
        EXPECT_EQ(S_OK, LoadBytes(file, bytes));
        if (clientRecord) {
            EXPECT_EQ(S_OK, WRecords(Item(file, 0))->Add(clientRecord, -1));
        }
        return file;
    }
};

TEST_F(DtazvClientCode, ClientRecordThatEmptiesTheFileDuringSaveOrGetXml) {
    ClientWRecord clientRecord;
    CComPtr<ITALDTAZVFile> file = FileOfPayments(2, &clientRecord);
    const std::string bytes = SaveBytes(file);
    CComQIPtr<ITALTransmogrify> transmogrify(file);
    CComBSTR xml;
    ASSERT_EQ(S_OK, transmogrify->GetXML(&xml));

    clientRecord.onFirstGet = [&] { EXPECT_EQ(S_OK, file->RecordClear()); };
    EXPECT_EQ(bytes, SaveBytes(file));
    EXPECT_EQ(0, Count(file));

    file = FileOfPayments(2, &clientRecord);
    transmogrify = file;
    clientRecord.onFirstGet = [&] { EXPECT_EQ(S_OK, file->RecordClear()); };
    CComBSTR again;
    ASSERT_EQ(S_OK, transmogrify->GetXML(&again));
    EXPECT_EQ(TextOf(xml), TextOf(again));
    EXPECT_EQ(0, Count(file));
}

TEST_F(DtazvClientCode, ClientStreamThatEmptiesTheFileDuringSave) {
    // More than the stream wrapper buffers, so its first Write comes in the middle of the walk.
    CComPtr<ITALDTAZVFile> file = FileOfPayments(30, nullptr);
    const std::string bytes = SaveBytes(file);
    IntrudingStream stream;
    stream.onFirstWrite = [&] { EXPECT_EQ(S_OK, file->RecordClear()); };
    EXPECT_EQ(S_OK, SaveInto(file, &stream));
    EXPECT_EQ(bytes, stream.Bytes());
    EXPECT_EQ(0, Count(file));
}

// Client code that changes a later payment while the file is written changes nothing of what is
// written: a client record's getter (also one that passes other queries to one of the module's
// records), a client stream's Write.
TEST_F(DtazvClientCode, ClientCodeThatChangesALaterPaymentDuringSave) {
    CURRENCY changed;
    changed.int64 = 99990000;
    CComPtr<ITALDTAZV_W_Record> moduleRecord;
    ASSERT_EQ(S_OK, moduleRecord.CoCreateInstance(CLSID_TALDTAZV_W_Record, nullptr, CLSCTX_INPROC_SERVER));
    for (IUnknown* answersOthers : {static_cast<IUnknown*>(nullptr), static_cast<IUnknown*>(moduleRecord.p)}) {
        SCOPED_TRACE(answersOthers ? "client record passing queries on" : "client record");
        ClientWRecord clientRecord;
        clientRecord.answersOthers = answersOthers;
        CComPtr<ITALDTAZVFile> file = FileOfPayments(2, &clientRecord);
        const std::string bytes = SaveBytes(file);
        clientRecord.onFirstGet = [&] { EXPECT_EQ(S_OK, Item(file, 1)->put_Amount(changed)); };
        EXPECT_EQ(bytes, SaveBytes(file));
    }
    SCOPED_TRACE("client stream");
    // More than the stream wrapper buffers, so its first Write comes in the middle of the walk.
    CComPtr<ITALDTAZVFile> file = FileOfPayments(30, nullptr);
    const std::string bytes = SaveBytes(file);
    IntrudingStream stream;
    stream.onFirstWrite = [&] { EXPECT_EQ(S_OK, Item(file, 29)->put_Amount(changed)); };
    EXPECT_EQ(S_OK, SaveInto(file, &stream));
    EXPECT_EQ(bytes, stream.Bytes());
}

TEST_F(DtazvClientCode, AddChecksItsPositionAfterTheQuery) {
    ClientWRecord clientRecord;
    CComPtr<ITALDTAZVFile> file = NewFile();
    CComPtr<ITALDTAZV_W_Records> records = WRecords(Add(file));
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(S_OK, records->Add(NewReportingRecord<ITALDTAZV_W_Record>(CLSID_TALDTAZV_W_Record), -1));

    clientRecord.onFirstQuery = [&] { EXPECT_EQ(S_OK, records->Clear()); };
    EXPECT_EQ(E_INVALIDARG, records->Add(&clientRecord, 2));
    EXPECT_EQ(0, CountOf(records.p));
    // Appending takes the count after the query.
    CComPtr<ITALDTAZV_W_Record> other = NewReportingRecord<ITALDTAZV_W_Record>(CLSID_TALDTAZV_W_Record);
    clientRecord.onFirstQuery = [&] { EXPECT_EQ(S_OK, records->Add(other, -1)); };
    EXPECT_EQ(S_OK, records->Add(&clientRecord, -1));
    EXPECT_EQ(2, CountOf(records.p));
    CComPtr<ITALDTAZV_W_Record> last;
    ASSERT_EQ(S_OK, records->get_Item(1, &last));
    EXPECT_EQ(static_cast<ITALDTAZV_W_Record*>(&clientRecord), last.p);
}

}  // namespace
}  // namespace dtazvtest
