// What the tests of the DTAUS XML form share: the DTAUS test fixture with the DOM registered, GetXML
// and PutXML through ITALTransmogrify (xml_form_support.h), and the comparison of two file objects
// property by property.
#pragma once

#include <string>
#include <vector>

#include "dtaus_test_support.h"
#include "xml_form_support.h"

namespace dtaustest {

// DtausTest with the DOM registered in the same hive, as the XML form creates it through COM.
class DtausXmlTest : public DtausTest {
protected:
    void SetUp() override {
        DtausTest::SetUp();
        ASSERT_EQ(S_OK, vqtest::RegisterModule(VQ_DOM_MODULE_PATH));
    }
};

// Every property of the file and of each record, each as text, for comparing two file objects.
// Two forms that the XML form does not carry are left out: line breaks count as LF alone (XML
// gives every CR LF back as LF), and BankInternal, which the document does not hold.
inline std::vector<std::u16string> Snapshot(ITALDTAUSFile* file) {
    std::vector<std::u16string> values;
    auto number = [&values](double value) { values.push_back(Widen(std::to_string(value))); };
    for (auto get : {&ITALDTAUSFile::get_Type, &ITALDTAUSFile::get_MyBankCode, &ITALDTAUSFile::get_MyName,
                     &ITALDTAUSFile::get_MyAccountNumber, &ITALDTAUSFile::get_ReferenceNumber,
                     &ITALDTAUSFile::get_AccountNumberCheckSum, &ITALDTAUSFile::get_BankCodeCheckSum})
        values.push_back(Text(file, get));
    DATE creation = -1, execution = -1;
    VARIANT_BOOL euro = 1;
    CURRENCY total{};
    LONG count = -1;
    file->get_CreationDate(&creation);
    file->get_ExecutionDate(&execution);
    file->get_EuroCurrency(&euro);
    file->get_TotalAmount(&total);
    file->get_RecordCount(&count);
    for (double value : {creation, execution, double(euro), double(total.int64), double(count)}) number(value);
    for (LONG index = 0; index < count; ++index) {
        CComPtr<ITALDTAUSRecord> record = Item(file, index);
        for (auto get : {&ITALDTAUSRecord::get_FirstBankCode, &ITALDTAUSRecord::get_HisBankCode,
                         &ITALDTAUSRecord::get_HisAccountNumber, &ITALDTAUSRecord::get_CustomerReferenceNumber,
                         &ITALDTAUSRecord::get_MyBankCode, &ITALDTAUSRecord::get_MyAccountNumber,
                         &ITALDTAUSRecord::get_HisName, &ITALDTAUSRecord::get_MyName, &ITALDTAUSRecord::get_Purpose})
            values.push_back(Text(record.p, get));
        LONG key = -1, extension = -1;
        CURRENCY amount{};
        record->get_TextKey(&key);
        record->get_TextKeyExtension(&extension);
        record->get_Amount(&amount);
        record->get_EuroCurrency(&euro);
        for (double value : {double(key), double(extension), double(amount.int64), double(euro)}) number(value);
    }
    for (std::u16string& value : values)
        for (size_t at = value.find(u"\r\n"); at != std::u16string::npos; at = value.find(u"\r\n", at))
            value.erase(at, 1);
    return values;
}

// That day at midnight as a DATE; -1 for a day the conversion refuses.
inline DATE Day(WORD year, WORD month, WORD day) {
    SYSTEMTIME time{year, month, 0, day, 0, 0, 0, 0};
    DATE date = 0;
    return SystemTimeToVariantTime(&time, &date) ? date : -1;
}

// The record count and the currency flag of a file, which tell how far a PutXML got.
struct ListState {
    LONG records = -1;
    VARIANT_BOOL euro = 1;
    bool operator==(const ListState&) const = default;
};

inline ListState StateOf(ITALDTAUSFile* file) {
    ListState state;
    file->get_RecordCount(&state.records);
    file->get_EuroCurrency(&state.euro);
    return state;
}

// UTF-16 text with every unit cut to its low byte, for failure messages.
inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

}  // namespace dtaustest
