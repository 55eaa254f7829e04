// What the DTAZV tests share: a registry hive of the test's own with the module registered and
// COM initialised, loading and saving byte strings through IPersistStreamInit, the thread's error
// object, and DTAZV fixtures written field by field at the offsets of the format's byte tables
// (never by the writer under test).
#pragma once

#include <atlbase.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "VQTALDT2.h"
#include "bin_folder.h"
#include "module_registration.h"
#include "scoped_hive.h"

namespace dtazvtest {

// ---- fixtures ---------------------------------------------------------------------------------

// The number in width digits, zero-filled on the left.
inline std::string Digits(unsigned long long value, size_t width) {
    std::string text = std::to_string(value);
    return std::string(width - std::min(width, text.size()), '0') + text;
}

// A record buffer that starts all blank; Put writes a field's exact bytes at its offset, Text a
// text blank-filled to its width.
class RecordBytes {
public:
    explicit RecordBytes(size_t size) : bytes_(size, ' ') {}
    RecordBytes& Put(size_t offset, std::string_view field) {
        EXPECT_LE(offset + field.size(), bytes_.size()) << "field beyond the record";
        bytes_.replace(offset, field.size(), field);
        return *this;
    }
    RecordBytes& Text(size_t offset, size_t width, std::string_view text) {
        std::string field(text);
        field.resize(width, ' ');
        return Put(offset, field);
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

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

// ---- COM side ---------------------------------------------------------------------------------

// The thread's error object as the client reads it (taken, so it is gone afterwards).
struct ErrorObject {
    bool present = false;
    std::u16string description;
    std::u16string source;
};

inline std::u16string TextOf(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

inline ErrorObject TakeErrorObject() {
    ErrorObject result;
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return result;
    result.present = true;
    CComBSTR description, source;
    info->GetDescription(&description);
    info->GetSource(&source);
    result.description = TextOf(description);
    result.source = TextOf(source);
    return result;
}

// The invalid-value message for a field id and value.
inline std::u16string InvalidValue(std::u16string_view fieldId, std::u16string_view value) {
    return u"Fehler im Feld >" + std::u16string(fieldId) + u"< der Wert >" + std::u16string(value) +
           u"< ist ungültig!";
}

// 8-bit text widened byte for unit, the way the component reads it.
inline std::u16string Widen(std::string_view text) {
    std::u16string wide;
    for (unsigned char byte : text) wide.push_back(byte);
    return wide;
}

inline CURRENCY Amount(LONGLONG units) {
    CURRENCY value;
    value.int64 = units;
    return value;
}

// A hive of the test's own with the module registered, and COM initialised.
class DtazvTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        ASSERT_EQ(S_OK, vqtest::RegisterModule(vqtest::BinPath("VQTALDT2.so")));
    }
    void TearDown() override { CoUninitialize(); }

    // A new file object, created by ProgID as a client does it.
    CComPtr<ITALDTAZVFile> NewFile() {
        CLSID clsid{};
        EXPECT_EQ(S_OK, CLSIDFromProgID(u"Veltrion.TALDTAZVFile", &clsid));
        CComPtr<ITALDTAZVFile> file;
        EXPECT_EQ(S_OK, file.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER));
        return file;
    }
    template <class Interface>
    CComPtr<Interface> NewReportingRecord(REFCLSID clsid) {
        CComPtr<Interface> record;
        EXPECT_EQ(S_OK, record.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER));
        return record;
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
    static CComPtr<Collection> CollectionOf(ITALDTAZVRecord* record,
                                            HRESULT (ITALDTAZVRecord::*get)(IDispatch**)) {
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
    static VARIANT_BOOL IsDirty(ITALDTAZVFile* file) {
        VARIANT_BOOL dirty = 0;
        EXPECT_EQ(S_OK, file->get_IsDirty(&dirty));
        return dirty;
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

    // A text property read through its getter.
    template <class Interface>
    static std::u16string Text(Interface* object, HRESULT (Interface::*get)(BSTR*)) {
        CComBSTR value;
        EXPECT_EQ(S_OK, (object->*get)(&value));
        return TextOf(value);
    }

    // Loads bytes through IPersistStreamInit and returns the load's HRESULT.
    static HRESULT LoadBytes(ITALDTAZVFile* file, const std::string& bytes) {
        CComPtr<IStream> stream;
        EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
        ULONG written = 0;
        if (!bytes.empty()) {
            EXPECT_EQ(S_OK, stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written));
        }
        LARGE_INTEGER start{};
        EXPECT_EQ(S_OK, stream->Seek(start, STREAM_SEEK_SET, nullptr));
        CComPtr<IPersistStreamInit> persist;
        EXPECT_EQ(S_OK, file->QueryInterface(&persist));
        return persist->Load(stream);
    }

    // Saves through IPersistStreamInit; the bytes, and the result in *result (else S_OK expected).
    static std::string SaveBytes(ITALDTAZVFile* file, HRESULT* result = nullptr) {
        CComPtr<IStream> stream;
        EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
        CComPtr<IPersistStreamInit> persist;
        EXPECT_EQ(S_OK, file->QueryInterface(&persist));
        const HRESULT hr = persist->Save(stream, TRUE);
        if (result)
            *result = hr;
        else
            EXPECT_EQ(S_OK, hr);
        HGLOBAL memory = nullptr;
        EXPECT_EQ(S_OK, GetHGlobalFromStream(stream, &memory));
        STATSTG stat{};
        EXPECT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
        const char* data = static_cast<const char*>(GlobalLock(memory));
        std::string bytes(data, data + stat.cbSize.QuadPart);
        GlobalUnlock(memory);
        return bytes;
    }

    vqtest::ScopedHive hive_;
};

}  // namespace dtazvtest
