// The DTAZV interfaces as a script sees them: the dispatch ids of their members, and a payment
// with a reporting record made through IDispatch alone.
#include <string>

#include "dispatch_by_name.h"
#include "dtazv_test_support.h"

namespace dtazvtest {
namespace {

class DtazvDispatch : public DtazvTest {};

using vqtest::DispatchIdOf;
using vqtest::InvokeByName;

VARIANT Long(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// Three kinds of id meet here: DISPID_NEWENUM lets a script walk the list with For Each,
// DISPID_VALUE makes a member the default one, so that file(0) works, and the plain numbers are
// what a client bound early has compiled in. Moving a member to another number would break such a
// client.
TEST_F(DtazvDispatch, MembersHaveTheirDispatchIds) {
    CComPtr<ITALDTAZVFile> file = NewFile();
    CComPtr<ITALDTAZVRecord> payment = Add(file);
    CComPtr<ITALDTAZV_W_Records> wRecords = WRecords(payment);
    CComPtr<ITALDTAZV_W_Record> w = NewReportingRecord<ITALDTAZV_W_Record>(CLSID_TALDTAZV_W_Record);
    struct Case {
        IDispatch* object;
        const char16_t* name;
        DISPID id;
    };
    const Case cases[] = {
        {file, u"_NewEnum", DISPID_NEWENUM},
        {file, u"Load", 0x60020001},
        {file, u"FirstBankCode", 0x60020007},
        {file, u"CompanyId", 0x60020017},
        {file, u"AmountCheckSum", 0x60020019},
        {file, u"RecordItem", DISPID_VALUE},
        {file, u"RecordClear", 0x6002001E},
        {payment, u"MyBankCode", 0x60020000},
        {payment, u"ReportingKey", 0x60020034},
        {payment, u"ReportingRecordsU", 0x60020036},
        {payment, u"ReportingRecordsW", 0x60020038},
        {wRecords, u"Item", DISPID_VALUE},
        {wRecords, u"Clear", 0x60020005},
        {w, u"Info", 0x6002000E},
    };
    for (const Case& c : cases) {
        // The name is narrowed unit by unit for the failure message, which loses nothing as the
        // names are ASCII.
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        EXPECT_EQ(c.id, DispatchIdOf(c.object, c.name));
    }
}

TEST_F(DtazvDispatch, ScriptMakesAPaymentWithAReportingRecord) {
    CComPtr<ITALDTAZVFile> file = NewFile();
    VARIANT record;
    VariantInit(&record);
    ASSERT_EQ(S_OK, InvokeByName(file, u"RecordAdd", DISPATCH_METHOD, {}, &record));  // the default -1 appends
    // pdispVal is meaningful only under VT_DISPATCH, so the test stops here on another type.
    ASSERT_EQ(VT_DISPATCH, record.vt);
    VARIANT currency;
    VariantInit(&currency);
    currency.vt = VT_BSTR;
    currency.bstrVal = SysAllocString(u"usd");
    EXPECT_EQ(S_OK, InvokeByName(record.pdispVal, u"Currency", DISPATCH_PROPERTYPUT, {currency}, nullptr));
    // The caller still owns its arguments after the call, so the string is freed here.
    VariantClear(&currency);
    VARIANT collection;
    VariantInit(&collection);
    ASSERT_EQ(S_OK, InvokeByName(record.pdispVal, u"ReportingRecordsW", DISPATCH_PROPERTYGET, {}, &collection));
    ASSERT_EQ(VT_DISPATCH, collection.vt);
    CComPtr<ITALDTAZV_W_Record> w = NewReportingRecord<ITALDTAZV_W_Record>(CLSID_TALDTAZV_W_Record);
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    // item borrows the pointer of w without an AddRef and is therefore not cleared: VariantClear
    // would release a reference that w still owns.
    item.pdispVal = w;
    EXPECT_EQ(S_OK, InvokeByName(collection.pdispVal, u"Add", DISPATCH_METHOD, {item}, nullptr));
    VARIANT first;
    VariantInit(&first);
    EXPECT_EQ(S_OK, InvokeByName(collection.pdispVal, u"Item", DISPATCH_PROPERTYGET, {Long(0)}, &first));
    ASSERT_EQ(VT_DISPATCH, first.vt);
    // IsEqualObject compares the IUnknown of both sides, so an equal but separate record would
    // fail. The temporary CComPtr takes its own reference and leaves the one in first to
    // VariantClear.
    EXPECT_TRUE(CComPtr<IDispatch>(first.pdispVal).IsEqualObject(w));
    VariantClear(&first);
    VariantClear(&collection);

    // Read back through the typed interfaces: usd arrived upper-cased, and the record landed in
    // the collection that the payment itself holds.
    CComPtr<ITALDTAZVRecord> payment = Item(file, 0);
    EXPECT_EQ(u"USD", Text(payment.p, &ITALDTAZVRecord::get_Currency));
    EXPECT_EQ(1, CountOf(WRecords(payment).p));
    VariantClear(&record);
}

}  // namespace
}  // namespace dtazvtest
