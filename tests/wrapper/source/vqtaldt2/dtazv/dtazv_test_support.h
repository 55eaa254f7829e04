// What the DTAZV tests share: the client side of every component test (client_support.h), DTAZV
// fixtures written field by field at the offsets of the format's byte tables (never by the writer
// under test), and the steps that reach the payments and their reporting records.
#pragma once

#include <atlbase.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "VQTALDT2.h"
#include "client_support.h"

namespace dtazvtest {

// The client side that every component test shares.
using namespace clienttest;

// ---- fixtures ---------------------------------------------------------------------------------

// The Q record of the fixtures: a two-line address, execution date 2 March 2025, forwarded.
inline std::string QRecord() {
    return RecordBytes(256)
        .Put(0, "0256Q")
        .Put(5, "37040044")
        .Put(13, "0012345678")
        .Text(23, 35, "FIRMA MUSTER GMBH")
        .Text(58, 35, "HAUPTSTRASSE 1")
        .Put(163, "250301")
        .Put(169, "07")
        .Put(171, "250302")
        .Put(177, "J")
        .Put(178, "42")
        .Put(180, "00999995")
        .Bytes();
}

// A T record of amount (17 digits, thousandths) and reportingRecords (2 digits).
inline std::string TRecord(std::string_view amount = "00000000001234560", std::string_view reportingRecords = "00") {
    return RecordBytes(768)
        .Put(0, "0768T")
        .Put(5, "37040044")
        .Put(13, "EUR")
        .Put(16, "0532013000")
        .Put(26, "000000")
        .Put(32, "00000000")
        .Put(43, "0000000000")
        .Text(53, 11, "COBADEFFXXX")
        .Put(64, "DE ")
        .Text(67, 35, "COMMERZBANK")
        .Put(207, "US ")
        .Text(210, 35, "JOHN DOE")
        .Text(245, 35, "NEW YORK")
        .Text(420, 35, "US12345678")
        .Put(455, "USD")
        .Put(458, amount)
        .Text(475, 35, "INVOICE 4711")
        .Put(615, "00000000")
        .Put(648, "00")
        .Put(650, "00")
        .Text(652, 27, "REF 1")
        .Put(714, "0")
        .Put(766, reportingRecords)
        .Bytes();
}

// A W record: transaction type 2, code 123, amount 1234.5 (twelve digits, tenths).
inline std::string WRecord(std::string_view info = "DIVIDEND") {
    return RecordBytes(256)
        .Put(0, "0256W")
        .Put(5, "2")
        .Put(6, "123")
        .Text(9, 7, "USA")
        .Put(16, "US ")
        .Text(19, 7, "DEUTSCH")
        .Put(26, "DEU")
        .Put(29, "000000012345")
        .Text(41, 140, info)
        .Bytes();
}

// A V record: goods chapter 84, price 99.9, direct merchanting.
inline std::string VRecord() {
    return RecordBytes(256)
        .Put(0, "0256V")
        .Text(5, 27, "MASCHINEN")
        .Put(32, "84")
        .Put(34, "0000000")
        .Text(41, 7, "JAPAN")
        .Put(48, "JP ")
        .Put(51, "000000000999")
        .Put(63, "JN N")
        .Text(67, 27, "TEILE")
        .Put(94, "12")
        .Put(96, "0000000")
        .Put(103, "0612")
        .Text(107, 7, "CHINA")
        .Put(114, "CN ")
        .Put(117, "000000000500")
        .Text(129, 40, "TRANSIT")
        .Bytes();
}

inline std::string ZRecord(std::string_view checkSum, std::string_view count) {
    return RecordBytes(256).Put(0, "0256Z").Put(5, checkSum).Put(20, count).Bytes();
}

// The module registered in a hive of the test's own, and the DTAZV objects.
class DtazvTest : public clienttest::ModuleTest {
protected:
    // A new file object, created by ProgID as a client does it.
    CComPtr<ITALDTAZVFile> NewFile() { return NewObject<ITALDTAZVFile>(u"Veltrion.TALDTAZVFile"); }
    template <class Interface>
    CComPtr<Interface> NewReportingRecord(REFCLSID clsid) {
        return NewObject<Interface>(clsid);
    }

    static CComPtr<ITALDTAZVRecord> Add(ITALDTAZVFile* file, LONG before = -1) {
        CComPtr<ITALDTAZVRecord> record;
        EXPECT_EQ(S_OK, file->RecordAdd(before, &record));
        return record;
    }
    static CComPtr<ITALDTAZVRecord> Item(ITALDTAZVFile* file, LONG index) {
        CComPtr<ITALDTAZVRecord> record;
        EXPECT_EQ(S_OK, file->get_RecordItem(index, &record));
        return record;
    }
    template <class Collection>
    static CComPtr<Collection> CollectionOf(ITALDTAZVRecord* record, HRESULT (ITALDTAZVRecord::*get)(IDispatch**)) {
        CComPtr<IDispatch> dispatch;
        EXPECT_EQ(S_OK, (record->*get)(&dispatch));
        CComQIPtr<Collection> collection(dispatch);
        EXPECT_TRUE(collection);
        return CComPtr<Collection>(collection.p);
    }
    static CComPtr<ITALDTAZV_W_Records> WRecords(ITALDTAZVRecord* record) {
        return CollectionOf<ITALDTAZV_W_Records>(record, &ITALDTAZVRecord::get_ReportingRecordsW);
    }
    static CComPtr<ITALDTAZV_V_Records> VRecords(ITALDTAZVRecord* record) {
        return CollectionOf<ITALDTAZV_V_Records>(record, &ITALDTAZVRecord::get_ReportingRecordsV);
    }
    static LONG Count(ITALDTAZVFile* file) {
        LONG count = -1;
        EXPECT_EQ(S_OK, file->get_RecordCount(&count));
        return count;
    }
    template <class Collection>
    static LONG CountOf(Collection* collection) {
        LONG count = -1;
        EXPECT_EQ(S_OK, collection->get_Count(&count));
        return count;
    }
};

}  // namespace dtazvtest
