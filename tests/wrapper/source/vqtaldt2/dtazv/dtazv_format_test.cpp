// The DTAZV file format: loading the fixtures built from the byte tables, saving them back byte for
// byte, the reader's refusals as one table of mutations, the order of reporting records, the
// values the writer forms, and the saves that refuse what the reader would refuse.
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "dtazv_test_support.h"
#include "trace_capture.h"

namespace dtazvtest {
namespace {

class DtazvFormat : public DtazvTest {
protected:
    // A new file that a save accepts: an address, and one payment with both currencies.
    CComPtr<ITALDTAZVFile> SavableFile(CComPtr<ITALDTAZVRecord>& payment) {
        // The payment goes out through the parameter so that a test can change it before saving.
        // Without the address a save is refused as Q5, and without the account currency as T4a.
        CComPtr<ITALDTAZVFile> file = NewFile();
        EXPECT_EQ(S_OK, file->put_MyAddress(CComBSTR(u"FIRMA")));
        payment = Add(file);
        EXPECT_EQ(S_OK, payment->put_MyAccountCurrency(CComBSTR(u"EUR")));
        EXPECT_EQ(S_OK, payment->put_Currency(CComBSTR(u"USD")));
        return file;
    }
};

// The fixture: Q with a two-line address, a payment with two W records and one V record, a payment
// without reporting records, and Z with the sums (1234 + 1234 whole units, two payments).
constexpr size_t kFirstT = 256, kFirstW = 1024, kSecondW = 1280, kV = 1536, kSecondT = 1792, kZ = 2560;

std::string Fixture() {
    // The amount has 17 digits, the last three of them decimals: 00000000001234560 is 1234.560.
    // The second argument is the count of reporting records, 03 for the two W records and one V
    // record that follow.
    return QRecord() + TRecord("00000000001234560", "03") + WRecord() + WRecord("INTEREST") + VRecord() + TRecord() +
           ZRecord("000000000002468", "000000000000002");
}

TEST_F(DtazvFormat, LoadsEveryRecordOfTheFixture) {
    CComPtr<ITALDTAZVFile> file = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(file, Fixture()));
    // Loading goes through the same setters a client uses, yet it must leave the file unchanged in
    // the sense of IsDirty.
    EXPECT_EQ(VARIANT_FALSE, IsDirty(file));
    EXPECT_EQ(u"37040044", Text(file.p, &ITALDTAZVFile::get_FirstBankCode));
    EXPECT_EQ(u"0012345678", Text(file.p, &ITALDTAZVFile::get_MyNumber));
    EXPECT_EQ(u"FIRMA MUSTER GMBH\r\nHAUPTSTRASSE 1", Text(file.p, &ITALDTAZVFile::get_MyAddress));
    EXPECT_EQ(u"00999995", Text(file.p, &ITALDTAZVFile::get_CompanyId));
    DATE creation = 0.0, execution = 0.0;
    LONG serial = 0, territory = 0;
    VARIANT_BOOL forwarding = 0;
    EXPECT_EQ(S_OK, file->get_CreationDate(&creation));
    EXPECT_EQ(S_OK, file->get_ExecutionDate(&execution));
    EXPECT_EQ(S_OK, file->get_DailySerialNumber(&serial));
    EXPECT_EQ(S_OK, file->get_TerritoryId(&territory));
    EXPECT_EQ(S_OK, file->get_ForwardingToAuthority(&forwarding));
    // A DATE counts days from 30 December 1899.
    EXPECT_EQ(45717.0, creation);  // 1 March 2025, no time of day
    EXPECT_EQ(45718.0, execution);
    EXPECT_EQ(7, serial);
    EXPECT_EQ(42, territory);
    EXPECT_EQ(VARIANT_TRUE, forwarding);
    ASSERT_EQ(2, Count(file));

    CComPtr<ITALDTAZVRecord> payment = Item(file, 0);
    EXPECT_EQ(u"EUR", Text(payment.p, &ITALDTAZVRecord::get_MyAccountCurrency));
    EXPECT_EQ(u"JOHN DOE\r\nNEW YORK", Text(payment.p, &ITALDTAZVRecord::get_HisAddress));
    EXPECT_EQ(u"US12345678", Text(payment.p, &ITALDTAZVRecord::get_HisAccountNumber));
    EXPECT_EQ(u"REF 1", Text(payment.p, &ITALDTAZVRecord::get_MyReferenceText));
    CURRENCY amount{};
    EXPECT_EQ(S_OK, payment->get_Amount(&amount));
    // CURRENCY counts ten-thousandths, so the 1234560 thousandths of the field become 12345600.
    EXPECT_EQ(12345600, amount.int64);  // 1234.560
    DATE own = 0.0;
    EXPECT_EQ(S_OK, payment->get_ExecutionDate(&own));
    EXPECT_EQ(45718.0, own);  // "000000": the file's date

    CComPtr<ITALDTAZV_W_Records> wRecords = WRecords(payment);
    CComPtr<ITALDTAZV_V_Records> vRecords = VRecords(payment);
    ASSERT_EQ(2, CountOf(wRecords.p));
    ASSERT_EQ(1, CountOf(vRecords.p));
    CComPtr<ITALDTAZV_W_Record> w;
    // Index 1 is the W record written with INTEREST, so this also checks that the list keeps the
    // order of the file.
    ASSERT_EQ(S_OK, wRecords->get_Item(1, &w));
    LONG number = 0;
    EXPECT_EQ(S_OK, w->get_CodeNumber(&number));
    EXPECT_EQ(123, number);
    EXPECT_EQ(S_OK, w->get_Amount(&amount));
    // A W amount is held in tenths: 12345 in the field times 1000 gives 12345000.
    EXPECT_EQ(12345000, amount.int64);  // 1234.5
    EXPECT_EQ(u"INTEREST", Text(w.p, &ITALDTAZV_W_Record::get_Info));
    EXPECT_EQ(u"DEU", Text(w.p, &ITALDTAZV_W_Record::get_InvestmentCountryCodeIsoAlpha2));
    CComPtr<ITALDTAZV_V_Record> v;
    ASSERT_EQ(S_OK, vRecords->get_Item(0, &v));
    EXPECT_EQ(S_OK, v->get_GoodsChapter(&number));
    EXPECT_EQ(84, number);
    EXPECT_EQ(S_OK, v->get_Price(&amount));
    EXPECT_EQ(999000, amount.int64);
    // Each variable starts with the opposite of the expected value, so a getter that writes
    // nothing fails the test.
    VARIANT_BOOL direct = 0, indirect = 1;
    EXPECT_EQ(S_OK, v->get_DirectMerchanting(&direct));
    EXPECT_EQ(S_OK, v->get_IndirectMerchanting(&indirect));
    EXPECT_EQ(VARIANT_TRUE, direct);
    EXPECT_EQ(VARIANT_FALSE, indirect);
    EXPECT_EQ(u"0612", Text(v.p, &ITALDTAZV_V_Record::get_MerchantingSalesDueDate));

    // The second payment has no reporting records of its own; those of the first must not show up
    // here.
    EXPECT_EQ(0, CountOf(WRecords(Item(file, 1)).p));
}

TEST_F(DtazvFormat, SavesTheFixtureByteForByte) {
    CComPtr<ITALDTAZVFile> file = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(file, Fixture()));
    const std::string saved = SaveBytes(file);
    // Byte equality also covers what the getters hide: the payment's own date 000000 reads as the
    // file's date but has to be written as 000000 again.
    EXPECT_EQ(Fixture(), saved);
    CComPtr<ITALDTAZVFile> again = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(again, saved));
    EXPECT_EQ(saved, SaveBytes(again));
}

// One change of the fixture: bytes placed at an offset, or the file cut or extended.
struct Mutation {
    // Shown by SCOPED_TRACE, so a failure names its row.
    const char* name;
    // With kCut here, bytes is an instruction instead of content: "100" keeps the first 100 bytes
    // and "+" appends one newline.
    size_t offset;
    std::string bytes;
    HRESULT result;
    // Left empty, the description is not compared, only the result.
    std::u16string message = {};  // the error's description, when the mutation names one
};

// The largest size_t, which no position in the fixture can equal.
constexpr size_t kCut = static_cast<size_t>(-1);

TEST_F(DtazvFormat, ReaderRefusesBrokenFiles) {
    // Some rows need the whole file to be understood. T is 768 bytes, three blocks of 256, so a T
    // record of unknown type is skipped in three steps and the reader meets the next record where
    // it should. The second payment is then missing, the sum is 1234, and the trailer's 2468 is
    // refused as Z3. An unknown type in place of V harms nothing, as Z counts payments alone. The
    // count 99 passes because the reader checks that T27 is digits but does not compare it with
    // the records that follow.
    const Mutation cases[] = {
        {"empty stream", kCut, "0", NTE_BAD_DATA},
        {"cut inside the Q record", kCut, "100", NTE_BAD_DATA},
        {"cut inside a T record", kCut, "600", NTE_BAD_DATA},
        {"no Z record", kCut, "2560", NTE_BAD_DATA},
        {"a byte after Z", kCut, "+", NTE_BAD_DATA},
        {"a U record", kSecondW + 4, "U", E_INVALIDARG, u"Meldesätze werden momentan noch nicht unterstützt."},
        {"an unknown record is passed over", kV + 4, "X", S_OK},
        {"a lower-case t is passed over, 256 bytes at a time", kSecondT + 4, "t", E_INVALIDARG,
         InvalidValue(u"Z3", u"000000000002468")},
        {"Q length", 0, "0255", E_INVALIDARG, InvalidValue(u"Q1", u"0255")},
        {"Q type", 4, "X", E_INVALIDARG, InvalidValue(u"Q2", u"X")},
        {"Q serial not digits", 169, "A7", E_INVALIDARG, InvalidValue(u"Q7", u"A7")},
        {"Q forwarding lower case", 177, "j", E_INVALIDARG, InvalidValue(u"Q9", u"j")},
        {"Q empty address", 23, std::string(140, ' '), E_INVALIDARG, InvalidValue(u"Q5", u"")},
        {"Q creation date blank", 163, " 50301", E_INVALIDARG},
        {"Q execution date blank", 171, "      ", E_INVALIDARG},
        {"T length", kFirstT, "0767", E_INVALIDARG, InvalidValue(u"T1", u"0767")},
        {"T amount not digits", kFirstT + 458, "X", E_INVALIDARG, InvalidValue(u"T14", u"X0000000001234560")},
        {"T cost key blank first", kFirstT + 648, " 1", S_OK},
        {"T cost key blank second", kFirstT + 648, "1 ", E_INVALIDARG, InvalidValue(u"T21", u"1 ")},
        {"T own date blank", kFirstT + 26, "      ", S_OK},
        {"T count of reporting records 99", kFirstT + 766, "99", S_OK},
        {"T count not digits", kFirstT + 766, "AB", E_INVALIDARG, InvalidValue(u"T27", u"AB")},
        {"T currency too short", kFirstT + 455, "US ", E_INVALIDARG, InvalidValue(u"T13", u"US")},
        {"W length", kFirstW, "0255", E_INVALIDARG, InvalidValue(u"W1", u"0255")},
        {"W code not digits", kFirstW + 6, "12 ", E_INVALIDARG, InvalidValue(u"CodeNumber", u"12 ")},
        {"V length", kV, "0255", E_INVALIDARG, InvalidValue(u"W0", u"0255")},
        {"V flag lower case", kV + 63, "j", E_INVALIDARG, InvalidValue(u"V4", u"j")},
        {"V flag blank", kV + 66, " ", E_INVALIDARG, InvalidValue(u"V6", u" ")},
        {"V chapter blank", kV + 32, "  ", E_INVALIDARG, InvalidValue(u"GoodsChapter", u"  ")},
        {"V fillers hold anything", kV + 34, "ABCDEFG", S_OK},
        {"Z length", kZ, "0257", E_INVALIDARG, InvalidValue(u"Z1", u"0257")},
        {"Z check sum", kZ + 5, "000000000002469", E_INVALIDARG, InvalidValue(u"Z3", u"000000000002469")},
        {"Z count", kZ + 20, "000000000000003", E_INVALIDARG, InvalidValue(u"Z4", u"000000000000003")},
        {"Z count not digits", kZ + 20, "00000000000000X", E_INVALIDARG, InvalidValue(u"Z4", u"00000000000000X")},
    };
    for (const Mutation& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from a fresh fixture, so mutations do not add up.
        std::string bytes = Fixture();
        // "+" has to be tested before the branch with std::stoul, which throws on a text without
        // digits.
        if (c.offset == kCut && c.bytes == "+")
            bytes += "\n";
        else if (c.offset == kCut)
            bytes.resize(std::stoul(c.bytes));
        else
            bytes.replace(c.offset, c.bytes.size(), c.bytes);
        // A new object for each row, so nothing of an earlier, partly loaded file is left in it.
        CComPtr<ITALDTAZVFile> file = NewFile();
        EXPECT_EQ(c.result, LoadBytes(file, bytes));
        const ErrorObject error = TakeErrorObject();
        if (!c.message.empty()) {
            EXPECT_EQ(c.message, error.description);
        }
    }
}

// Each refusal is located where it is made: a field refused by the reader itself and a field
// refused by its setter (and so by the reader's call of it) trace places of their own, not the one
// line of a shared helper.
TEST_F(DtazvFormat, RefusalsTraceTheirOwnPlace) {
    // Two rows fail in a check of the reader and two in a setter that the reader calls. All four
    // give the same HRESULT, so the traced place is the only thing that tells them apart.
    const Mutation cases[] = {
        {"flag refused by the reader", 177, "j", E_INVALIDARG},
        {"amount refused by the reader", kFirstT + 458, "X", E_INVALIDARG},
        {"currency refused by its setter", kFirstT + 455, "US ", E_INVALIDARG},
        {"address refused by its setter", 23, std::string(140, ' '), E_INVALIDARG},
    };
    std::vector<std::string> places;
    for (const Mutation& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = Fixture();
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        CComPtr<ITALDTAZVFile> file = NewFile();
        // The capture has to exist before the load, whose trace lines it collects.
        vqtest::TraceCapture capture;
        EXPECT_EQ(c.result, LoadBytes(file, bytes));
        TakeErrorObject();
        // The last exception built on the way out is the reader's.
        std::string place;
        // place is overwritten by each match, so the last one stays. 80070057 is E_INVALIDARG in
        // hexadecimal. Cutting the line at the match drops whatever stands before it, which could
        // otherwise make two equal places look different.
        for (const std::string& line : capture.Lines()) {
            const size_t at = line.find("Exception 80070057 thrown in File ");
            if (at != std::string::npos) place = line.substr(at);
        }
        // An empty place means that no exception was traced. Without this check the first row
        // would pass with nothing found.
        EXPECT_NE(place, "");
        // Comparing with all earlier places makes the four different in pairs, not just from one
        // row to the next.
        for (const std::string& earlier : places) EXPECT_NE(place, earlier);
        places.push_back(place);
    }
}

// A text read from a file passes the conversion of its setter: upper case, umlauts spelled with
// two letters, blanks trimmed; the slots of a multi-line field keep the empty lines before and
// between filled ones; a text that the conversion makes longer than its field is refused.
TEST_F(DtazvFormat, ReaderHandsFieldTextsToTheirSetters) {
    using Value = std::u16string (*)(ITALDTAZVFile*);
    // The lambdas capture nothing, which is what lets them convert to the plain function pointer
    // Value.
    const Value hisAccount = [](ITALDTAZVFile* f) {
        return Text(Item(f, 0).p, &ITALDTAZVRecord::get_HisAccountNumber);
    };
    const Value reference = [](ITALDTAZVFile* f) { return Text(Item(f, 0).p, &ITALDTAZVRecord::get_MyReferenceText); };
    const Value purpose = [](ITALDTAZVFile* f) { return Text(Item(f, 0).p, &ITALDTAZVRecord::get_Purpose); };
    const Value address = [](ITALDTAZVFile* f) { return Text(f, &ITALDTAZVFile::get_MyAddress); };
    const Value goods = [](ITALDTAZVFile* f) {
        CComPtr<ITALDTAZV_V_Record> v;
        EXPECT_EQ(S_OK, VRecords(Item(f, 0))->get_Item(0, &v));
        // If get_Item fails, v stays null. The empty string then fails the comparison in place of
        // a crash.
        return v ? Text(v.p, &ITALDTAZV_V_Record::get_GoodsPurchased) : std::u16string();
    };
    // The address starts at offset 23 in lines of 35 bytes, so 35 blanks empty its first line and
    // HAUPTSTRASSE 1 stays in the second. The C at offset 545 of the T record falls into the third
    // purpose line and leaves the second empty. In the last row four bytes C4, each an umlaut,
    // become the eight letters AEAEAEAE, and the message shows the converted text, not the bytes
    // of the file.
    const struct {
        const char* name;
        size_t offset;
        std::string bytes;
        Value value;
        std::u16string expected;  // the property's value, or the message of the refused load
    } cases[] = {
        {"lower case is upper-cased", kFirstT + 420, "us12345678", hisAccount, u"US12345678"},
        {"blanks around a text are trimmed", kFirstT + 652, "  REF 1", reference, u"REF 1"},
        {"an umlaut is spelled with two letters", kV + 5, "M\xC4SCHINEN", goods, u"MAESCHINEN"},
        {"an empty line between lines is kept", kFirstT + 545, "C", purpose, u"INVOICE 4711\r\n\r\nC"},
        {"a blank first address line is kept", 23, std::string(35, ' '), address, u"\r\nHAUPTSTRASSE 1"},
        {"a text made longer than its field", kFirstW + 9, "\xC4\xC4\xC4\xC4", nullptr,
         InvalidValue(u"Country", u"AEAEAEAE")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = Fixture();
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        CComPtr<ITALDTAZVFile> file = NewFile();
        const HRESULT result = LoadBytes(file, bytes);
        // A null value marks a row whose load must fail; expected then holds the error's
        // description.
        if (c.value == nullptr) {
            EXPECT_EQ(E_INVALIDARG, result);
            EXPECT_EQ(c.expected, TakeErrorObject().description);
        } else {
            EXPECT_EQ(S_OK, result);
            EXPECT_EQ(c.expected, c.value(file));
        }
    }
}

// Files of other shapes, built from the record fixtures.
TEST_F(DtazvFormat, ReportingRecordsGoToThePaymentReadLast) {
    // The x at offset 63 is a flag that the reader refuses in a V record it reads. A load that
    // still succeeds therefore proves that this record was not looked into.
    const std::string badV = RecordBytes(256).Put(0, "0255V").Put(63, "x").Bytes();
    struct Shape {
        const char* name;
        std::string bytes;
        LONG payments;
        LONG wCount;
        LONG vCount;
    };
    // Each trailer matches its own payments, 1234 and 1 or 0 and 0, so that no load fails on the
    // sums and hides what the shape is about.
    const Shape shapes[] = {
        {"a V record before the first payment is passed over unread",
         QRecord() + badV + TRecord() + ZRecord("000000000001234", "000000000000001"), 1, 0, 0},
        {"W V W after one payment",
         QRecord() + TRecord() + WRecord() + VRecord() + WRecord() + ZRecord("000000000001234", "000000000000001"), 1,
         2, 1},
        {"no payments", QRecord() + ZRecord("000000000000000", "000000000000000"), 0, 0, 0},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        CComPtr<ITALDTAZVFile> file = NewFile();
        EXPECT_EQ(S_OK, LoadBytes(file, s.bytes));
        EXPECT_EQ(s.payments, Count(file));
        // Item(file, 0) below needs a payment, so a wrong count ends this row after it has been
        // reported.
        if (Count(file) != s.payments) continue;
        // There is no payment to look at, so the file of Q and Z alone is checked by saving it
        // back.
        if (s.payments == 0) {
            EXPECT_EQ(s.bytes, SaveBytes(file));
            continue;
        }
        CComPtr<ITALDTAZVRecord> payment = Item(file, 0);
        EXPECT_EQ(s.wCount, CountOf(WRecords(payment).p));
        EXPECT_EQ(s.vCount, CountOf(VRecords(payment).p));
    }
    // Saved with the W records first.
    CComPtr<ITALDTAZVFile> file = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(file, shapes[1].bytes));
    const std::string saved = SaveBytes(file);
    // The order W V W of the input becomes W W V, because the two kinds are held in separate lists
    // and the order between them is not kept. The count field is formed from the lists when
    // saving: 03 for two W and one V.
    EXPECT_EQ(QRecord() + TRecord("00000000001234560", "03") + WRecord() + WRecord() + VRecord() +
                  ZRecord("000000000001234", "000000000000001"),
              saved);
}

TEST_F(DtazvFormat, LoadingReportingRecordsNeedsTheRegisteredClasses) {
    // The file object is made before the module is unregistered, so that only the creations made
    // by the load itself can fail.
    CComPtr<ITALDTAZVFile> file = NewFile();
    ASSERT_EQ(S_OK, vqtest::UnregisterModule(vqtest::BinPath("VQTALDT2.so")));
    // Without reporting records nothing is created; with them the load stops at the first.
    EXPECT_EQ(S_OK, LoadBytes(file, QRecord() + TRecord() + ZRecord("000000000001234", "000000000000001")));
    // REGDB_E_CLASSNOTREG is COM's own code, handed on unchanged: the reader creates reporting
    // records through COM and not directly.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, LoadBytes(file, Fixture()));
    // One payment and not the fixture's two, as the second stands behind the W record at which the
    // load stopped.
    EXPECT_EQ(1, Count(file));
}

// The values the writer forms from a file built through its properties.
TEST_F(DtazvFormat, WriterFormsDatesAmountsAndFlags) {
    CComPtr<ITALDTAZVFile> file = NewFile();
    ASSERT_EQ(S_OK, file->put_MyAddress(CComBSTR(u"FIRMA")));
    // Zero is a valid DATE, 30 December 1899, and is written as 991230; it does not count as a
    // missing date.
    ASSERT_EQ(S_OK, file->put_CreationDate(0.0));
    CComPtr<ITALDTAZVRecord> payment = Add(file);
    ASSERT_EQ(S_OK, payment->put_MyAccountCurrency(CComBSTR(u"EUR")));
    ASSERT_EQ(S_OK, payment->put_Currency(CComBSTR(u"USD")));
    ASSERT_EQ(S_OK, payment->put_Amount(Amount(12345)));  // 1.2345: the fourth decimal is not written
    CComPtr<ITALDTAZV_W_Record> w = NewReportingRecord<ITALDTAZV_W_Record>(CLSID_TALDTAZV_W_Record);
    // The tenths are cut and not rounded: 1234.56 is written as 12345, where rounding would give
    // 12346.
    ASSERT_EQ(S_OK, w->put_Amount(Amount(12345600)));  // 1234.56: tenths only
    ASSERT_EQ(S_OK, WRecords(payment)->Add(w, -1));
    CComPtr<ITALDTAZV_V_Record> v = NewReportingRecord<ITALDTAZV_V_Record>(CLSID_TALDTAZV_V_Record);
    // The flags that are not set have to be written as N, since the reader refuses a blank flag.
    ASSERT_EQ(S_OK, v->put_MerchantingGoodsNotSold(VARIANT_TRUE));
    ASSERT_EQ(S_OK, VRecords(payment)->Add(v, -1));

    const std::string saved = SaveBytes(file);
    // Q, T, W, V and Z in this order. The substr offsets below rest on this layout, so a wrong
    // size stops the test.
    ASSERT_EQ(256u + 768 + 256 + 256 + 256, saved.size());
    EXPECT_EQ("991230", saved.substr(163, 6));  // the zero date
    EXPECT_EQ("000000", saved.substr(171, 6));  // no execution date
    EXPECT_EQ("N", saved.substr(177, 1));
    EXPECT_EQ("0000000000", saved.substr(13, 10));  // the empty number
    // 1.2345 becomes 1234 thousandths, filled with zeros to 17 digits.
    EXPECT_EQ("00000000000001234", saved.substr(kFirstT + 458, 17));
    EXPECT_EQ("000000", saved.substr(kFirstT + 26, 6));
    // One W record and one V record.
    EXPECT_EQ("02", saved.substr(kFirstT + 766, 2));
    // The transaction type and the three-digit code were never set and are written as zeros,
    // because the reader refuses a code that is not digits.
    EXPECT_EQ("0256W0000", saved.substr(kFirstW, 9));
    EXPECT_EQ("000000012345", saved.substr(kFirstW + 29, 12));
    // With a single W record the V record takes the place that a second W record has in the
    // fixture, hence kSecondW.
    const std::string vRecord = saved.substr(kSecondW, 256);
    EXPECT_EQ("0256V", vRecord.substr(0, 5));
    // These seven bytes are fillers: the reader accepts anything in them, the writer puts zeros.
    EXPECT_EQ("0000000", vRecord.substr(34, 7));
    // Offsets 63 to 66: two flags not set, a blank that belongs to no flag, and the flag set
    // above.
    EXPECT_EQ("NN J", vRecord.substr(63, 4));
    EXPECT_EQ("0000000", vRecord.substr(96, 7));
    // The sum takes whole units only, so the amount 1.2345 adds 1; the count of payments after it
    // is 1 as well.
    EXPECT_EQ("0256Z000000000000001000000000000001", saved.substr(saved.size() - 256, 35));
}

// The module's own reporting records are written from what they hold; aggregated ones (another
// object type behind the same interface) through their getters, with the same bytes.
TEST_F(DtazvFormat, AggregatedReportingRecordsAreWrittenAsPlainOnes) {
    // Both kinds of object are filled by the same lambda, so a difference in the saved bytes can
    // only come from the way the writer reads them.
    const auto fillW = [](ITALDTAZV_W_Record* w) {
        EXPECT_EQ(S_OK, w->put_TransactionType(2));
        EXPECT_EQ(S_OK, w->put_CodeNumber(123));
        EXPECT_EQ(S_OK, w->put_Country(CComBSTR(u"USA")));
        EXPECT_EQ(S_OK, w->put_InvestmentCountryCodeIsoAlpha2(CComBSTR(u"DE")));
        EXPECT_EQ(S_OK, w->put_Amount(Amount(12345000)));
        EXPECT_EQ(S_OK, w->put_Info(CComBSTR(u"DIVIDEND")));
    };
    const auto fillV = [](ITALDTAZV_V_Record* v) {
        EXPECT_EQ(S_OK, v->put_GoodsPurchased(CComBSTR(u"MASCHINEN")));
        EXPECT_EQ(S_OK, v->put_GoodsChapter(84));
        EXPECT_EQ(S_OK, v->put_Price(Amount(999000)));
        EXPECT_EQ(S_OK, v->put_IndirectMerchanting(VARIANT_TRUE));
        EXPECT_EQ(S_OK, v->put_MerchantingSalesDueDate(CComBSTR(u"0612")));
    };
    // Declared before the inner pointers and so destroyed after them. An aggregated object passes
    // AddRef and Release of its interfaces on to its outer object, which must therefore outlive
    // every such pointer.
    clienttest::Outer wOuter, vOuter;
    CComPtr<IUnknown> wInner, vInner;
    // COM allows only IID_IUnknown to be asked for when an outer object is given. The pointer
    // returned is the inner object's own IUnknown, which controls its lifetime.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TALDTAZV_W_Record, &wOuter, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&wInner)));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TALDTAZV_V_Record, &vOuter, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&vInner)));
    wOuter.inner = wInner;
    vOuter.inner = vInner;
    std::string saved;
    {
        CComPtr<ITALDTAZVRecord> payment;
        CComPtr<ITALDTAZVFile> file = SavableFile(payment);
        CComPtr<ITALDTAZV_W_Record> w = NewReportingRecord<ITALDTAZV_W_Record>(CLSID_TALDTAZV_W_Record);
        CComPtr<ITALDTAZV_V_Record> v = NewReportingRecord<ITALDTAZV_V_Record>(CLSID_TALDTAZV_V_Record);
        // The query goes to the inner IUnknown, but the interface it returns counts its references
        // on the outer object.
        CComQIPtr<ITALDTAZV_W_Record> wAggregated(wInner);
        CComQIPtr<ITALDTAZV_V_Record> vAggregated(vInner);
        ASSERT_TRUE(wAggregated && vAggregated);
        // The plain record is added first and the aggregated one second, so they are saved next to
        // each other and can be compared block by block.
        for (ITALDTAZV_W_Record* record : {w.p, wAggregated.p}) {
            fillW(record);
            ASSERT_EQ(S_OK, WRecords(payment)->Add(record, -1));
        }
        for (ITALDTAZV_V_Record* record : {v.p, vAggregated.p}) {
            fillV(record);
            ASSERT_EQ(S_OK, VRecords(payment)->Add(record, -1));
        }
        saved = SaveBytes(file);
    }
    // Disconnected by hand, since the inner pointers are destroyed before the outer objects.
    wOuter.inner = vOuter.inner = nullptr;
    // Two W and two V records, 2304 bytes in all.
    ASSERT_EQ(256u + 768 + 4 * 256 + 256, saved.size());
    // Length, type W, transaction type 2, code 123 and the country filled up with blanks. Checking
    // one record against literal bytes keeps the comparison below from passing on two records that
    // are equally wrong.
    EXPECT_EQ("0256W2123USA    ", saved.substr(kFirstW, 16));
    EXPECT_EQ(saved.substr(kFirstW, 256), saved.substr(kSecondW, 256));
    EXPECT_EQ("0256VMASCHINEN", saved.substr(kV, 14));
    // With two W records in front, the V records stand at kV and directly behind it.
    EXPECT_EQ(saved.substr(kV, 256), saved.substr(kV + 256, 256));
}

// What a save refuses: a value the field cannot carry, or one that the reader would refuse.
TEST_F(DtazvFormat, SaveRefusesWhatCouldNotBeReadBack) {
    struct Case {
        const char* name;
        // Each change gets the file, its payment and one reporting record of each kind, and uses
        // what it needs.
        std::function<void(ITALDTAZVFile*, ITALDTAZVRecord*, ITALDTAZV_W_Record*, ITALDTAZV_V_Record*)> change;
        HRESULT result;
        std::u16string message = {};
    };
    // The first row shows that the unchanged file is accepted, so each refusal below comes from
    // its own change. The messages carry the number in the unit of its field: -50000
    // ten-thousandths are -5000 in the thousandths of T14, and -10000 are -10 in the tenths of a W
    // amount. The type 12 does not fit its single digit and ends in E_FAIL, not in the
    // invalid-value error.
    const Case cases[] = {
        {"a valid file", [](auto, auto, auto, auto) {}, S_OK},
        {"an address of empty lines", [](ITALDTAZVFile* f, auto, auto, auto) { f->put_MyAddress(CComBSTR(u"\r\n")); },
         E_INVALIDARG, InvalidValue(u"Q5", u"")},
        {"a negative amount", [](auto, ITALDTAZVRecord* r, auto, auto) { r->put_Amount(Amount(-50000)); }, E_INVALIDARG,
         InvalidValue(u"T14", u"-5000")},
        {"a negative reporting amount", [](auto, auto, ITALDTAZV_W_Record* w, auto) { w->put_Amount(Amount(-10000)); },
         E_INVALIDARG, InvalidValue(u"Amount", u"-10")},
        {"a negative chapter", [](auto, auto, auto, ITALDTAZV_V_Record* v) { v->put_GoodsChapter(-5); }, E_INVALIDARG,
         InvalidValue(u"GoodsChapter", u"-5")},
        {"a transaction type of two digits",
         [](auto, auto, ITALDTAZV_W_Record* w, auto) { w->put_TransactionType(12); }, E_FAIL, u"Numeric value too big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAZVRecord> payment;
        CComPtr<ITALDTAZVFile> file = SavableFile(payment);
        CComPtr<ITALDTAZV_W_Record> w = NewReportingRecord<ITALDTAZV_W_Record>(CLSID_TALDTAZV_W_Record);
        CComPtr<ITALDTAZV_V_Record> v = NewReportingRecord<ITALDTAZV_V_Record>(CLSID_TALDTAZV_V_Record);
        EXPECT_EQ(S_OK, WRecords(payment)->Add(w, -1));
        EXPECT_EQ(S_OK, VRecords(payment)->Add(v, -1));
        // Made after the records were added, so the change reaches the save through the lists and
        // shows that they hold these very objects.
        c.change(file, payment, w, v);
        HRESULT hr = S_OK;
        SaveBytes(file, &hr);
        EXPECT_EQ(c.result, hr);
        if (!c.message.empty()) {
            EXPECT_EQ(c.message, TakeErrorObject().description);
        }
    }
}

TEST_F(DtazvFormat, FileThatTheReaderWouldRefuseIsNotSaved) {
    const std::string path = hive_.Folder() + "/payments.dtazv";
    {
        // The inner block closes the stream, so the old content is on disk before the first
        // SaveAs.
        std::ofstream existing(path, std::ios::binary);
        existing << "old content";
    }
    CComPtr<ITALDTAZVFile> file = NewFile();  // no address yet
    CComPtr<ITALDTAZVRecord> payment = Add(file);
    std::u16string widePath = Widen(path);
    // The missing address is reported first, although the payment lacks its currencies too.
    EXPECT_EQ(E_INVALIDARG, file->SaveAs(CComBSTR(widePath.c_str())));
    EXPECT_EQ(InvalidValue(u"Q5", u""), TakeErrorObject().description);
    ASSERT_EQ(S_OK, file->put_MyAddress(CComBSTR(u"FIRMA")));
    EXPECT_EQ(E_INVALIDARG, file->SaveAs(CComBSTR(widePath.c_str())));  // a payment without its currencies
    EXPECT_EQ(InvalidValue(u"T4a", u""), TakeErrorObject().description);
    // Both refusals must come before the target is opened for writing, or the old content would be
    // lost to a file that was never finished.
    std::ifstream kept(path, std::ios::binary);
    std::stringstream content;
    content << kept.rdbuf();
    EXPECT_EQ("old content", content.str());
}

TEST_F(DtazvFormat, PaymentCarriesAtMostNinetyNineReportingRecords) {
    // With the 40 V records below this makes 99 and 100: the last count that fits the two digits
    // of T27 and the first that does not.
    for (const int wCount : {59, 60}) {
        SCOPED_TRACE(wCount);
        CComPtr<ITALDTAZVFile> file = NewFile();
        ASSERT_EQ(S_OK, file->put_MyAddress(CComBSTR(u"FIRMA")));
        CComPtr<ITALDTAZVRecord> payment = Add(file);
        ASSERT_EQ(S_OK, payment->put_MyAccountCurrency(CComBSTR(u"EUR")));
        ASSERT_EQ(S_OK, payment->put_Currency(CComBSTR(u"EUR")));
        CComPtr<ITALDTAZV_W_Records> wRecords = WRecords(payment);
        CComPtr<ITALDTAZV_V_Records> vRecords = VRecords(payment);
        CComPtr<ITALDTAZV_W_Record> w = NewReportingRecord<ITALDTAZV_W_Record>(CLSID_TALDTAZV_W_Record);
        CComPtr<ITALDTAZV_V_Record> v = NewReportingRecord<ITALDTAZV_V_Record>(CLSID_TALDTAZV_V_Record);
        // One object is added again and again, which the list allows. Every Add succeeds, also
        // beyond the limit: it is the save that enforces it.
        for (int i = 0; i < wCount; ++i) EXPECT_EQ(S_OK, wRecords->Add(w, -1));
        for (int i = 0; i < 40; ++i) EXPECT_EQ(S_OK, vRecords->Add(v, -1));
        HRESULT hr = S_OK;
        SaveBytes(file, &hr);
        // The limit holds for both lists together, as neither 60 nor 40 would break it alone.
        EXPECT_EQ(wCount + 40 <= 99 ? S_OK : E_FAIL, hr);
    }
}

// The bundled sample loads by name and is saved back unchanged.
// Payments with none to three reporting records, more than the stream wrapper buffers at once:
// T records stand across the ends of its blocks.
TEST_F(DtazvFormat, RecordsAcrossTheStreamBufferLoadBack) {
    std::string bytes = QRecord();
    size_t count = 0;
    for (int i = 0; i < 60; ++i, ++count) {
        // The count runs through 00, 01, 02 and 03, so the payments start at changing distances
        // from each other.
        bytes += TRecord("00000000001234560", std::string("0") + static_cast<char>('0' + i % 4));
        // The V record comes third, after both W records, because the writer puts W before V;
        // another order would not come back as the same bytes.
        for (int k = 0; k < i % 4; ++k) bytes += k == 2 ? VRecord() : WRecord(k == 0 ? "DIVIDEND" : "INTEREST");
    }
    // Fifteen digits and the terminating zero.
    char trailer[2][16];
    // Each payment adds its 1234 whole units: 60 of them give 000000000074040.
    std::snprintf(trailer[0], sizeof trailer[0], "%015zu", 1234 * count);
    std::snprintf(trailer[1], sizeof trailer[1], "%015zu", count);
    bytes += ZRecord(trailer[0], trailer[1]);
    // The 60 payments carry 90 reporting records, so with Q and Z the file has 69632 bytes,
    // against 49152 asked for here. Fewer payments could make the test pass without crossing a
    // buffer's end.
    ASSERT_GT(bytes.size(), 3 * 16384u);
    CComPtr<ITALDTAZVFile> file = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(file, bytes));
    ASSERT_EQ(static_cast<LONG>(count), Count(file));
    // The last payment, 59, has 59 % 4 = 3 records: two W and one V.
    EXPECT_EQ(3, CountOf(WRecords(Item(file, 59)).p) + CountOf(VRecords(Item(file, 59)).p));
    EXPECT_EQ(bytes, SaveBytes(file));
}

TEST_F(DtazvFormat, SampleFileLoadsAndSavesUnchanged) {
    const std::string sample = std::string(VQ_SAMPLE_FOLDER) + "/auslandszahlung.dtazv";
    // The copy goes into the test's own folder, so the sample stays as it is.
    const std::string copy = hive_.Folder() + "/copy.dtazv";
    CComPtr<ITALDTAZVFile> file = NewFile();
    ASSERT_EQ(S_OK, file->Load(CComBSTR(Widen(sample).c_str())));
    ASSERT_EQ(2, Count(file));
    EXPECT_EQ(2, CountOf(WRecords(Item(file, 0)).p));
    EXPECT_EQ(1, CountOf(VRecords(Item(file, 0)).p));
    ASSERT_EQ(S_OK, file->SaveCopyAs(CComBSTR(Widen(copy).c_str())));
    // Both files are read in binary, so that the comparison sees the bytes as they are stored.
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };
    EXPECT_EQ(read(sample), read(copy));
}

}  // namespace
}  // namespace dtazvtest
