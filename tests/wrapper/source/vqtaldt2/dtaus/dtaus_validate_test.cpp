// Validate: the cross-field rules in their order, each with its field id and shown value.
#include <functional>

#include "dtaus_test_support.h"

namespace dtaustest {
namespace {

// Builds a file that Validate accepts, changes one or two of its values through the COM setters,
// and checks which rule then refuses it. The setters have to accept the bad values with S_OK, so
// the refusal comes from Validate alone. A refusal is E_INVALIDARG with an error object whose
// description names the field id and the value shown. The table test covers the rules within one
// record and which of two broken rules is reported; the last test covers a fault in a later
// record.
class DtausValidate : public DtausTest {
protected:
    // A file with one record that passes every rule.
    CComPtr<ITALDTAUSFile> ValidFile(const char16_t* type = u"GK") {
        CComPtr<ITALDTAUSFile> file = NewFile();
        EXPECT_EQ(S_OK, file->put_Type(CComBSTR(type)));
        EXPECT_EQ(S_OK, file->put_MyBankCode(CComBSTR(u"37040044")));
        EXPECT_EQ(S_OK, file->put_MyAccountNumber(CComBSTR(u"532013000")));
        EXPECT_EQ(S_OK, file->put_MyName(CComBSTR(u"Firma")));
        // AddValidRecord sets no MyBankCode, MyAccountNumber or MyName on the record, although
        // rules C10, C11 and C15 check them there.
        AddValidRecord(file);
        return file;
    }
    static CComPtr<ITALDTAUSRecord> AddValidRecord(ITALDTAUSFile* file) {
        CComPtr<ITALDTAUSRecord> record;
        EXPECT_EQ(S_OK, file->RecordAdd(-1, &record));
        EXPECT_EQ(S_OK, record->put_HisBankCode(CComBSTR(u"10000000")));
        EXPECT_EQ(S_OK, record->put_HisAccountNumber(CComBSTR(u"1")));
        EXPECT_EQ(S_OK, record->put_TextKey(51));
        CURRENCY amount;
        // CURRENCY counts ten-thousandths, so 10000 is an amount of 1.
        amount.int64 = 10000;
        EXPECT_EQ(S_OK, record->put_Amount(amount));
        EXPECT_EQ(S_OK, record->put_HisName(CComBSTR(u"Kunde")));
        return record;
    }
};

TEST_F(DtausValidate, EmptyAndValidFilesPassWithoutChangingAnything) {
    // A new file has no records and none of its values set, and still passes.
    EXPECT_EQ(S_OK, NewFile()->Validate());
    CComPtr<ITALDTAUSFile> file = ValidFile();
    ASSERT_EQ(S_OK, LoadBytes(file, SaveBytes(file)));  // clears the dirty flag
    EXPECT_EQ(S_OK, file->Validate());
    // Starts as true, so a getter that writes nothing fails the check below.
    VARIANT_BOOL dirty = VARIANT_TRUE;
    file->get_IsDirty(&dirty);
    EXPECT_EQ(VARIANT_FALSE, dirty);
}

TEST_F(DtausValidate, FirstFailingRuleIsReported) {
    struct Case {
        const char* name;
        const char16_t* type;
        std::function<void(ITALDTAUSFile*, ITALDTAUSRecord*)> change;
        const char16_t* fieldId;  // NULL: passes
        const char16_t* shown;
    };
    // The returned lambda copies the setter pointer and the text pointer, because it runs long
    // after this call has ended. The text itself is a string literal and outlives the table.
    auto text = [](HRESULT (ITALDTAUSRecord::*put)(BSTR), const char16_t* value) {
        return [put, value](ITALDTAUSFile*, ITALDTAUSRecord* r) { EXPECT_EQ(S_OK, (r->*put)(CComBSTR(value))); };
    };
    auto key = [](LONG value) {
        return [value](ITALDTAUSFile*, ITALDTAUSRecord* r) { EXPECT_EQ(S_OK, r->put_TextKey(value)); };
    };
    // Takes the raw CURRENCY count, not whole currency units.
    auto amount = [](LONGLONG units) {
        return [units](ITALDTAUSFile*, ITALDTAUSRecord* r) {
            CURRENCY value;
            value.int64 = units;
            EXPECT_EQ(S_OK, r->put_Amount(value));
        };
    };
    const Case kCases[] = {
        {"his bank code 0", u"GK", text(&ITALDTAUSRecord::put_HisBankCode, u"00000000"), u"C4", u"00000000"},
        {"his bank code 9", u"GK", text(&ITALDTAUSRecord::put_HisBankCode, u"90000000"), u"C4", u"90000000"},
        {"his account 0", u"GK", text(&ITALDTAUSRecord::put_HisAccountNumber, u"0"), u"C5", u"0000000000"},
        {"LK with key 5", u"LK", key(5), nullptr, nullptr},
        {"LK with key 51", u"LK", key(51), u"C7a", u"51"},
        {"GK with key 59", u"GK", key(59), nullptr, nullptr},
        {"GK with key 67", u"GK", key(67), nullptr, nullptr},
        {"GK with key 69", u"GK", key(69), nullptr, nullptr},
        {"GK with key 4", u"GK", key(4), u"C7a", u"4"},
        {"GK with key 60", u"GK", key(60), u"C7a", u"60"},
        {"default type with key 66", u"", key(66), u"C7a", u"66"},
        {"DM record in a Euro file, before its amount", u"GK",
         [](ITALDTAUSFile*, ITALDTAUSRecord* r) {
             // This record breaks two rules, the currency flag and the zero amount. Expecting C17a
             // shows that the flag is compared first; with the flags equal, a zero Euro amount
             // gives C12.
             EXPECT_EQ(S_OK, r->put_EuroCurrency(VARIANT_FALSE));
             CURRENCY zero{};
             EXPECT_EQ(S_OK, r->put_Amount(zero));
         },
         u"C17a", u" "},
        {"Euro record in a DM file", u"GK",
         [](ITALDTAUSFile* f, ITALDTAUSRecord*) { EXPECT_EQ(S_OK, f->put_EuroCurrency(VARIANT_FALSE)); }, u"C17a",
         u"1"},
        {"non-standard true in a DM file passes", u"GK",
         [](ITALDTAUSFile* f, ITALDTAUSRecord* r) {
             EXPECT_EQ(S_OK, f->put_EuroCurrency(VARIANT_FALSE));
             // VARIANT_TRUE is -1, so 1 is neither of the two constants. The record passes in a DM
             // file, where the Euro record of the case before is refused.
             EXPECT_EQ(S_OK, r->put_EuroCurrency(1));
         },
         nullptr, nullptr},
        {"Euro amount 0", u"GK", amount(0), u"C12", u"00000000000"},
        {"DM amount 0", u"GK",
         [](ITALDTAUSFile* f, ITALDTAUSRecord* r) {
             // Both flags change, so that C17a is satisfied and the zero reaches the amount rule.
             // A DM amount is reported as C9, a Euro amount as C12.
             EXPECT_EQ(S_OK, f->put_EuroCurrency(VARIANT_FALSE));
             EXPECT_EQ(S_OK, r->put_EuroCurrency(VARIANT_FALSE));
             CURRENCY zero{};
             EXPECT_EQ(S_OK, r->put_Amount(zero));
         },
         u"C9", u"00000000000"},
        {"my bank code 9", u"GK", text(&ITALDTAUSRecord::put_MyBankCode, u"99999999"), u"C10", u"99999999"},
        {"my account 0", u"GK", text(&ITALDTAUSRecord::put_MyAccountNumber, u"0"), u"C11", u"0000000000"},
        {"my name blank, his name too", u"GK",
         [](ITALDTAUSFile*, ITALDTAUSRecord* r) {
             // Both names are unusable, and C15 wins over C14a. The shown value is empty although
             // three blanks were put.
             EXPECT_EQ(S_OK, r->put_MyName(CComBSTR(u"   ")));
             EXPECT_EQ(S_OK, r->put_HisName(nullptr));
         },
         u"C15", u""},
        {"his name never set", u"GK", text(&ITALDTAUSRecord::put_HisName, u""), u"C14a", u""},
        {"a line break is a name", u"GK", text(&ITALDTAUSRecord::put_HisName, u"\r\n"), nullptr, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh file for each case keeps one change from reaching the next.
        CComPtr<ITALDTAUSFile> file = ValidFile(c.type);
        c.change(file, Item(file, 0));
        const HRESULT hr = file->Validate();
        if (!c.fieldId) {
            EXPECT_EQ(S_OK, hr);
            continue;
        }
        EXPECT_EQ(E_INVALIDARG, hr);
        // COM keeps one error object per thread, so it is taken before another call can replace
        // it.
        const ErrorObject error = TakeErrorObject();
        EXPECT_EQ(InvalidValue(c.fieldId, c.shown), error.description);
        // The source is the file's ProgID even where the faulty value belongs to a record, since
        // Validate is called on the file.
        EXPECT_EQ(u"Veltrion.TALDTAUSFile.1", error.source);
    }
}

TEST_F(DtausValidate, SecondRecordFailsOnlyAfterTheFirstPassed) {
    CComPtr<ITALDTAUSFile> file = ValidFile();
    // The first record stays valid, so the C4 below can only come from this one. Changing it
    // through the returned pointer is enough for Validate to see the new value.
    CComPtr<ITALDTAUSRecord> second = AddValidRecord(file);
    ASSERT_EQ(S_OK, second->put_HisBankCode(CComBSTR(u"00000000")));
    EXPECT_EQ(E_INVALIDARG, file->Validate());
    EXPECT_EQ(InvalidValue(u"C4", u"00000000"), TakeErrorObject().description);
}

}  // namespace
}  // namespace dtaustest
