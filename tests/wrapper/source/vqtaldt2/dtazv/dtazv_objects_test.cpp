// The DTAZV object model: the file, its payment records, the W and V reporting records and their
// collections: defaults, the checks of every setter, the list and index rules, the dirty flag,
// lifetimes, enumerator snapshots and the amount check sum.
#include <functional>
#include <vector>

#include "dtazv_test_support.h"

namespace dtazvtest {
namespace {

// Adds nothing to the base fixture; it gives the object model tests their own suite name.
class DtazvObjects : public DtazvTest {};

// ---- setter tables ------------------------------------------------------------------------------

// One setter case: what is set, how the property reads back, and either the stored value or the
// field id and value of the refusal.
template <class I>
struct SetterCase {
    // Shown by SCOPED_TRACE when a check fails, so it should tell the rows of one table apart.
    const char* name;
    std::function<HRESULT(I*)> put;
    std::function<std::u16string(I*)> get;
    // Compared after an accepted set and ignored for a refusal, where the object must keep its
    // earlier value; refusal rows therefore leave it empty.
    std::u16string stored;        // the value read back after an accepted set
    // This also selects the branch in RunSetterCases: a refusal row that forgets its field id is
    // run as an accepted one and fails on the HRESULT.
    std::u16string fieldId = {};  // empty: accepted
    std::u16string value = {};    // the refused value as the message shows it
};

// The closure owns a copy of the text and builds a new BSTR for each call. That temporary lives
// until put returns, so a setter that kept the bare pointer would be left with a freed string.
template <class I>
auto SetText(HRESULT (I::*put)(BSTR), std::u16string value) {
    return [=](I* object) { return (object->*put)(CComBSTR(value.c_str())); };
}
template <class I>
auto SetLong(HRESULT (I::*put)(LONG), LONG value) {
    return [=](I* object) { return (object->*put)(value); };
}
// The amount is given in the raw units of CURRENCY, 1/10000 each, so -50000 stands for -5.0000.
// Whole numbers let the tables hit a limit exactly.
template <class I>
auto SetAmount(HRESULT (I::*put)(CURRENCY), LONGLONG units) {
    return [=](I* object) { return (object->*put)(Amount(units)); };
}
// Takes the raw VARIANT_BOOL rather than a bool, so a row can pass 1, which is neither
// VARIANT_TRUE (-1) nor VARIANT_FALSE (0).
template <class I>
auto SetFlag(HRESULT (I::*put)(VARIANT_BOOL), VARIANT_BOOL value) {
    return [=](I* object) { return (object->*put)(value); };
}
// Besides returning the text, the reader expects S_OK from the getter, so the reads before and
// after a set are checks as well.
template <class I>
auto GetText(HRESULT (I::*get)(BSTR*)) {
    return [=](I* object) {
        CComBSTR value;
        EXPECT_EQ(S_OK, (object->*get)(&value));
        return TextOf(value);
    };
}
// Turns any numeric property into text so that one SetterCase type serves them all. A VARIANT_BOOL
// is promoted to int, so true reads back as "-1".
template <class I, class Value>
auto GetNumber(HRESULT (I::*get)(Value*)) {
    return [=](I* object) {
        Value value{};
        EXPECT_EQ(S_OK, (object->*get)(&value));
        // CURRENCY is a union that std::to_string cannot take, so the branch must be chosen at
        // compile time. Its int64 is printed unscaled: 5.0000 becomes "50000".
        if constexpr (std::is_same_v<Value, CURRENCY>)
            return Widen(std::to_string(value.int64));
        else
            return Widen(std::to_string(value));
    };
}

// Runs each case on a fresh object from make; dirty (may be empty) answers the owning file's flag,
// which an accepted set raises and a refused one leaves.
template <class I>
void RunSetterCases(const std::vector<SetterCase<I>>& cases, const std::function<CComPtr<I>()>& make,
                    const std::function<bool(I*)>& dirty, const std::u16string& source) {
    // A new object per row keeps the rows independent: neither a stored value nor a raised dirty
    // flag can carry over to the next one.
    for (const SetterCase<I>& c : cases) {
        SCOPED_TRACE(c.name);
        CComPtr<I> object = make();
        // Read before the set, because a refused set is checked against this value and not against
        // a fixed default.
        const std::u16string before = c.get(object);
        const HRESULT hr = c.put(object);
        if (c.fieldId.empty()) {
            EXPECT_EQ(S_OK, hr);
            EXPECT_EQ(c.stored, c.get(object));
            // W and V records are tested without an owning file, so their tables pass an empty
            // function and the flag is not looked at.
            if (dirty) {
                EXPECT_TRUE(dirty(object));
            }
        } else {
            EXPECT_EQ(E_INVALIDARG, hr);
            // The error object belongs to the thread and later COM calls may replace it, so it is
            // taken before the getter runs again.
            ErrorObject error = TakeErrorObject();
            EXPECT_EQ(InvalidValue(c.fieldId, c.value), error.description);
            EXPECT_EQ(source, error.source);
            // A refusal must leave the old value in place, not a cleared or half-converted one.
            EXPECT_EQ(before, c.get(object));
            if (dirty) {
                // This also proves that creating the object and reading its property did not raise
                // the flag, since both happened before the set.
                EXPECT_FALSE(dirty(object));
            }
        }
    }
}

using IF = ITALDTAZVFile;
using IR = ITALDTAZVRecord;
using IW = ITALDTAZV_W_Record;
using IV = ITALDTAZV_V_Record;

TEST_F(DtazvObjects, FileSettersCheckTheirValues) {
    // Some rows show conversion on the way in: "42" is padded to ten digits, the address is
    // upper-cased, and an empty company id is stored as eight zeros, not as the default of a new
    // file. Refusals quote the value as it was passed, line breaks included, together with a short
    // field code such as Q5.
    const std::vector<SetterCase<IF>> cases = {
        {"bank code of 8", SetText(&IF::put_FirstBankCode, u"12345678"), GetText(&IF::get_FirstBankCode), u"12345678"},
        {"bank code of 7", SetText(&IF::put_FirstBankCode, u"1234567"), GetText(&IF::get_FirstBankCode), u"", u"Q3",
         u"1234567"},
        {"number padded", SetText(&IF::put_MyNumber, u"42"), GetText(&IF::get_MyNumber), u"0000000042"},
        {"empty number", SetText(&IF::put_MyNumber, u""), GetText(&IF::get_MyNumber), u"", u"Q4", u""},
        {"address of four lines", SetText(&IF::put_MyAddress, u"a\r\nb\r\nc\r\nd"), GetText(&IF::get_MyAddress),
         u"A\r\nB\r\nC\r\nD"},
        {"empty address", SetText(&IF::put_MyAddress, u""), GetText(&IF::get_MyAddress), u"", u"Q5", u""},
        {"address of five lines", SetText(&IF::put_MyAddress, u"A\nB\nC\nD\nE"), GetText(&IF::get_MyAddress), u"",
         u"Q5", u"A\nB\nC\nD\nE"},
        {"serial 99", SetLong(&IF::put_DailySerialNumber, 99), GetNumber(&IF::get_DailySerialNumber), u"99"},
        {"serial 100", SetLong(&IF::put_DailySerialNumber, 100), GetNumber(&IF::get_DailySerialNumber), u"", u"Q7",
         u"100"},
        {"territory -1", SetLong(&IF::put_TerritoryId, -1), GetNumber(&IF::get_TerritoryId), u"", u"Q10", u"-1"},
        {"forwarding true", SetFlag(&IF::put_ForwardingToAuthority, VARIANT_TRUE),
         GetNumber(&IF::get_ForwardingToAuthority), u"-1"},
        {"forwarding 1", SetFlag(&IF::put_ForwardingToAuthority, 1), GetNumber(&IF::get_ForwardingToAuthority), u"",
         u"Q9", u"1"},
        {"empty company", SetText(&IF::put_CompanyId, u""), GetText(&IF::get_CompanyId), u"00000000"},
        {"company of 9", SetText(&IF::put_CompanyId, u"123456789"), GetText(&IF::get_CompanyId), u"", u"Q11",
         u"123456789"},
    };
    // The file is both the object under test and the owner of the flag, so the dirty function
    // simply asks its argument.
    RunSetterCases<IF>(
        cases, [this] { return NewFile(); }, [](IF* file) { return IsDirty(file) == VARIANT_TRUE; },
        u"Veltrion.TALDTAZVFile.1");
}

TEST_F(DtazvObjects, RecordSettersCheckTheirValues) {
    // The plain and the Ex properties differ on empty text: put_MyAccountNumber refuses it with
    // T4b, while put_MyAccountNumberEx stores ten zeros. The amount limit is tested on both sides:
    // 999999999999999990 units (99,999,999,999,999.9990) are accepted and one unit more is refused
    // with T14. Negative amounts are accepted here.
    const std::vector<SetterCase<IR>> cases = {
        {"bank code of 7", SetText(&IR::put_MyBankCode, u"1234567"), GetText(&IR::get_MyBankCode), u"", u"T3",
         u"1234567"},
        {"account padded", SetText(&IR::put_MyAccountNumber, u"123"), GetText(&IR::get_MyAccountNumber), u"0000000123"},
        {"empty account", SetText(&IR::put_MyAccountNumber, u""), GetText(&IR::get_MyAccountNumber), u"", u"T4b", u""},
        {"empty account ex", SetText(&IR::put_MyAccountNumberEx, u""), GetText(&IR::get_MyAccountNumberEx),
         u"0000000000"},
        {"empty bank code ex", SetText(&IR::put_MyBankCodeEx, u""), GetText(&IR::get_MyBankCodeEx), u"00000000"},
        {"currency upper-cased", SetText(&IR::put_MyAccountCurrency, u"eur"), GetText(&IR::get_MyAccountCurrency),
         u"EUR"},
        {"currency too short", SetText(&IR::put_MyAccountCurrency, u"EU"), GetText(&IR::get_MyAccountCurrency), u"",
         u"T4a", u"EU"},
        {"currency too long", SetText(&IR::put_MyAccountCurrency, u"EURO"), GetText(&IR::get_MyAccountCurrency), u"",
         u"T4a", u"EURO"},
        {"empty payment currency", SetText(&IR::put_Currency, u""), GetText(&IR::get_Currency), u"", u"T13", u""},
        {"his bank code of 11", SetText(&IR::put_HisBankCode, u"COBADEFFXXX"), GetText(&IR::get_HisBankCode),
         u"COBADEFFXXX"},
        {"blank country code", SetText(&IR::put_HisCountryCode, u" "), GetText(&IR::get_HisCountryCode), u""},
        {"remark of three lines", SetText(&IR::put_OrderRemark, u"A\nB\nC"), GetText(&IR::get_OrderRemark), u"", u"T11",
         u"A\nB\nC"},
        {"purpose line of 36", SetText(&IR::put_Purpose, u"123456789012345678901234567890123456"),
         GetText(&IR::get_Purpose), u"", u"T15", u"123456789012345678901234567890123456"},
        {"largest amount", SetAmount(&IR::put_Amount, 999999999999999990), GetNumber(&IR::get_Amount),
         u"999999999999999990"},
        {"amount above", SetAmount(&IR::put_Amount, 999999999999999991), GetNumber(&IR::get_Amount), u"", u"T14",
         u"999999999999999991"},
        {"negative amount", SetAmount(&IR::put_Amount, -50000), GetNumber(&IR::get_Amount), u"-50000"},
        {"instruction 3", SetLong(&IR::put_InstructionCode1, 3), GetNumber(&IR::get_InstructionCode1), u"", u"T16",
         u"3"},
        {"instruction 95", SetLong(&IR::put_InstructionCode4, 95), GetNumber(&IR::get_InstructionCode4), u"95"},
        {"cost key 3", SetLong(&IR::put_CostChargingKey, 3), GetNumber(&IR::get_CostChargingKey), u"", u"T21", u"3"},
        {"cost key -1", SetLong(&IR::put_CostChargingKey, -1), GetNumber(&IR::get_CostChargingKey), u"", u"T21", u"-1"},
        {"payment type 100", SetLong(&IR::put_PaymentType, 100), GetNumber(&IR::get_PaymentType), u"", u"T22", u"100"},
        {"reporting key 10", SetLong(&IR::put_ReportingKey, 10), GetNumber(&IR::get_ReportingKey), u"", u"T25", u"10"},
    };
    // Holds the file of every row, so the dirty function below can reach the current one.
    std::vector<CComPtr<IF>> files;
    RunSetterCases<IR>(
        cases,
        [&] {
            // The file is pushed before its record is added, so files.back() is the owner of the
            // record under test. RunSetterCases calls this once per row; a second call within a
            // row would make the dirty function ask the wrong file.
            files.push_back(NewFile());
            return Add(files.back());
        },
        [&](IR*) { return IsDirty(files.back()) == VARIANT_TRUE; }, u"Veltrion.TALDTAZVRecord.1");
}

TEST_F(DtazvObjects, ReportingRecordSettersNameTheProperty) {
    // The reporting records report the property name as field id where the file and payment
    // records use short codes. Their amount limit is lower: 999999999999000 units
    // (99,999,999,999.9000) pass and one unit more is refused. In Info, carriage return and line
    // feed each become a space, so "A\r\nB" reads back as "A" and "B" with two spaces between.
    const std::vector<SetterCase<IW>> wCases = {
        {"country lower case", SetText(&IW::put_Country, u"de"), GetText(&IW::get_Country), u"DE"},
        {"country of 7", SetText(&IW::put_Country, u"DEUTSCH"), GetText(&IW::get_Country), u"DEUTSCH"},
        {"country of 8", SetText(&IW::put_Country, u"DEUTSCHL"), GetText(&IW::get_Country), u"", u"Country",
         u"DEUTSCHL"},
        {"iso code of 3", SetText(&IW::put_CountryCodeIsoAlpha2, u"DEU"), GetText(&IW::get_CountryCodeIsoAlpha2),
         u"DEU"},
        {"iso code of 4", SetText(&IW::put_CountryCodeIsoAlpha2, u"DEUT"), GetText(&IW::get_CountryCodeIsoAlpha2), u"",
         u"CountryCodeIsoAlpha2", u"DEUT"},
        {"info with a line break", SetText(&IW::put_Info, u"A\r\nB"), GetText(&IW::get_Info), u"A  B"},
        {"info of 141", SetText(&IW::put_Info, std::u16string(141, u'X')), GetText(&IW::get_Info), u"", u"Info",
         std::u16string(141, u'X')},
        {"largest amount", SetAmount(&IW::put_Amount, 999999999999000), GetNumber(&IW::get_Amount), u"999999999999000"},
        {"amount above", SetAmount(&IW::put_Amount, 999999999999001), GetNumber(&IW::get_Amount), u"", u"Amount",
         u"999999999999001"},
        {"transaction type unchecked", SetLong(&IW::put_TransactionType, 12), GetNumber(&IW::get_TransactionType),
         u"12"},
    };
    // The record is created on its own, without a file or payment, which is why no dirty function
    // is given.
    RunSetterCases<IW>(
        wCases, [this] { return NewReportingRecord<IW>(CLSID_TALDTAZV_W_Record); }, {},
        u"Veltrion.TALDTAZV_W_Record.1");

    // The three merchanting flags refuse 1 and name themselves, so a setter wired to the wrong
    // property name would show. The goods chapter takes even -5 unchanged, whereas the selling
    // price has the same upper limit as the W amount.
    const std::vector<SetterCase<IV>> vCases = {
        {"due date of 4", SetText(&IV::put_MerchantingSalesDueDate, u"0612"), GetText(&IV::get_MerchantingSalesDueDate),
         u"0612"},
        {"due date of 5", SetText(&IV::put_MerchantingSalesDueDate, u"06.12"),
         GetText(&IV::get_MerchantingSalesDueDate), u"", u"MerchantingSalesDueDate", u"06.12"},
        {"negative price", SetAmount(&IV::put_Price, -10000), GetNumber(&IV::get_Price), u"-10000"},
        {"direct 1", SetFlag(&IV::put_DirectMerchanting, 1), GetNumber(&IV::get_DirectMerchanting), u"",
         u"DirectMerchanting", u"1"},
        {"indirect 1", SetFlag(&IV::put_IndirectMerchanting, 1), GetNumber(&IV::get_IndirectMerchanting), u"",
         u"IndirectMerchanting", u"1"},
        {"not sold 1", SetFlag(&IV::put_MerchantingGoodsNotSold, 1), GetNumber(&IV::get_MerchantingGoodsNotSold), u"",
         u"MerchantingGoodsNotSold", u"1"},
        {"not sold true", SetFlag(&IV::put_MerchantingGoodsNotSold, VARIANT_TRUE),
         GetNumber(&IV::get_MerchantingGoodsNotSold), u"-1"},
        {"chapter unchecked", SetLong(&IV::put_GoodsChapter, -5), GetNumber(&IV::get_GoodsChapter), u"-5"},
        {"selling price above", SetAmount(&IV::put_MerchantingSellingPrice, 999999999999001),
         GetNumber(&IV::get_MerchantingSellingPrice), u"", u"MerchantingSellingPrice", u"999999999999001"},
    };
    RunSetterCases<IV>(
        vCases, [this] { return NewReportingRecord<IV>(CLSID_TALDTAZV_V_Record); }, {},
        u"Veltrion.TALDTAZV_V_Record.1");
}

// ---- defaults -----------------------------------------------------------------------------------

TEST_F(DtazvObjects, NewObjectsHaveTheirDefaults) {
    CComPtr<IF> file = NewFile();
    EXPECT_EQ(u"00999995", Text(file.p, &IF::get_CompanyId));
    EXPECT_EQ(u"00000000", Text(file.p, &IF::get_FirstBankCode));
    EXPECT_EQ(u"", Text(file.p, &IF::get_MyNumber));
    EXPECT_EQ(u"", Text(file.p, &IF::get_MyAddress));
    EXPECT_EQ(u"000000000000000", Text(file.p, &IF::get_AmountCheckSum));
    // Execution starts at 1.0 because the expected result is 0.0: a getter that returned S_OK
    // without writing would otherwise pass.
    DATE creation = 0.0, execution = 1.0;
    EXPECT_EQ(S_OK, file->get_CreationDate(&creation));
    EXPECT_GT(creation, 45000.0);  // about now (after 2023)
    EXPECT_EQ(S_OK, file->get_ExecutionDate(&execution));
    EXPECT_EQ(0.0, execution);
    EXPECT_EQ(0, Count(file));
    EXPECT_EQ(VARIANT_FALSE, IsDirty(file));
    EXPECT_EQ(E_POINTER, file->get_RecordCount(nullptr));
    EXPECT_EQ(E_POINTER, file->get_MyAddress(nullptr));
    // The index -1 is valid and means append, so the null out pointer is the sole reason for the
    // refusal.
    EXPECT_EQ(E_POINTER, file->RecordAdd(-1, nullptr));

    CComPtr<IR> record = Add(file);
    // A new record holds ten zeros here although put_MyAccountNumber refuses empty text: the
    // default does not come through the setter.
    EXPECT_EQ(u"0000000000", Text(record.p, &IR::get_MyAccountNumber));
    EXPECT_EQ(u"00000000", Text(record.p, &IR::get_MyBankCodeEx));
    EXPECT_EQ(u"0000000000", Text(record.p, &IR::get_MyAccountNumberEx));
    EXPECT_EQ(u"", Text(record.p, &IR::get_Currency));
    CComPtr<IDispatch> none;
    // The call fails with E_NOTIMPL and must also leave the caller's pointer null.
    EXPECT_EQ(E_NOTIMPL, record->get_ReportingRecordsU(&none));
    EXPECT_EQ(nullptr, none.p);

    CComPtr<IW> w = NewReportingRecord<IW>(CLSID_TALDTAZV_W_Record);
    CComPtr<IV> v = NewReportingRecord<IV>(CLSID_TALDTAZV_V_Record);
    // Amount and flag start at non-zero values so that the zero results prove the getters wrote
    // them.
    CURRENCY amount = Amount(1);
    EXPECT_EQ(S_OK, w->get_Amount(&amount));
    EXPECT_EQ(0, amount.int64);
    VARIANT_BOOL flag = 1;
    EXPECT_EQ(S_OK, v->get_DirectMerchanting(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);
    EXPECT_EQ(u"", Text(v.p, &IV::get_GoodsPurchased));

    // The payment record and the collections are registered but not creatable.
    CComPtr<IUnknown> unknown;
    // Both calls share one pointer, which works because a refused creation leaves it null.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, unknown.CoCreateInstance(CLSID_TALDTAZVRecord, nullptr, CLSCTX_INPROC_SERVER));
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              unknown.CoCreateInstance(CLSID_TALDTAZV_V_Records, nullptr, CLSCTX_INPROC_SERVER));
}

TEST_F(DtazvObjects, NewRecordTakesTheFilesBankCodeAndDate) {
    CComPtr<IF> file = NewFile();
    CComPtr<IR> follows = Add(file);  // created while the file has no date
    // Both file properties are set before the second record is added, because a record takes them
    // over at the moment of its creation.
    ASSERT_EQ(S_OK, file->put_FirstBankCode(CComBSTR(u"12345678")));
    ASSERT_EQ(S_OK, file->put_ExecutionDate(45000.0));
    CComPtr<IR> copy = Add(file);
    EXPECT_EQ(u"12345678", Text(copy.p, &IR::get_MyBankCode));
    // Changing the file's date now separates the two records: the one created with a date keeps
    // 45000, the one created without follows to 46000.
    ASSERT_EQ(S_OK, file->put_ExecutionDate(46000.0));
    DATE date = 0.0;
    EXPECT_EQ(S_OK, copy->get_ExecutionDate(&date));
    EXPECT_EQ(45000.0, date);  // its own copy
    EXPECT_EQ(S_OK, follows->get_ExecutionDate(&date));
    EXPECT_EQ(46000.0, date);  // none of its own: the file's
    ASSERT_EQ(S_OK, follows->put_ExecutionDate(44000.0));
    EXPECT_EQ(S_OK, follows->get_ExecutionDate(&date));
    EXPECT_EQ(44000.0, date);
    // Zero means no date of its own, so setting it does not store a date but makes the record
    // follow its file again, here back to 46000.
    ASSERT_EQ(S_OK, follows->put_ExecutionDate(0.0));
    EXPECT_EQ(S_OK, follows->get_ExecutionDate(&date));
    EXPECT_EQ(46000.0, date);
}

// ---- the record list and the collections --------------------------------------------------------

TEST_F(DtazvObjects, RecordListKeepsItsIndexRules) {
    CComPtr<IF> file = NewFile();
    CComPtr<IR> first = Add(file), second = Add(file), third = Add(file);
    // Index 0 inserts before the others, and index 4 below equals the count at that point, which
    // is still allowed and appends. The list is then front, first, second, third, appended.
    CComPtr<IR> front = Add(file, 0);
    CComPtr<IR> appended = Add(file, 4);
    EXPECT_EQ(5, Count(file));
    EXPECT_TRUE(Item(file, 0).IsEqualObject(front));
    EXPECT_TRUE(Item(file, 1).IsEqualObject(first));
    EXPECT_TRUE(Item(file, 4).IsEqualObject(appended));
    CComPtr<IR> none;
    // With five records, -1 to 5 are valid for adding, so 6 and -2 are the nearest values outside.
    for (LONG bad : {6, -2}) EXPECT_EQ(DISP_E_BADINDEX, file->RecordAdd(bad, &none)) << bad;
    EXPECT_EQ(DISP_E_BADINDEX, file->RecordRemove(5));
    // The special meaning of -1 holds for adding alone; removal takes existing positions, 0 to
    // count - 1.
    EXPECT_EQ(DISP_E_BADINDEX, file->RecordRemove(-1));
    EXPECT_EQ(DISP_E_BADINDEX, file->get_RecordItem(5, &none));
    EXPECT_EQ(nullptr, none.p);
    EXPECT_EQ(5, Count(file));
    EXPECT_EQ(S_OK, file->RecordRemove(0));
    EXPECT_TRUE(Item(file, 0).IsEqualObject(first));
    EXPECT_EQ(VARIANT_FALSE, IsDirty(file));  // adding and removing mark nothing
}

TEST_F(DtazvObjects, CollectionsKeepTheirIndexRules) {
    CComPtr<IF> file = NewFile();
    CComPtr<IR> payment = Add(file);
    CComPtr<ITALDTAZV_V_Records> vRecords = VRecords(payment);
    EXPECT_TRUE(VRecords(payment).IsEqualObject(vRecords));  // the same collection every time
    CComPtr<IV> a = NewReportingRecord<IV>(CLSID_TALDTAZV_V_Record);
    CComPtr<IV> b = NewReportingRecord<IV>(CLSID_TALDTAZV_V_Record);
    // The list grows as a; a, a; b, a, a; and finally b, a, a, b. Duplicates are kept as separate
    // entries, and index 3 equals the count at that point, so it appends.
    ASSERT_EQ(S_OK, vRecords->Add(a, -1));
    ASSERT_EQ(S_OK, vRecords->Add(a, -1));  // the same record twice
    ASSERT_EQ(S_OK, vRecords->Add(b, 0));
    ASSERT_EQ(S_OK, vRecords->Add(b, 3));
    EXPECT_EQ(4, CountOf(vRecords.p));
    // The same range rule as for the file's record list, -1 to count, but the collections answer
    // E_INVALIDARG where the file answers DISP_E_BADINDEX.
    for (LONG bad : {5, -2}) EXPECT_EQ(E_INVALIDARG, vRecords->Add(a, bad)) << bad;
    EXPECT_EQ(E_POINTER, vRecords->Add(nullptr, -1));
    CComPtr<IW> w = NewReportingRecord<IW>(CLSID_TALDTAZV_W_Record);
    // The cast passes a W record under the V type, as a client without type checks could. Every
    // COM interface begins with the IUnknown methods, so Add can still query the object; it must
    // do so and refuse instead of storing the pointer.
    EXPECT_EQ(E_NOINTERFACE, vRecords->Add(reinterpret_cast<IV*>(w.p), -1));
    EXPECT_EQ(4, CountOf(vRecords.p));
    CComPtr<IV> item;
    EXPECT_EQ(E_INVALIDARG, vRecords->get_Item(4, &item));
    EXPECT_EQ(nullptr, item.p);
    EXPECT_EQ(E_INVALIDARG, vRecords->Remove(-1));
    // Removes the leading b, so the entry now at index 0 is the first of the two a.
    ASSERT_EQ(S_OK, vRecords->Remove(0));
    ASSERT_EQ(S_OK, vRecords->get_Item(0, &item));
    EXPECT_TRUE(item.IsEqualObject(a));
    ASSERT_EQ(S_OK, vRecords->Clear());
    // The collection is fetched again from the payment to show that Clear emptied the one the
    // payment owns.
    EXPECT_EQ(0, CountOf(VRecords(payment).p));
    EXPECT_EQ(E_POINTER, vRecords->get_Count(nullptr));
    // The collections carry the persistence frame, but are never loaded or saved on their own.
    CComQIPtr<IPersistStreamInit> persist(vRecords);
    ASSERT_TRUE(persist);
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    EXPECT_EQ(E_NOTIMPL, persist->Load(stream));
    EXPECT_EQ(E_NOTIMPL, persist->Save(stream, TRUE));
}

TEST_F(DtazvObjects, OnlyFileAndPaymentSettersMarkTheFile) {
    CComPtr<IF> file = NewFile();
    CComPtr<IR> payment = Add(file);
    CComPtr<ITALDTAZV_W_Records> wRecords = WRecords(payment);
    CComPtr<IW> w = NewReportingRecord<IW>(CLSID_TALDTAZV_W_Record);
    ASSERT_EQ(S_OK, wRecords->Add(w, -1));
    // The record is already in the payment's collection here, so a link from reporting record to
    // file would show in the flag.
    ASSERT_EQ(S_OK, w->put_Country(CComBSTR(u"USA")));
    ASSERT_EQ(S_OK, wRecords->Remove(0));
    ASSERT_EQ(S_OK, wRecords->Clear());
    EXPECT_EQ(VARIANT_FALSE, IsDirty(file));
    // Removal alone leaves the flag down, as the record list test shows, so the flag seen
    // afterwards comes from the setter on the removed record.
    ASSERT_EQ(S_OK, file->RecordRemove(0));
    ASSERT_EQ(S_OK, payment->put_Purpose(CComBSTR(u"still mine")));  // a removed record still marks its file
    EXPECT_EQ(VARIANT_TRUE, IsDirty(file));
    EXPECT_EQ(u"STILL MINE", Text(payment.p, &IR::get_Purpose));
}

TEST_F(DtazvObjects, HeldCollectionsAndRecordsKeepTheirOwnersAlive) {
    CComPtr<ITALDTAZV_W_Records> wRecords;
    CComPtr<IR> removed;
    {
        CComPtr<IF> file = NewFile();
        CComPtr<IR> payment = Add(file);
        wRecords = WRecords(payment);
        removed = Add(file);
        ASSERT_EQ(S_OK, removed->put_Amount(Amount(50000)));
        // Empties the file's list, so after this scope neither the list nor a local pointer holds
        // the payment or the file.
        ASSERT_EQ(S_OK, file->RecordClear());
    }
    // Only the collection and a removed record are held now: both keep working.
    CComPtr<IW> w = NewReportingRecord<IW>(CLSID_TALDTAZV_W_Record);
    // The collection belongs to the payment, whose last outside reference has gone; the call works
    // only if the collection keeps what it needs alive.
    EXPECT_EQ(S_OK, wRecords->Add(w, -1));
    EXPECT_EQ(1, CountOf(wRecords.p));
    CURRENCY amount{};
    EXPECT_EQ(S_OK, removed->get_Amount(&amount));
    EXPECT_EQ(50000, amount.int64);
    // Starts at 1.0 so that the expected 0.0, the date of a file that never had one set, must have
    // been written by the call.
    DATE date = 1.0;
    EXPECT_EQ(S_OK, removed->get_ExecutionDate(&date));  // still asks its file
    EXPECT_EQ(0.0, date);
    wRecords.Release();
    removed.Release();
}

TEST_F(DtazvObjects, AggregatedFileStillOwnsItsRecords) {
    clienttest::Outer outer;
    CComPtr<IUnknown> inner;
    // COM allows aggregation only when IUnknown is requested. The pointer returned is the file's
    // own inner unknown; the other interfaces count on the outer object.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TALDTAZVFile, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&inner)));
    outer.inner = inner;
    {
        CComQIPtr<ITALDTAZVFile> file(inner);
        ASSERT_TRUE(file);
        ASSERT_EQ(S_OK, file->put_ExecutionDate(45000.0));
        CComPtr<ITALDTAZVRecord> record = Add(file);
        ASSERT_EQ(S_OK, file->put_ExecutionDate(46000.0));
        // The record took 45000 when it was added. Clearing that date forces it to ask the file,
        // so reading 46000 proves the way back to the owner works under aggregation.
        ASSERT_EQ(S_OK, record->put_ExecutionDate(0.0));
        DATE date = 0.0;
        EXPECT_EQ(S_OK, record->get_ExecutionDate(&date));
        EXPECT_EQ(46000.0, date);  // the owner is reached inside the aggregate
        EXPECT_EQ(VARIANT_TRUE, IsDirty(file));
        // Taken while the file pointer and the record are held, so the check below measures the
        // collection alone.
        const ULONG held = outer.count;
        CComPtr<ITALDTAZV_V_Records> vRecords = VRecords(record);
        EXPECT_EQ(held + 1, outer.count);  // a collection counts on the controlling unknown
    }
    // File pointer, record and collection are gone by now. A count above 1 would mean that one of
    // them leaked a reference on the outer object.
    EXPECT_EQ(1u, outer.count);
    // The outer object gives up its pointer before the inner one is released, so it is not left
    // pointing at a destroyed file.
    outer.inner = nullptr;
    inner.Release();

    // The reporting records may be aggregated too.
    for (REFCLSID clsid : {CLSID_TALDTAZV_W_Record, CLSID_TALDTAZV_V_Record}) {
        // Declared before the record pointer and so destroyed after it: the controlling unknown
        // must outlive the object aggregated into it.
        clienttest::Outer recordOuter;
        CComPtr<IUnknown> record;
        EXPECT_EQ(S_OK, CoCreateInstance(clsid, &recordOuter, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                         reinterpret_cast<void**>(&record)));
    }
}

// Collects the objects an enumerator yields.
std::vector<CComPtr<IDispatch>> Enumerate(IUnknown* enumerator) {
    // If the object is null or offers no IEnumVARIANT, the loop is skipped and the result is
    // empty, which the callers notice through their size checks.
    CComQIPtr<IEnumVARIANT> items(enumerator);
    std::vector<CComPtr<IDispatch>> result;
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    while (items && items->Next(1, &item, &fetched) == S_OK) {
        EXPECT_EQ(VT_DISPATCH, item.vt);
        // The smart pointer takes its own reference, so clearing the variant releases just the one
        // handed out by Next. Without the clear, the next fetch would overwrite the variant and
        // leak that reference.
        result.emplace_back(item.pdispVal);
        VariantClear(&item);
    }
    return result;
}

TEST_F(DtazvObjects, EnumeratorsWorkOnSnapshots) {
    CComPtr<IF> file = NewFile();
    CComPtr<IR> first = Add(file), second = Add(file);
    CComPtr<IUnknown> records;
    ASSERT_EQ(S_OK, file->get__NewEnum(&records));
    CComPtr<ITALDTAZV_V_Records> vRecords = VRecords(first);
    CComPtr<IV> v = NewReportingRecord<IV>(CLSID_TALDTAZV_V_Record);
    ASSERT_EQ(S_OK, vRecords->Add(v, -1));
    CComPtr<IUnknown> entries;
    ASSERT_EQ(S_OK, vRecords->get__NewEnum(&entries));
    // Both lists are emptied after the enumerators were created and before the first item is
    // fetched. An enumerator reading the live list would yield nothing.
    ASSERT_EQ(S_OK, file->RecordClear());
    ASSERT_EQ(S_OK, vRecords->Clear());

    std::vector<CComPtr<IDispatch>> yielded = Enumerate(records);
    ASSERT_EQ(2u, yielded.size());
    EXPECT_TRUE(yielded[0].IsEqualObject(first));
    EXPECT_TRUE(yielded[1].IsEqualObject(second));
    yielded = Enumerate(entries);
    ASSERT_EQ(1u, yielded.size());
    EXPECT_TRUE(yielded[0].IsEqualObject(v));
    EXPECT_EQ(E_POINTER, file->get__NewEnum(nullptr));
}

// ---- the amount check sum -----------------------------------------------------------------------

TEST_F(DtazvObjects, AmountCheckSumAddsWholeUnits) {
    struct Case {
        const char* name;
        std::vector<LONGLONG> amounts;  // in 1/10000
        std::u16string checkSum;
    };
    // Each amount is cut to whole units before it is added: 10.9999 and 5.5 give 10 + 5 = 15,
    // whereas cutting the total of 16.4999 would give 16. The result is filled with zeros to 15
    // characters, in front of a minus sign too, so -3.7 gives thirteen zeros and "-3". Eleven
    // times 99,999,999,999,999 needs 16 digits and is neither cut nor refused. The raw units of
    // those eleven would exceed 64 bits, so the sum must be kept in whole units.
    const Case cases[] = {
        {"fractions dropped per record", {109999, 55000}, u"000000000000015"},
        {"negative truncated toward zero", {-37000}, u"0000000000000-3"},
        {"sixteen digits unpadded", std::vector<LONGLONG>(11, 999999999999999990), u"1099999999999989"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CComPtr<IF> file = NewFile();
        // The returned pointer is dropped at once; the file's list keeps the record for the sum.
        for (LONGLONG amount : c.amounts) EXPECT_EQ(S_OK, Add(file)->put_Amount(Amount(amount)));
        EXPECT_EQ(c.checkSum, Text(file.p, &IF::get_AmountCheckSum));
    }
}

TEST_F(DtazvObjects, AmountCheckSumBeyondSixtyFourBitsFails) {
    // In numbers: 92,233 records add up to 9,223,299,999,999,907,767, below the limit of
    // 9,223,372,036,854,775,807, and the next one would bring 9,223,399,999,999,907,766. The sum
    // must be refused there instead of wrapping to a negative number.
    CComPtr<IF> file = NewFile();
    // 92,233 records of 99,999,999,999,999 whole units stay below 2^63 - 1; one more passes it.
    for (int record = 0; record < 92233; ++record) ASSERT_EQ(S_OK, Add(file)->put_Amount(Amount(999999999999999990)));
    CComBSTR checkSum;
    EXPECT_EQ(S_OK, file->get_AmountCheckSum(&checkSum));
    ASSERT_EQ(S_OK, Add(file)->put_Amount(Amount(999999999999999990)));
    // Frees the string from the successful call before its address is passed again, which would
    // otherwise leak it, and lets the null check below show that the failing call returned no
    // text.
    checkSum.Empty();
    EXPECT_EQ(E_FAIL, file->get_AmountCheckSum(&checkSum));
    EXPECT_EQ(nullptr, checkSum.m_str);
}

}  // namespace
}  // namespace dtazvtest
