// The DTAUS file and record objects: defaults, the record list, totals and check sums, the dirty
// flag, and the checks of every property setter.
#include "dtaus_test_support.h"

namespace dtaustest {
namespace {

// These tests cover the DTAUS file object, the records it creates and the rules that link them. A
// new record takes over the file's own bank code, name, account and currency, and totals and check
// sums are worked out from the records currently in the list. An accepted record setter also marks
// the file as dirty, while a refused one leaves both value and flag as they were and puts an error
// object on the thread. That object has to be taken right after the refused call. The table-driven
// tests create a new file for each case, so no flag or value carries over.
class DtausFile : public DtausTest {};
class DtausRecord : public DtausTest {};

// The default of -1 appends. A failed RecordAdd is reported but does not stop the test, so the
// caller may then get an empty pointer.
CComPtr<ITALDTAUSRecord> Add(ITALDTAUSFile* file, LONG before = -1) {
    CComPtr<ITALDTAUSRecord> record;
    EXPECT_EQ(S_OK, file->RecordAdd(before, &record));
    return record;
}

TEST_F(DtausFile, NewFileHasItsDefaults) {
    CComPtr<ITALDTAUSFile> file = NewFile();
    // The variables start with values other than the expected ones, here and below, so a getter
    // that leaves its out-parameter untouched is noticed.
    LONG count = -1;
    EXPECT_EQ(S_OK, file->get_RecordCount(&count));
    EXPECT_EQ(0, count);
    CURRENCY total = Amount(1);
    EXPECT_EQ(S_OK, file->get_TotalAmount(&total));
    EXPECT_EQ(0, total.int64);
    EXPECT_EQ(u"00000000000000000", Text(file.p, &ITALDTAUSFile::get_AccountNumberCheckSum));
    EXPECT_EQ(u"00000000000000000", Text(file.p, &ITALDTAUSFile::get_BankCodeCheckSum));
    // An unset Type reads as two blanks, but setting two blanks stores an empty text, as the
    // header setter table shows.
    EXPECT_EQ(u"  ", Text(file.p, &ITALDTAUSFile::get_Type));
    EXPECT_EQ(u"00000000", Text(file.p, &ITALDTAUSFile::get_MyBankCode));
    EXPECT_EQ(u"", Text(file.p, &ITALDTAUSFile::get_MyName));
    EXPECT_EQ(u"0000000000", Text(file.p, &ITALDTAUSFile::get_MyAccountNumber));
    EXPECT_EQ(u"0000000000", Text(file.p, &ITALDTAUSFile::get_ReferenceNumber));
    VARIANT_BOOL euro = 0;
    EXPECT_EQ(S_OK, file->get_EuroCurrency(&euro));
    EXPECT_EQ(VARIANT_TRUE, euro);
    DATE execution = 1.0, creation = 0.0;
    EXPECT_EQ(S_OK, file->get_ExecutionDate(&execution));
    EXPECT_EQ(0.0, execution);
    EXPECT_EQ(S_OK, file->get_CreationDate(&creation));
    // A DATE counts days from 30 December 1899, so a plain number is enough as a lower bound.
    EXPECT_GT(creation, 45000.0);  // about now (after 2023)
    EXPECT_EQ(VARIANT_FALSE, IsDirty(file));
    EXPECT_EQ(E_POINTER, file->get_RecordCount(nullptr));
    EXPECT_EQ(E_POINTER, file->get_Type(nullptr));
}

TEST_F(DtausFile, NewRecordHasItsDefaultsAndTheFilesValues) {
    CComPtr<ITALDTAUSFile> file = NewFile();
    CComPtr<ITALDTAUSRecord> plain = Add(file);
    struct Expected {
        HRESULT (ITALDTAUSRecord::*get)(BSTR*);
        std::u16string value;
    };
    // A table of getter pointers lets one loop compare all the text defaults. Number fields read
    // as zeros in their full width, while names and purpose are empty.
    for (const Expected& e :
         {Expected{&ITALDTAUSRecord::get_FirstBankCode, u"00000000"},
          Expected{&ITALDTAUSRecord::get_HisBankCode, u"00000000"},
          Expected{&ITALDTAUSRecord::get_HisAccountNumber, u"0000000000"},
          Expected{&ITALDTAUSRecord::get_CustomerReferenceNumber, u"00000000000"},
          Expected{&ITALDTAUSRecord::get_MyBankCode, u"00000000"},
          Expected{&ITALDTAUSRecord::get_MyAccountNumber, u"0000000000"}, Expected{&ITALDTAUSRecord::get_HisName, u""},
          Expected{&ITALDTAUSRecord::get_MyName, u""}, Expected{&ITALDTAUSRecord::get_Purpose, u""}})
        EXPECT_EQ(e.value, Text(plain.p, e.get));
    // BankInternal belongs to the second record interface, which has to be queried from the
    // record.
    CComQIPtr<ITALDTAUSRecord2> second(plain);
    ASSERT_TRUE(second);
    EXPECT_EQ(u" ", Text(second.p, &ITALDTAUSRecord2::get_BankInternal));
    LONG key = -1;
    EXPECT_EQ(S_OK, plain->get_TextKey(&key));
    EXPECT_EQ(0, key);

    ASSERT_EQ(S_OK, file->put_MyBankCode(CComBSTR(u"12345678")));
    ASSERT_EQ(S_OK, file->put_MyName(CComBSTR(u"Firma")));
    ASSERT_EQ(S_OK, file->put_MyAccountNumber(CComBSTR(u"4711")));
    ASSERT_EQ(S_OK, file->put_EuroCurrency(VARIANT_FALSE));
    CComPtr<ITALDTAUSRecord> copied = Add(file);
    // The file is changed after the record was added. The record still shows 12345678 below, so it
    // holds values copied when it was added and does not look them up in the file.
    ASSERT_EQ(S_OK, file->put_MyBankCode(CComBSTR(u"87654321")));
    // The file's one bank code fills two fields of the record, FirstBankCode and MyBankCode.
    EXPECT_EQ(u"12345678", Text(copied.p, &ITALDTAUSRecord::get_FirstBankCode));
    EXPECT_EQ(u"12345678", Text(copied.p, &ITALDTAUSRecord::get_MyBankCode));
    EXPECT_EQ(u"FIRMA", Text(copied.p, &ITALDTAUSRecord::get_MyName));
    EXPECT_EQ(u"0000004711", Text(copied.p, &ITALDTAUSRecord::get_MyAccountNumber));
    VARIANT_BOOL euro = VARIANT_TRUE;
    EXPECT_EQ(S_OK, copied->get_EuroCurrency(&euro));
    EXPECT_EQ(VARIANT_FALSE, euro);
}

TEST_F(DtausFile, RecordAddInsertsAtItsIndexOrRefusesIt) {
    struct Case {
        const char* name;
        LONG before;
        HRESULT result;
        // For a refused index this is -1 and is not used, because the loop goes on to the next
        // case before looking the record up.
        LONG position;  // where the new record ends up among 2 existing ones
    };
    // With two records present, -1 and 2 both append at position 2, while 0 and 1 push the later
    // records back. The nearest values outside that range, -2 and 3, are refused.
    constexpr Case kCases[] = {
        {"append with -1", -1, S_OK, 2},
        {"append at the count", 2, S_OK, 2},
        {"insert at the front", 0, S_OK, 0},
        {"insert in the middle", 1, S_OK, 1},
        {"beyond the count", 3, DISP_E_BADINDEX, -1},
        {"below -1", -2, DISP_E_BADINDEX, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAUSFile> file = NewFile();
        Add(file);
        Add(file);
        CComPtr<ITALDTAUSRecord> added;
        EXPECT_EQ(c.result, file->RecordAdd(c.before, &added));
        LONG count = 0;
        file->get_RecordCount(&count);
        if (FAILED(c.result)) {
            EXPECT_EQ(2, count);
            // A refused call adds nothing and hands back no record either.
            EXPECT_EQ(nullptr, added.p);
            continue;
        }
        EXPECT_EQ(3, count);
        // IsEqualObject compares COM identity, so this finds the very record that was added.
        // Comparing field values would not do, since all three records hold the same defaults.
        EXPECT_TRUE(Item(file, c.position).IsEqualObject(added));
    }
}

TEST_F(DtausFile, BadIndexesAreRefusedWithTheSystemsText) {
    CComPtr<ITALDTAUSFile> file = NewFile();
    Add(file);
    CComPtr<ITALDTAUSRecord> record;
    // The only record has index 0, so these are the nearest values on either side. Here -1 is
    // refused, although RecordAdd takes it to mean append.
    for (LONG index : {-1, 1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(DISP_E_BADINDEX, file->get_RecordItem(index, &record));
        EXPECT_EQ(DISP_E_BADINDEX, file->RecordRemove(index));
        // RecordRemove was the last call to fail, so this error object is the one it left.
        const ErrorObject error = TakeErrorObject();
        EXPECT_TRUE(error.present);
        EXPECT_EQ(u"Veltrion.TALDTAUSFile.1", error.source);
    }
    EXPECT_EQ(S_OK, file->RecordAdd(-1, nullptr));  // added also without an out-pointer
    LONG count = 0;
    file->get_RecordCount(&count);
    // One record from the start and one added with a null out-pointer make 2.
    EXPECT_EQ(2, count);
}

TEST_F(DtausFile, ListChangesLeaveTheDirtyFlagButRecordSettersSetIt) {
    CComPtr<ITALDTAUSFile> file = NewFile();
    CComPtr<ITALDTAUSRecord> record = Add(file);
    Add(file);
    EXPECT_EQ(S_OK, file->RecordSort());
    EXPECT_EQ(S_OK, file->RecordRemove(1));
    (void)file->Validate();
    // Adding, sorting, removing and validating have all run by now, and the file still counts as
    // unchanged. The result of Validate does not matter here, only that it leaves the flag alone.
    EXPECT_EQ(VARIANT_FALSE, IsDirty(file));
    EXPECT_EQ(E_INVALIDARG, record->put_HisBankCode(CComBSTR(u"123")));
    // A refused value must not mark the file as dirty.
    EXPECT_EQ(VARIANT_FALSE, IsDirty(file));
    // The same value as before still counts as a change.
    EXPECT_EQ(S_OK, record->put_HisBankCode(CComBSTR(u"00000000")));
    EXPECT_EQ(VARIANT_TRUE, IsDirty(file));
}

TEST_F(DtausFile, RemovedRecordStaysUsableButNoLongerCounts) {
    CComPtr<ITALDTAUSFile> file = NewFile();
    CComPtr<ITALDTAUSRecord> kept = Add(file);
    ASSERT_EQ(S_OK, kept->put_HisAccountNumber(CComBSTR(u"123")));
    ASSERT_EQ(S_OK, kept->put_Amount(Amount(10000)));
    // The list lets go of the record, but the test's own pointer keeps the object alive for the
    // checks that follow.
    ASSERT_EQ(S_OK, file->RecordClear());

    EXPECT_EQ(u"0000000123", Text(kept.p, &ITALDTAUSRecord::get_HisAccountNumber));
    EXPECT_EQ(S_OK, kept->put_HisAccountNumber(CComBSTR(u"456")));
    EXPECT_EQ(u"0000000456", Text(kept.p, &ITALDTAUSRecord::get_HisAccountNumber));
    CURRENCY total = Amount(1);
    EXPECT_EQ(S_OK, file->get_TotalAmount(&total));
    // The record still holds its amount of 10000, so a total of 0 shows that only records in the
    // list are added up.
    EXPECT_EQ(0, total.int64);
    EXPECT_EQ(u"00000000000000000", Text(file.p, &ITALDTAUSFile::get_AccountNumberCheckSum));

    // The file lives on through the record alone.
    ITALDTAUSFile* raw = file.Detach();
    // Detach gave up the smart pointer's reference without releasing it, so this call drops the
    // test's last hold on the file. From here on raw must not be used, and the setter below works
    // through the record alone.
    raw->Release();
    EXPECT_EQ(S_OK, kept->put_HisAccountNumber(CComBSTR(u"789")));
}

TEST_F(DtausFile, EnumeratorIsASnapshot) {
    CComPtr<ITALDTAUSFile> file = NewFile();
    Add(file);
    Add(file);
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, file->get__NewEnum(&unknown));
    CComQIPtr<IEnumVARIANT> items(unknown);
    ASSERT_TRUE(items);
    // The list is emptied between getting the enumerator and reading from it, and both records
    // must still come out.
    ASSERT_EQ(S_OK, file->RecordClear());
    VARIANT item[3];
    // All three elements are initialised because VariantClear runs over all of them later,
    // including the one that Next does not fill.
    for (VARIANT& v : item) VariantInit(&v);
    ULONG fetched = 0;
    // Three items are asked for and two exist, so the call gives S_FALSE and the count tells how
    // many elements are valid.
    EXPECT_EQ(S_FALSE, items->Next(3, item, &fetched));
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(VT_DISPATCH, item[0].vt);
    // The query takes a reference of its own, so first remains valid when the variants are
    // cleared.
    CComQIPtr<ITALDTAUSRecord> first(item[0].pdispVal);
    EXPECT_TRUE(first);
    for (VARIANT& v : item) VariantClear(&v);
    EXPECT_EQ(E_POINTER, file->get__NewEnum(nullptr));
}

TEST_F(DtausFile, SortOrdersByBankCodeThenAccountNumber) {
    CComPtr<ITALDTAUSFile> file = NewFile();
    // The record with the highest bank code has the lowest account number. Sorting by account
    // first would put it at the front, but it has to end up last.
    const std::pair<const char16_t*, const char16_t*> kRecords[] = {
        {u"20000000", u"1"}, {u"10000000", u"9"}, {u"10000000", u"2"}};
    for (const auto& [bank, account] : kRecords) {
        CComPtr<ITALDTAUSRecord> record = Add(file);
        ASSERT_EQ(S_OK, record->put_HisBankCode(CComBSTR(bank)));
        ASSERT_EQ(S_OK, record->put_HisAccountNumber(CComBSTR(account)));
    }
    ASSERT_EQ(S_OK, file->RecordSort());
    // The accounts were set as single digits and are read back padded to ten.
    const std::pair<const char16_t*, const char16_t*> kSorted[] = {
        {u"10000000", u"0000000002"}, {u"10000000", u"0000000009"}, {u"20000000", u"0000000001"}};
    for (LONG i = 0; i < 3; ++i) {
        CComPtr<ITALDTAUSRecord> record = Item(file, i);
        EXPECT_EQ(kSorted[i].first, Text(record.p, &ITALDTAUSRecord::get_HisBankCode));
        EXPECT_EQ(kSorted[i].second, Text(record.p, &ITALDTAUSRecord::get_HisAccountNumber));
    }
}

TEST_F(DtausFile, TotalIsZeroWhenACurrencyDiffersFromTheFiles) {
    CComPtr<ITALDTAUSFile> file = NewFile();
    std::vector<CComPtr<ITALDTAUSRecord>> records;
    // CURRENCY counts in ten-thousandths, so these amounts are 1, 2 and 3 units and their sum of
    // 60000 is 6.
    for (LONGLONG units : {10000, 20000, 30000}) {
        records.push_back(Add(file));
        ASSERT_EQ(S_OK, records.back()->put_Amount(Amount(units)));
    }
    CURRENCY total{};
    EXPECT_EQ(S_OK, file->get_TotalAmount(&total));
    EXPECT_EQ(60000, total.int64);
    ASSERT_EQ(S_OK, records[1]->put_EuroCurrency(VARIANT_FALSE));
    EXPECT_EQ(S_OK, file->get_TotalAmount(&total));
    // One record in another currency makes the whole total 0. It is not merely left out, which
    // would give 40000, and the call still returns S_OK.
    EXPECT_EQ(0, total.int64);
    ASSERT_EQ(S_OK, records[1]->put_EuroCurrency(VARIANT_TRUE));
    // This is the opposite case: the records agree with each other but no longer with the file.
    // Changing the file's currency does not change that of its existing records.
    ASSERT_EQ(S_OK, file->put_EuroCurrency(VARIANT_FALSE));
    EXPECT_EQ(S_OK, file->get_TotalAmount(&total));
    EXPECT_EQ(0, total.int64);
}

TEST_F(DtausFile, CheckSumsAddTheNumbersIn17Digits) {
    CComPtr<ITALDTAUSFile> file = NewFile();
    for (const char16_t* account : {u"0000000123", u"0000000877"}) {
        CComPtr<ITALDTAUSRecord> record = Add(file);
        ASSERT_EQ(S_OK, record->put_HisAccountNumber(CComBSTR(account)));
        ASSERT_EQ(S_OK, record->put_HisBankCode(CComBSTR(u"99999999")));
    }
    // 123 + 877 = 1000, filled with leading zeros to 17 digits.
    EXPECT_EQ(u"00000000000001000", Text(file.p, &ITALDTAUSFile::get_AccountNumberCheckSum));
    // Twice 99999999 is 199999998, which has nine digits, so the sum is not cut to the eight
    // digits of a bank code.
    EXPECT_EQ(u"00000000199999998", Text(file.p, &ITALDTAUSFile::get_BankCodeCheckSum));
}

TEST_F(DtausFile, HeaderSettersCheckTheirValues) {
    struct Case {
        const char* name;
        HRESULT (ITALDTAUSFile::*put)(BSTR);
        HRESULT (ITALDTAUSFile::*get)(BSTR*);
        const char16_t* value;
        const char16_t* stored;  // NULL: refused with message
        const char16_t* message;
    };
    // Each kind of field has its own rule for short or empty input. An empty ReferenceNumber
    // becomes ten zeros, while an empty MyAccountNumber is refused. In MyName the carriage return
    // and the line feed each turn into a blank, so "a\r\nb" is stored as "A  B" with two blanks.
    const Case kCases[] = {
        {"Type upper-cased", &ITALDTAUSFile::put_Type, &ITALDTAUSFile::get_Type, u"gk", u"GK", nullptr},
        {"Type blanks trimmed", &ITALDTAUSFile::put_Type, &ITALDTAUSFile::get_Type, u"  ", u"", nullptr},
        {"Type too long", &ITALDTAUSFile::put_Type, &ITALDTAUSFile::get_Type, u"GKX", nullptr, u"A3"},
        {"MyBankCode 8 digits", &ITALDTAUSFile::put_MyBankCode, &ITALDTAUSFile::get_MyBankCode, u"1234567", nullptr,
         u"A4"},
        {"MyName single line", &ITALDTAUSFile::put_MyName, &ITALDTAUSFile::get_MyName, u"a\r\nb", u"A  B", nullptr},
        {"MyAccountNumber padded", &ITALDTAUSFile::put_MyAccountNumber, &ITALDTAUSFile::get_MyAccountNumber, u"1",
         u"0000000001", nullptr},
        {"MyAccountNumber not empty", &ITALDTAUSFile::put_MyAccountNumber, &ITALDTAUSFile::get_MyAccountNumber, u"",
         nullptr, u"A9"},
        {"ReferenceNumber may be empty", &ITALDTAUSFile::put_ReferenceNumber, &ITALDTAUSFile::get_ReferenceNumber, u"",
         u"0000000000", nullptr},
        {"ReferenceNumber digits", &ITALDTAUSFile::put_ReferenceNumber, &ITALDTAUSFile::get_ReferenceNumber, u"1x",
         nullptr, u"A10"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAUSFile> file = NewFile();
        // This is read before the setter runs, so that a refused value can be shown to have left
        // the field as it was.
        const std::u16string before = Text(file.p, c.get);
        const HRESULT hr = (file.p->*c.put)(CComBSTR(c.value));
        if (c.stored) {
            EXPECT_EQ(S_OK, hr);
            EXPECT_EQ(c.stored, Text(file.p, c.get));
            EXPECT_EQ(VARIANT_TRUE, IsDirty(file));
            continue;
        }
        EXPECT_EQ(E_INVALIDARG, hr);
        const ErrorObject error = TakeErrorObject();
        // The description is built from the field id and the refused value, so both have to match.
        EXPECT_EQ(InvalidValue(c.message, c.value), error.description);
        EXPECT_EQ(u"Veltrion.TALDTAUSFile.1", error.source);
        EXPECT_EQ(before, Text(file.p, c.get));
        EXPECT_EQ(VARIANT_FALSE, IsDirty(file));
    }
}

// The text setters of a record: the stored form, or the refusal with its field id and shown value.
TEST_F(DtausRecord, TextSettersCheckTheirValues) {
    using Put = HRESULT (ITALDTAUSRecord2::*)(BSTR);
    using Get = HRESULT (ITALDTAUSRecord2::*)(BSTR*);
    struct Case {
        const char* name;
        // The pointers are typed on the second interface so that one table can hold its own
        // BankInternal members as well as those it inherits from the first.
        Put put;
        Get get;
        std::u16string value;
        std::u16string stored;    // when accepted
        // This column alone decides which outcome is expected. An empty stored text cannot do so,
        // because a blank BankInternal is accepted and stored as an empty text.
        const char16_t* fieldId;  // when refused
        std::u16string shown;
    };
    // 27 characters is the longest line accepted; the name case with one more is refused.
    const std::u16string line27(27, u'X');
    std::u16string purpose14 = line27;
    // The loop starts at 1 because the first line is already there. It adds 13 more, which gives
    // 14 lines and 14 * 27 + 13 * 2 = 404 characters.
    for (int i = 1; i < 14; ++i) purpose14 += u"\r\n" + line27;
    // The shown value depends on which check refuses it. A name with too many lines is reported as
    // it was passed in, still in lower case, but a line that is too long is reported after
    // upper-casing. Names lose their outer blanks, whereas a blank in front of an account number
    // is refused. A name of two lines that ends in a line break is refused as well.
    const Case kCases[] = {
        {"account padded", &ITALDTAUSRecord::put_HisAccountNumber, &ITALDTAUSRecord::get_HisAccountNumber, u"123",
         u"0000000123", nullptr, u""},
        {"account empty", &ITALDTAUSRecord::put_HisAccountNumber, &ITALDTAUSRecord::get_HisAccountNumber, u"", u"",
         u"C5", u""},
        {"account with a blank", &ITALDTAUSRecord::put_HisAccountNumber, &ITALDTAUSRecord::get_HisAccountNumber,
         u" 123", u"", u"C5", u" 123"},
        {"account of 11 digits", &ITALDTAUSRecord::put_HisAccountNumber, &ITALDTAUSRecord::get_HisAccountNumber,
         u"12345678901", u"", u"C5", u"12345678901"},
        {"bank code of 7 digits", &ITALDTAUSRecord::put_HisBankCode, &ITALDTAUSRecord::get_HisBankCode, u"1234567", u"",
         u"C4", u"1234567"},
        {"first bank code empty", &ITALDTAUSRecord::put_FirstBankCode, &ITALDTAUSRecord::get_FirstBankCode, u"",
         u"00000000", nullptr, u""},
        {"customer reference", &ITALDTAUSRecord::put_CustomerReferenceNumber,
         &ITALDTAUSRecord::get_CustomerReferenceNumber, u"12-3", u"", u"C6", u"12-3"},
        {"my bank code", &ITALDTAUSRecord::put_MyBankCode, &ITALDTAUSRecord::get_MyBankCode, u"A2345678", u"", u"C10",
         u"A2345678"},
        {"my account", &ITALDTAUSRecord::put_MyAccountNumber, &ITALDTAUSRecord::get_MyAccountNumber, u"+1", u"", u"C11",
         u"+1"},
        {"name mapped", &ITALDTAUSRecord::put_HisName, &ITALDTAUSRecord::get_HisName, u"Müller GmbH", u"MÜLLER GMBH",
         nullptr, u""},
        {"name trimmed", &ITALDTAUSRecord::put_HisName, &ITALDTAUSRecord::get_HisName, u"  abc  ", u"ABC", nullptr,
         u""},
        {"name of 3 lines", &ITALDTAUSRecord::put_HisName, &ITALDTAUSRecord::get_HisName, u"a\r\nb\r\nü", u"", u"C14a",
         u"a\r\nb\r\nü"},
        {"name line of 28", &ITALDTAUSRecord::put_HisName, &ITALDTAUSRecord::get_HisName, line27 + u"x", u"", u"C14a",
         line27 + u"X"},
        {"my name ending in a break", &ITALDTAUSRecord::put_MyName, &ITALDTAUSRecord::get_MyName, u"A\r\nB\r\n", u"",
         u"C15", u"A\r\nB\r\n"},
        {"purpose of 14 lines", &ITALDTAUSRecord::put_Purpose, &ITALDTAUSRecord::get_Purpose, purpose14, purpose14,
         nullptr, u""},
        {"purpose of 15 lines", &ITALDTAUSRecord::put_Purpose, &ITALDTAUSRecord::get_Purpose,
         u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15", u"", u"C16",
         u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15"},
        {"bank internal blank", &ITALDTAUSRecord2::put_BankInternal, &ITALDTAUSRecord2::get_BankInternal, u" ", u"",
         nullptr, u""},
        {"bank internal upper-cased", &ITALDTAUSRecord2::put_BankInternal, &ITALDTAUSRecord2::get_BankInternal, u"x",
         u"X", nullptr, u""},
        {"bank internal of 2", &ITALDTAUSRecord2::put_BankInternal, &ITALDTAUSRecord2::get_BankInternal, u"ab", u"",
         u"C8", u"AB"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAUSFile> file = NewFile();
        CComPtr<ITALDTAUSRecord> added = Add(file);
        CComQIPtr<ITALDTAUSRecord2> record(added);
        EXPECT_TRUE(record);
        // The loop goes on with the next case instead of calling through an empty pointer, and the
        // expectation above has already recorded the failure.
        if (!record) continue;
        const std::u16string before = Text(record.p, c.get);
        // The string is built from an explicit length and need not rely on a terminating zero.
        const HRESULT hr = (record.p->*c.put)(CComBSTR(static_cast<int>(c.value.size()), c.value.data()));
        if (!c.fieldId) {
            EXPECT_EQ(S_OK, hr);
            EXPECT_EQ(c.stored, Text(record.p, c.get));
            EXPECT_EQ(VARIANT_TRUE, IsDirty(file));
            continue;
        }
        EXPECT_EQ(E_INVALIDARG, hr);
        const ErrorObject error = TakeErrorObject();
        EXPECT_EQ(InvalidValue(c.fieldId, c.shown), error.description);
        EXPECT_EQ(u"Veltrion.TALDTAUSRecord.1", error.source);
        EXPECT_EQ(before, Text(record.p, c.get));
        // The file is new in each round and adding a record does not set the flag, so only the
        // refused setter could have done so.
        EXPECT_EQ(VARIANT_FALSE, IsDirty(file));
    }
}

TEST_F(DtausRecord, NumberAndAmountSettersCheckTheirRange) {
    struct Case {
        const char* name;
        // When this is null the case calls put_Amount with the amount column, otherwise it passes
        // the number column to this setter.
        HRESULT (ITALDTAUSRecord::*putNumber)(LONG);
        LONG number;
        LONGLONG amount;  // with putNumber NULL
        VARIANT_BOOL euro;
        const char16_t* fieldId;  // NULL: accepted
        const char16_t* shown;
    };
    // In ten-thousandths this is 999999999.99, which is 99999999999 in hundredths, a number of
    // eleven digits.
    constexpr LONGLONG kMax = 9999999999900;
    // Refused amounts are shown in hundredths, so 10000000000000 appears as 100000000000. One unit
    // above kMax appears as 99999999999, the same digits as the largest accepted amount, because
    // the check sees the ten-thousandths that the text drops.
    const Case kCases[] = {
        {"text key 99", &ITALDTAUSRecord::put_TextKey, 99, 0, VARIANT_TRUE, nullptr, nullptr},
        {"text key 100", &ITALDTAUSRecord::put_TextKey, 100, 0, VARIANT_TRUE, u"C7a", u"100"},
        {"text key -1", &ITALDTAUSRecord::put_TextKey, -1, 0, VARIANT_TRUE, u"C7a", u"-1"},
        {"extension 999", &ITALDTAUSRecord::put_TextKeyExtension, 999, 0, VARIANT_TRUE, nullptr, nullptr},
        {"extension 1000", &ITALDTAUSRecord::put_TextKeyExtension, 1000, 0, VARIANT_TRUE, u"C7b", u"1000"},
        {"largest amount", nullptr, 0, kMax, VARIANT_TRUE, nullptr, nullptr},
        {"euro amount too large", nullptr, 0, 10000000000000, VARIANT_TRUE, u"C12", u"100000000000"},
        {"dm amount too large", nullptr, 0, 10000000000000, VARIANT_FALSE, u"C9", u"100000000000"},
        {"non-standard true is dm", nullptr, 0, kMax + 1, 1, u"C9", u"99999999999"},
        {"negative amount", nullptr, 0, -100, VARIANT_TRUE, u"C12", u"-1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAUSFile> file = NewFile();
        CComPtr<ITALDTAUSRecord> record = Add(file);
        // The currency is set before the amount because it decides which field a refused amount is
        // reported for: C12 for euro, C9 otherwise. Only VARIANT_TRUE, which is -1, counts as euro
        // here, so the value 1 leads to C9.
        EXPECT_EQ(S_OK, record->put_EuroCurrency(c.euro));
        const HRESULT hr = c.putNumber ? (record.p->*c.putNumber)(c.number) : record->put_Amount(Amount(c.amount));
        if (!c.fieldId) {
            EXPECT_EQ(S_OK, hr);
            continue;
        }
        EXPECT_EQ(E_INVALIDARG, hr);
        EXPECT_EQ(InvalidValue(c.fieldId, c.shown), TakeErrorObject().description);
    }
    CComPtr<ITALDTAUSFile> file = NewFile();
    CComPtr<ITALDTAUSRecord> record = Add(file);
    VARIANT_BOOL euro = 0;
    ASSERT_EQ(S_OK, record->put_EuroCurrency(1));
    EXPECT_EQ(S_OK, record->get_EuroCurrency(&euro));
    // The flag is returned exactly as it was set and is not turned into VARIANT_TRUE.
    EXPECT_EQ(1, euro);
    EXPECT_EQ(E_POINTER, record->get_Amount(nullptr));
}

TEST_F(DtausFile, DefaultsOfANewRecordTravelThroughXml) {
    // A record's numeric fields read as their zeros before they are set, also in the XML form.
    ASSERT_EQ(S_OK, vqtest::RegisterModule(vqtest::BinPath("libvqmsxml.so")));  // the DOM
    CComPtr<ITALDTAUSFile> file = NewFile();
    // None of the record's fields is set, so what goes into the XML is purely its defaults.
    Add(file);
    CComQIPtr<ITALTransmogrify> xml(file);
    ASSERT_TRUE(xml);
    CComBSTR text;
    ASSERT_EQ(S_OK, xml->GetXML(&text));
    // The XML is read into a second, empty file, so the record found there can only have come from
    // the text.
    CComPtr<ITALDTAUSFile> again = NewFile();
    CComQIPtr<ITALTransmogrify> xmlAgain(again);
    ASSERT_EQ(S_OK, xmlAgain->PutXML(text));
    CComPtr<ITALDTAUSRecord> record = Item(again, 0);
    // The zeros have to come back in full width, 8, 10 and 11 digits, just as a new record shows
    // them.
    EXPECT_EQ(u"00000000", Text(record.p, &ITALDTAUSRecord::get_HisBankCode));
    EXPECT_EQ(u"0000000000", Text(record.p, &ITALDTAUSRecord::get_HisAccountNumber));
    EXPECT_EQ(u"00000000000", Text(record.p, &ITALDTAUSRecord::get_CustomerReferenceNumber));
}

}  // namespace
}  // namespace dtaustest
