// The DTAUS reader and writer against files written from the format's byte tables: loading and
// comparing properties, saving and comparing bytes, load after save, and the reader's refusals.
#include <fstream>

#include "dtaus_test_support.h"

namespace dtaustest {
namespace {

// Adds nothing to DtausTest; it gives the tests below their own suite name while they use the
// helpers and members of the base fixture.
class DtausFormat : public DtausTest {};

// A Euro file with one Euro record of 123.45 whose name and purpose have a second line each.
CFields BaseRecord() {
    // Only the extension parts are set here; the other fields keep the defaults of CFields. Type
    // 01 continues the name and type 02 the purpose.
    CFields c;
    c.parts = {{"01", "ABT. EINKAUF"}, {"02", "KD-NR 42"}};
    return c;
}

// With a single record each sum is that record's own value padded with zeros: the amount of 12345
// hundredths, the account number 0012345678 and the bank code 50010517. A test that changes one of
// these in the record must change the trailer too.
EFields BaseTrailer() {
    EFields e;
    e.count = "0000001";
    e.euroSum = "0000000012345";
    e.accountCheckSum = "00000000012345678";
    e.bankCheckSum = "00000000050010517";
    return e;
}

// The lengths are 128 + 256 + 128 = 512 bytes. The offsets kC and kE further down rely on this: a
// third extension part would add a block to the C record and move the trailer.
std::string BaseFile() { return ARecord() + CRecord(BaseRecord()) + ERecord(BaseTrailer()); }

// The same as a DM file with a DM record.
std::string BaseDmFile() {
    // A blank in the currency field marks DM, in the A record as well as in the C record. The
    // amount moves to the DM field before the Euro field is cleared, so the order of the two
    // assignments matters.
    AFields a;
    a.currency = ' ';
    CFields c = BaseRecord();
    c.currency = ' ';
    c.dmAmount = c.euroAmount;
    c.euroAmount = "00000000000";
    EFields e = BaseTrailer();
    std::swap(e.dmSum, e.euroSum);
    return ARecord(a) + CRecord(c) + ERecord(e);
}

// The time of day stays zero, so the result is a whole number of days. A date that cannot be
// converted fails the running test but still returns 0.
DATE Day(WORD year, WORD month, WORD day) {
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    DATE date = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&time, &date));
    return date;
}

// Every property of a file and its records, for comparing two objects.
std::vector<std::u16string> Snapshot(ITALDTAUSFile* file) {
    // The file gives six strings and each record eleven, so two objects with a different number of
    // records differ already in length. The dirty flag is left out, which lets a file built
    // through its setters compare equal to one just loaded.
    std::vector<std::u16string> values;
    for (auto get : {&ITALDTAUSFile::get_Type, &ITALDTAUSFile::get_MyBankCode, &ITALDTAUSFile::get_MyName,
                     &ITALDTAUSFile::get_MyAccountNumber, &ITALDTAUSFile::get_ReferenceNumber})
        values.push_back(Text(file, get));
    DATE creation = 0, execution = 0;
    VARIANT_BOOL euro = 0;
    file->get_CreationDate(&creation);
    file->get_ExecutionDate(&execution);
    file->get_EuroCurrency(&euro);
    // std::to_string writes a double with six decimals: 15 March 2001 becomes 36965.000000. Dates
    // that differ by less than about a millionth of a day would compare equal.
    values.push_back(Widen(std::to_string(creation) + " " + std::to_string(execution) + " " + std::to_string(euro)));
    LONG count = 0;
    file->get_RecordCount(&count);
    for (LONG i = 0; i < count; ++i) {
        // The second interface is needed for BankInternal. The getters of the first one are
        // reached through the same pointer, which is why Text gets its interface type explicitly
        // in the loop below.
        CComQIPtr<ITALDTAUSRecord2> record(Item(file, i));
        for (auto get : {&ITALDTAUSRecord::get_FirstBankCode, &ITALDTAUSRecord::get_HisBankCode,
                         &ITALDTAUSRecord::get_HisAccountNumber, &ITALDTAUSRecord::get_CustomerReferenceNumber,
                         &ITALDTAUSRecord::get_MyBankCode, &ITALDTAUSRecord::get_MyAccountNumber,
                         &ITALDTAUSRecord::get_HisName, &ITALDTAUSRecord::get_MyName, &ITALDTAUSRecord::get_Purpose})
            values.push_back(Text<ITALDTAUSRecord>(record.p, get));
        values.push_back(Text(record.p, &ITALDTAUSRecord2::get_BankInternal));
        LONG key = 0, extension = 0;
        CURRENCY amount{};
        record->get_TextKey(&key);
        record->get_TextKeyExtension(&extension);
        record->get_Amount(&amount);
        record->get_EuroCurrency(&euro);
        // The amount goes in as the raw integer of CURRENCY, so even a difference of one
        // ten-thousandth shows up.
        values.push_back(Widen(std::to_string(key) + " " + std::to_string(extension) + " " +
                               std::to_string(amount.int64) + " " + std::to_string(euro)));
    }
    return values;
}

TEST_F(DtausFormat, LoadStoresEveryField) {
    CComPtr<ITALDTAUSFile> file = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(file, BaseFile()));
    EXPECT_EQ(u"GK", Text(file.p, &ITALDTAUSFile::get_Type));
    EXPECT_EQ(u"37040044", Text(file.p, &ITALDTAUSFile::get_MyBankCode));
    EXPECT_EQ(u"FIRMA MUSTER", Text(file.p, &ITALDTAUSFile::get_MyName));
    EXPECT_EQ(u"0532013000", Text(file.p, &ITALDTAUSFile::get_MyAccountNumber));
    // The execution date starts at 1 so that the 0.0 expected for a blank date must come from the
    // getter and not from the initial value.
    DATE creation = 0, execution = 1;
    file->get_CreationDate(&creation);
    file->get_ExecutionDate(&execution);
    EXPECT_EQ(Day(2001, 3, 15), creation);
    EXPECT_EQ(0.0, execution);
    // Starts as true for the same reason: a load that succeeds has to leave the file not dirty.
    VARIANT_BOOL dirty = VARIANT_TRUE;
    file->get_IsDirty(&dirty);
    EXPECT_EQ(VARIANT_FALSE, dirty);

    CComPtr<ITALDTAUSRecord> record = Item(file, 0);
    EXPECT_EQ(u"50010517", Text(record.p, &ITALDTAUSRecord::get_HisBankCode));
    // Account numbers keep their leading zeros when they are loaded.
    EXPECT_EQ(u"0012345678", Text(record.p, &ITALDTAUSRecord::get_HisAccountNumber));
    // The first line comes from the fixed part of the record and the second from an extension
    // part; the reader joins them with CR LF.
    EXPECT_EQ(u"KUNDE EINS\r\nABT. EINKAUF", Text(record.p, &ITALDTAUSRecord::get_HisName));
    EXPECT_EQ(u"RECHNUNG 4711\r\nKD-NR 42", Text(record.p, &ITALDTAUSRecord::get_Purpose));
    EXPECT_EQ(u"FIRMA MUSTER", Text(record.p, &ITALDTAUSRecord::get_MyName));
    LONG key = 0;
    CURRENCY amount{};
    record->get_TextKey(&key);
    record->get_Amount(&amount);
    EXPECT_EQ(51, key);
    // CURRENCY counts ten-thousandths while the file holds hundredths: 12345 * 100 = 1234500.
    EXPECT_EQ(1234500, amount.int64);
}

TEST_F(DtausFormat, SaveWritesTheBytesOfTheTables) {
    // Loaded and saved again, and built through the properties: the same bytes.
    CComPtr<ITALDTAUSFile> loaded = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(loaded, BaseFile()));
    EXPECT_EQ(BaseFile(), SaveBytes(loaded));
    CComPtr<ITALDTAUSFile> dm = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(dm, BaseDmFile()));
    EXPECT_EQ(BaseDmFile(), SaveBytes(dm));

    // Nothing sets the currency on this file, yet the bytes must match a Euro file, so a new file
    // and its new record have to start as Euro.
    CComPtr<ITALDTAUSFile> built = NewFile();
    // The setters' input is deliberately not in file form: lower case must come out as upper case,
    // and the account number 532013000 must be padded to 0532013000.
    ASSERT_EQ(S_OK, built->put_Type(CComBSTR(u"gk")));
    ASSERT_EQ(S_OK, built->put_MyBankCode(CComBSTR(u"37040044")));
    ASSERT_EQ(S_OK, built->put_MyName(CComBSTR(u"Firma Muster")));
    ASSERT_EQ(S_OK, built->put_MyAccountNumber(CComBSTR(u"532013000")));
    ASSERT_EQ(S_OK, built->put_CreationDate(Day(2001, 3, 15)));
    CComPtr<ITALDTAUSRecord> record;
    // The file's own properties are set before this call because the new record takes its bank
    // codes, account number and name from them. The test never sets these on the record, yet they
    // appear in the expected bytes.
    ASSERT_EQ(S_OK, built->RecordAdd(-1, &record));
    ASSERT_EQ(S_OK, record->put_HisBankCode(CComBSTR(u"50010517")));
    ASSERT_EQ(S_OK, record->put_HisAccountNumber(CComBSTR(u"12345678")));
    ASSERT_EQ(S_OK, record->put_TextKey(51));
    ASSERT_EQ(S_OK, record->put_Amount(Amount(1234500)));
    // A lone LF separates lines just as the CR LF in the purpose below does; both must end up as
    // an extension part.
    ASSERT_EQ(S_OK, record->put_HisName(CComBSTR(u"Kunde Eins\nAbt. Einkauf")));
    ASSERT_EQ(S_OK, record->put_Purpose(CComBSTR(u"Rechnung 4711\r\nKd-Nr 42")));
    EXPECT_EQ(BaseFile(), SaveBytes(built));
}

TEST_F(DtausFormat, ExtensionPartsAndBlocks) {
    struct Case {
        const char* name;
        const char16_t* hisName;
        const char16_t* purpose;
        const char16_t* myName;
        // Expected parts in file order, each with its type and text: 01 for the name, 02 for the
        // purpose, 03 for my name. The first line of a text is not listed, as it stands in the
        // fixed part of the record.
        std::vector<ExtensionPart> parts;
        // Length of the C record in blocks of 128 bytes.
        size_t blocks;
    };
    // The fixed part takes 187 bytes and a part 29. Two parts still fit into the second block (187
    // + 58 = 245), and each further block takes up to four. Three parts therefore need 3 blocks,
    // and fifteen need 2 for the first two parts plus 4 for the other thirteen, which makes 6.
    const Case kCases[] = {
        {"no parts", u"KUNDE EINS", u"RECHNUNG 4711", u"FIRMA MUSTER", {}, 2},
        {"purpose of three lines", u"KUNDE EINS", u"A\r\nB\r\nC", u"FIRMA MUSTER", {{"02", "B"}, {"02", "C"}}, 2},
        {"name, purpose, my name", u"X\r\nY", u"P", u"M\r\nN", {{"01", "Y"}, {"03", "N"}}, 2},
        // The empty last line behind the final break has a blank part of its own.
        {"empty middle line, final break",
         u"KUNDE EINS",
         u"A\r\n\r\nC\r\n",
         u"FIRMA MUSTER",
         {{"02", ""}, {"02", "C"}, {"02", ""}},
         3},
        {"three parts",
         u"KUNDE EINS",
         u"A\r\nB\r\nC\r\nD",
         u"FIRMA MUSTER",
         {{"02", "B"}, {"02", "C"}, {"02", "D"}},
         3},
        {"fifteen parts",
         u"H\r\nI",
         u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n14",
         u"M\r\nN",
         {{"01", "I"},
          {"02", "2"},
          {"02", "3"},
          {"02", "4"},
          {"02", "5"},
          {"02", "6"},
          {"02", "7"},
          {"02", "8"},
          {"02", "9"},
          {"02", "10"},
          {"02", "11"},
          {"02", "12"},
          {"02", "13"},
          {"02", "14"},
          {"03", "N"}},
         6},
    };
    // The checks in the loop are EXPECT and a missing record ends just its own case, because an
    // ASSERT would leave the whole test and skip the remaining rows.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAUSFile> file = NewFile();
        // The base file supplies the remaining fields, so only the three texts set below can
        // change the saved bytes.
        EXPECT_EQ(S_OK, LoadBytes(file, BaseFile()));
        CComPtr<ITALDTAUSRecord> record = Item(file, 0);
        if (!record) continue;
        EXPECT_EQ(S_OK, record->put_HisName(CComBSTR(c.hisName)));
        EXPECT_EQ(S_OK, record->put_Purpose(CComBSTR(c.purpose)));
        EXPECT_EQ(S_OK, record->put_MyName(CComBSTR(c.myName)));

        CFields expected = BaseRecord();
        // Cuts at the first CR or LF; without a break find_first_of gives npos and substr keeps
        // the whole text. Copying char16_t into char is right only for ASCII, so the texts of the
        // table must stay ASCII.
        auto firstLine = [](const char16_t* text) {
            std::u16string_view view(text);
            view = view.substr(0, view.find_first_of(u"\r\n"));
            return std::string(view.begin(), view.end());
        };
        expected.hisName = firstLine(c.hisName);
        expected.purpose = firstLine(c.purpose);
        expected.myName = firstLine(c.myName);
        expected.parts = c.parts;
        const std::string cRecord = CRecord(expected);
        // Checks the expected record itself, so a wrong row is told apart from a wrong writer.
        EXPECT_EQ(c.blocks * 128, cRecord.size());
        const std::string saved = SaveBytes(file);
        // The base trailer still fits because names and purposes enter none of its sums.
        EXPECT_EQ(ARecord() + cRecord + ERecord(BaseTrailer()), saved);

        CComPtr<ITALDTAUSFile> again = NewFile();
        // The properties are compared as well as the bytes, since a line put into the wrong text
        // could be missed by looking at one side alone.
        EXPECT_EQ(S_OK, LoadBytes(again, saved));
        EXPECT_EQ(Snapshot(file), Snapshot(again));
        EXPECT_EQ(saved, SaveBytes(again));
    }
}

TEST_F(DtausFormat, LoadAfterSaveGivesTheSameObject) {
    CComPtr<ITALDTAUSFile> file = NewFile();
    ASSERT_EQ(S_OK, file->put_Type(CComBSTR(u"LK")));
    ASSERT_EQ(S_OK, file->put_MyBankCode(CComBSTR(u"10020030")));
    ASSERT_EQ(S_OK, file->put_MyName(CComBSTR(u"Müller & Söhne")));
    ASSERT_EQ(S_OK, file->put_MyAccountNumber(CComBSTR(u"42")));
    ASSERT_EQ(S_OK, file->put_ReferenceNumber(CComBSTR(u"777")));
    ASSERT_EQ(S_OK, file->put_CreationDate(Day(2001, 3, 15)));
    // Both dates are the same day on purpose: the file stores the creation date with a two-digit
    // year and the execution date with four digits, and the two substr checks below tell the forms
    // apart.
    ASSERT_EQ(S_OK, file->put_ExecutionDate(Day(2001, 3, 15)));
    ASSERT_EQ(S_OK, file->put_EuroCurrency(VARIANT_FALSE));
    for (int i = 0; i < 2; ++i) {
        CComPtr<ITALDTAUSRecord> added;
        ASSERT_EQ(S_OK, file->RecordAdd(-1, &added));
        CComQIPtr<ITALDTAUSRecord2> record(added);
        // The first record has the highest eight-digit bank code, so the check sum, 99999999 +
        // 20030040 = 120030039, needs nine digits.
        ASSERT_EQ(S_OK, record->put_HisBankCode(CComBSTR(i ? u"20030040" : u"99999999")));
        ASSERT_EQ(S_OK, record->put_HisAccountNumber(CComBSTR(u"9876543210")));
        // Eleven digits fill the field completely, so there is no padding that could hide a
        // shifted digit.
        ASSERT_EQ(S_OK, record->put_CustomerReferenceNumber(CComBSTR(u"12345678901")));
        ASSERT_EQ(S_OK, record->put_TextKey(5));
        ASSERT_EQ(S_OK, record->put_TextKeyExtension(999));
        ASSERT_EQ(S_OK, record->put_BankInternal(CComBSTR(u"x")));
        // In hundredths the amounts are 99999999999 and 1, together 100000000000. That is twelve
        // digits, one more than a record's amount field holds.
        ASSERT_EQ(S_OK, record->put_Amount(Amount(i ? 100 : 9999999999900)));
        ASSERT_EQ(S_OK, record->put_HisName(CComBSTR(u"Jürgen Groß\r\nStraße 5")));
        ASSERT_EQ(S_OK, record->put_Purpose(CComBSTR(u"Ä\r\nÖ\r\nÜ")));
    }
    const std::string saved = SaveBytes(file);
    // Offset 95 is the execution date as DDMMYYYY and offset 50 the creation date as DDMMYY, both
    // in the A record.
    EXPECT_EQ("15032001", saved.substr(95, 8));
    EXPECT_EQ("150301", saved.substr(50, 6));
    // The name starts at byte 93 of the C record. It is written in upper case with the DIN 66003
    // characters: ü becomes ] and ß becomes ~. The ß stays one byte and is not turned into SS, so
    // the name keeps its 11 characters.
    EXPECT_EQ("J]RGEN GRO~", saved.substr(128 + 93, 11));

    CComPtr<ITALDTAUSFile> again = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(again, saved));
    EXPECT_EQ(Snapshot(file), Snapshot(again));
    EXPECT_EQ(saved, SaveBytes(again));
}

// Records of two to six blocks, more than the stream wrapper buffers at once: records stand
// across the ends of its blocks, and the last one ends the stream.
TEST_F(DtausFormat, RecordsAcrossTheStreamBufferLoadBack) {
    CComPtr<ITALDTAUSFile> file = NewFile();
    ASSERT_EQ(S_OK, file->put_MyName(CComBSTR(u"FIRMA")));
    for (int i = 0; i < 150; ++i) {
        CComPtr<ITALDTAUSRecord> record;
        ASSERT_EQ(S_OK, file->RecordAdd(-1, &record));
        ASSERT_EQ(S_OK, record->put_HisBankCode(CComBSTR(u"20030040")));
        // Account numbers run from 1 to 150 and the amounts below from 1 to 150 hundredths. A
        // record lost or read twice would therefore change the sums, which are 11325 in both
        // cases.
        const std::string account = std::to_string(i + 1);
        ASSERT_EQ(S_OK, record->put_HisAccountNumber(CComBSTR(std::u16string(account.begin(), account.end()).c_str())));
        ASSERT_EQ(S_OK, record->put_Amount(Amount(100 * (i + 1))));
        std::u16string purpose = u"ZEILE 1";
        for (int line = 2; line <= 1 + i % 14; ++line) purpose += u"\r\nZEILE " + std::u16string(1, u'A' + line);
        ASSERT_EQ(S_OK, record->put_Purpose(CComBSTR(purpose.c_str())));
    }
    const std::string saved = SaveBytes(file);
    // Guards the premise of the test: if fewer or shorter records brought the file down to 49152
    // bytes, it would no longer be certain to span several buffers. With the values above it has
    // 522 blocks, or 66816 bytes.
    ASSERT_GT(saved.size(), 3 * 16384u);
    CComPtr<ITALDTAUSFile> again = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(again, saved));
    LONG count = 0;
    EXPECT_EQ(S_OK, again->get_RecordCount(&count));
    EXPECT_EQ(150, count);
    // Comparing the saved bytes covers the contents of all the records, so no Snapshot is needed.
    EXPECT_EQ(saved, SaveBytes(again));
}

TEST_F(DtausFormat, AmountsUpToTheLimitLoadBack) {
    // The largest amount the setter accepts, in a file written from the tables.
    CFields c = BaseRecord();
    // Eleven nines fill the amount field. The trailer's sum has 13 digits, hence the two leading
    // zeros there.
    c.euroAmount = "99999999999";
    EFields e = BaseTrailer();
    e.euroSum = "0099999999999";
    const std::string bytes = ARecord() + CRecord(c) + ERecord(e);
    CComPtr<ITALDTAUSFile> file = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(file, bytes));
    CURRENCY amount{};
    Item(file, 0)->get_Amount(&amount);
    // 99999999999 hundredths times 100; the value is far beyond 32 bits, so the reader has to
    // calculate in 64 bits.
    EXPECT_EQ(9999999999900, amount.int64);
    EXPECT_EQ(bytes, SaveBytes(file));
}

TEST_F(DtausFormat, FractionsOfACentStillGiveAFileThatLoads) {
    // Two amounts of 1.005: each is written as 100 hundredths, so the trailer's sum is 200.
    CComPtr<ITALDTAUSFile> file = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(file, BaseFile()));
    // The second argument may be null when the caller does not want the new record; it is fetched
    // by index below.
    ASSERT_EQ(S_OK, file->RecordAdd(-1, nullptr));
    for (LONG i = 0; i < 2; ++i) {
        CComPtr<ITALDTAUSRecord> record = Item(file, i);
        ASSERT_EQ(S_OK, record->put_HisBankCode(CComBSTR(u"50010517")));
        // 10050 ten-thousandths are 100.5 hundredths, and the fraction is dropped for each record.
        // Adding first would give 20100, or 201 hundredths, and the reader would refuse the
        // trailer because it does not match the records.
        ASSERT_EQ(S_OK, record->put_Amount(Amount(10050)));
    }
    const std::string saved = SaveBytes(file);
    EXPECT_EQ("00000000100", saved.substr(128 + 79, 11));
    // Both records have two blocks, the first with two extension parts and the second with none,
    // so the trailer starts at 128 + 256 + 256.
    EXPECT_EQ("0000000000200", saved.substr(128 + 256 + 256 + 64, 13));
    CComPtr<ITALDTAUSFile> again = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(again, saved));
    CURRENCY total{};
    again->get_TotalAmount(&total);
    // The loaded total is 2.00, not 2.01: the fractions are gone after a save and a load.
    EXPECT_EQ(20000, total.int64);
}

TEST_F(DtausFormat, NonStandardCurrencyFlagsStillGiveAFileThatLoads) {
    // A flag other than -1 is written as DM, so the trailer's sum takes each record with the
    // currency that its C record carries; the file then loads again.
    struct Case {
        const char* name;
        // VARIANT_BOOL is a 16-bit integer, so it can carry a 1, which is neither VARIANT_TRUE
        // (-1) nor VARIANT_FALSE (0).
        VARIANT_BOOL fileFlag;
        VARIANT_BOOL recordFlag;
        const char* dmSum;
        const char* euroSum;
    };
    // The trailer adds up only records in the currency of the file. In the last row the file is
    // Euro and the record is written as DM, so the amount appears in neither sum.
    const Case kCases[] = {
        {"DM file, record flag 1", VARIANT_FALSE, 1, "0000000012345", "0000000000000"},
        {"file flag 1, DM record", 1, VARIANT_FALSE, "0000000012345", "0000000000000"},
        {"file and record flag 1", 1, 1, "0000000012345", "0000000000000"},
        {"Euro file, record flag 1", VARIANT_TRUE, 1, "0000000000000", "0000000000000"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAUSFile> file = NewFile();
        EXPECT_EQ(S_OK, LoadBytes(file, BaseFile()));
        EXPECT_EQ(S_OK, file->put_EuroCurrency(c.fileFlag));
        CComPtr<ITALDTAUSRecord> record = Item(file, 0);
        if (!record) continue;
        EXPECT_EQ(S_OK, record->put_EuroCurrency(c.recordFlag));
        const std::string saved = SaveBytes(file);
        // Within the E record the DM sum starts at byte 17 and the Euro sum at byte 64, each with
        // 13 digits.
        EXPECT_EQ(c.dmSum, saved.substr(128 + 256 + 17, 13));
        EXPECT_EQ(c.euroSum, saved.substr(128 + 256 + 64, 13));
        CComPtr<ITALDTAUSFile> again = NewFile();
        EXPECT_EQ(S_OK, LoadBytes(again, saved));
    }
}

// One changed place of the base file and what the load then gives.
struct Mutation {
    const char* name;
    bool dmFile;
    size_t offset;  // where the bytes go; npos: appended
    std::string_view bytes;
    // Used only when bytes is empty and offset is not kAppend; 0 then gives an empty file.
    size_t cut;  // with bytes empty: the file is cut to this length
    HRESULT result;
    const char16_t* fieldId;  // NULL: no invalid-value message
    // The value quoted in the message. It can differ from the bytes put in: A10 is shown without
    // its trailing blanks, and a name with too many lines is shown as the whole joined text.
    std::string_view shown;
};

// npos can never be a real position in the file, so it can stand for appending.
constexpr size_t kAppend = std::string::npos;
constexpr size_t kC = 128;        // start of the C record
// Holds for the base files only, whose C record has two blocks.
constexpr size_t kE = 128 + 256;  // start of the E record

// Some limits follow from the layout. A record with 15 parts has 187 + 15 * 29 = 622 bytes, so
// 0623 is too long. The base record has two blocks with room for two parts, so a C18 of 03 reaches
// beyond them. Byte 216 is the type of the second part (187 + 29): changing it from 02 to 01 turns
// the purpose line KD-NR 42 into a third line of the name.
constexpr Mutation kRefusals[] = {
    {"A1 not 128", false, 0, "0129", 0, E_INVALIDARG, u"A1", "0129"},
    {"A1 not digits", false, 0, "01 8", 0, E_INVALIDARG, u"A1", "01 8"},
    {"A2 not A", false, 4, "B", 0, E_INVALIDARG, u"A2", "B"},
    {"A4 not digits", false, 7, "3704004X", 0, E_INVALIDARG, u"A4", "3704004X"},
    {"A7 not digits", false, 50, "0103A1", 0, E_INVALIDARG, nullptr, ""},
    {"A9 with a blank", false, 60, "05320130 0", 0, E_INVALIDARG, u"A9", "05320130 0"},
    {"A10 trimmed, then checked", false, 70, "12X       ", 0, E_INVALIDARG, u"A10", "12X"},
    {"A11b blank under the picture", false, 95, "0101200 ", 0, E_INVALIDARG, nullptr, ""},
    {"A12 neither blank nor 1", false, 127, "2", 0, E_INVALIDARG, u"A12", "2"},
    {"C1 above 622", false, kC, "0623", 0, DISP_E_OVERFLOW, nullptr, ""},
    {"C1 not digits", false, kC, "01 7", 0, E_INVALIDARG, u"C1", "01 7"},
    {"C3 not digits", false, kC + 5, "3704004X", 0, E_INVALIDARG, u"C3", "3704004X"},
    {"C4 with a blank", false, kC + 13, "5001051 ", 0, E_INVALIDARG, u"C4", "5001051 "},
    {"C5 with a sign", false, kC + 21, "00123456-8", 0, E_INVALIDARG, u"C5", "00123456-8"},
    {"C6 not digits", false, kC + 32, "0000000000X", 0, E_INVALIDARG, u"C6", "0000000000X"},
    {"C7a not digits", false, kC + 44, "5X", 0, E_INVALIDARG, u"C7a", "5X"},
    {"C7b not digits", false, kC + 46, "00X", 0, E_INVALIDARG, u"C7b", "00X"},
    {"C9 not digits in a DM record", true, kC + 50, "0000001234X", 0, E_INVALIDARG, u"C9", "0000001234X"},
    {"C12 not digits in a Euro record", false, kC + 79, "0000001234X", 0, E_INVALIDARG, u"C12", "0000001234X"},
    {"C17a neither blank nor 1", false, kC + 182, "2", 0, E_INVALIDARG, u"C17a", "2"},
    {"C18 above 15", false, kC + 185, "16", 0, E_INVALIDARG, u"C18", "16"},
    {"C18 beyond the record's blocks", false, kC + 185, "03", 0, E_INVALIDARG, u"C18", "03"},
    {"C18 not digits", false, kC + 185, "0X", 0, E_INVALIDARG, u"C18", "0X"},
    {"extension type 04", false, kC + 187, "04", 0, STG_E_READFAULT, nullptr, ""},
    {"extension type not a number", false, kC + 187, "0A", 0, E_INVALIDARG, u"C19+", "0A"},
    {"a third line of the name", false, kC + 216, "01", 0, E_INVALIDARG, u"C14a",
     "KUNDE EINS\r\nABT. EINKAUF\r\nKD-NR 42"},
    {"E4 not the count", false, kE + 10, "0000002", 0, E_INVALIDARG, u"E4", "0000002"},
    {"E4 not digits", false, kE + 10, "000000X", 0, E_INVALIDARG, u"E4", "000000X"},
    {"E8 not the total", false, kE + 64, "0000000012346", 0, E_INVALIDARG, u"E8", "0000000012346"},
    {"E5 not the total of a DM file", true, kE + 17, "0000000012346", 0, E_INVALIDARG, u"E5", "0000000012346"},
    {"E6 not the check sum", false, kE + 30, "00000000012345679", 0, E_INVALIDARG, u"E6", "00000000012345679"},
    {"E7 not the check sum", false, kE + 47, "00000000050010518", 0, E_INVALIDARG, u"E7", "00000000050010518"},
    {"empty", false, 0, "", 0, NTE_BAD_DATA, nullptr, ""},
    {"cut inside the A record", false, 0, "", 100, NTE_BAD_DATA, nullptr, ""},
    {"cut inside the C record's second block", false, 0, "", 300, NTE_BAD_DATA, nullptr, ""},
    {"no E record", false, 0, "", kE, NTE_BAD_DATA, nullptr, ""},
    {"cut inside the E record", false, 0, "", kE + 127, NTE_BAD_DATA, nullptr, ""},
    {"CR LF after the E record", false, kAppend, "\r\n", 0, NTE_BAD_DATA, nullptr, ""},
};

std::string Mutated(const Mutation& m) {
    std::string bytes = m.dmFile ? BaseDmFile() : BaseFile();
    // Appending is tested first, because replace throws for the offset npos. In the last branch
    // the new bytes overwrite as many old ones, so the fields behind them keep their places.
    if (m.offset == kAppend)
        bytes += m.bytes;
    else if (m.bytes.empty())
        bytes.resize(m.cut);
    else
        bytes.replace(m.offset, m.bytes.size(), m.bytes);
    return bytes;
}

TEST_F(DtausFormat, ReaderRefusals) {
    for (const Mutation& m : kRefusals) {
        SCOPED_TRACE(m.name);
        // A new object for each row, so nothing left by one refused load can influence the next.
        CComPtr<ITALDTAUSFile> file = NewFile();
        EXPECT_EQ(m.result, LoadBytes(file, Mutated(m)));
        // Taken directly after the load: COM keeps one error object per thread, and a further call
        // could replace it.
        const ErrorObject error = TakeErrorObject();
        EXPECT_TRUE(error.present);
        if (m.fieldId) {
            EXPECT_EQ(InvalidValue(m.fieldId, Widen(m.shown)), error.description);
        } else {
            // rfind with position 0 tests only the start of the text. The description must not
            // begin like an invalid-value message; any other wording passes.
            EXPECT_NE(0u, error.description.rfind(u"Fehler", 0));
        }
    }
}

TEST_F(DtausFormat, ReaderAcceptsWhatItDoesNotCheck) {
    struct Case {
        const char* name;
        size_t offset;
        std::string_view bytes;
        const char16_t* hisName;  // NULL: not looked at
    };
    // The amount field of the other currency is not checked: C9 may hold anything in a Euro
    // record, while the table above has it refused in a DM record. Both encodings of an umlaut
    // load as the same character. Byte 93 is the first letter of the name, and byte 189 is the
    // first letter of the first extension part, behind its two-digit type.
    const Case kCases[] = {
        {"C2 not C", kC + 4, "X", nullptr},
        {"C9 in a Euro record", kC + 50, "XXXXXXXXXXX", nullptr},
        {"E5 in a Euro file", kE + 17, "XXXXXXXXXXXXX", nullptr},
        {"DIN 66003 [", kC + 93, "[", u"ÄUNDE EINS\r\nABT. EINKAUF"},
        {"DIN 66003 \\", kC + 93, "\\", u"ÖUNDE EINS\r\nABT. EINKAUF"},
        {"DIN 66003 ]", kC + 93, "]", u"ÜUNDE EINS\r\nABT. EINKAUF"},
        {"DIN 66003 ~", kC + 93, "~", u"ßUNDE EINS\r\nABT. EINKAUF"},
        {"code page 437 0x8E", kC + 93, "\x8E", u"ÄUNDE EINS\r\nABT. EINKAUF"},
        {"code page 437 0x99", kC + 93, "\x99", u"ÖUNDE EINS\r\nABT. EINKAUF"},
        {"code page 437 0x9A", kC + 93, "\x9A", u"ÜUNDE EINS\r\nABT. EINKAUF"},
        {"code page 437 0xE1", kC + 93, "\xE1", u"ßUNDE EINS\r\nABT. EINKAUF"},
        {"umlaut in an extension part", kC + 189, "[", u"KUNDE EINS\r\nÄBT. EINKAUF"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string bytes = BaseFile();
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        CComPtr<ITALDTAUSFile> file = NewFile();
        // The result is kept so that the record is looked at only after a load that succeeded.
        const HRESULT loaded = LoadBytes(file, bytes);
        EXPECT_EQ(S_OK, loaded);
        if (c.hisName && loaded == S_OK) {
            EXPECT_EQ(c.hisName, Text(Item(file, 0).p, &ITALDTAUSRecord::get_HisName));
        }
    }
}

TEST_F(DtausFormat, DatesOfTheARecord) {
    struct Case {
        const char* name;
        std::string creation;
        std::string execution;
        DATE expectedCreation;
        DATE expectedExecution;
    };
    // A blank first byte alone means no date, whatever follows it. The reverse case, a blank
    // further back in the execution date, is refused in the table of refusals.
    const Case kCases[] = {
        {"no dates", "      ", "        ", 0.0, 0.0},
        {"both dates", "150301", "01012002", Day(2001, 3, 15), Day(2002, 1, 1)},
        {"blank first byte, anything behind", "150301", " 1X2Y3Z4", Day(2001, 3, 15), 0.0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        AFields a;
        a.creationDate = c.creation;
        a.executionDate = c.execution;
        CComPtr<ITALDTAUSFile> file = NewFile();
        // There is no C record here: a file without records loads when its trailer matches.
        EXPECT_EQ(S_OK, LoadBytes(file, ARecord(a) + ERecord()));
        // Starts at -1, so an expected 0.0 has to come from the getter.
        DATE creation = -1, execution = -1;
        file->get_CreationDate(&creation);
        file->get_ExecutionDate(&execution);
        EXPECT_EQ(c.expectedCreation, creation);
        EXPECT_EQ(c.expectedExecution, execution);
    }
}

TEST_F(DtausFormat, MixedCurrenciesLoadOnlyWithAZeroTotal) {
    // A DM file whose record is a Euro record: the total is 0.
    AFields a;
    a.currency = ' ';
    // The lambda is called on the spot and changes just the Euro sum of the base trailer. The
    // record keeps its Euro flag and amount but does not count towards the total of a DM file.
    const std::string zero = ARecord(a) + CRecord(BaseRecord()) + ERecord([] {
                                 EFields e = BaseTrailer();
                                 e.euroSum = "0000000000000";
                                 return e;
                             }());
    CComPtr<ITALDTAUSFile> file = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(file, zero));
    EXPECT_EQ(zero, SaveBytes(file));
    std::string withTotal = zero;
    // Puts the record's amount into the DM sum. The reader expects 0 there, so it refuses the
    // field of the file's own currency, E5.
    withTotal.replace(kE + 17, 13, "0000000012345");
    EXPECT_EQ(E_INVALIDARG, LoadBytes(file, withTotal));
    EXPECT_EQ(InvalidValue(u"E5", u"0000000012345"), TakeErrorObject().description);
}

TEST_F(DtausFormat, FailedLoadKeepsWhatWasStoredAndMyName) {
    CComPtr<ITALDTAUSFile> file = NewFile();
    ASSERT_EQ(S_OK, file->put_MyName(CComBSTR(u"Vorher")));
    // This record must be gone after the failed load, although the reader gets no further than the
    // first field of the A record.
    ASSERT_EQ(S_OK, file->RecordAdd(-1, nullptr));
    std::string bytes = BaseFile();
    bytes.replace(0, 4, "0129");
    EXPECT_EQ(E_INVALIDARG, LoadBytes(file, bytes));
    LONG count = -1;
    file->get_RecordCount(&count);
    EXPECT_EQ(0, count);
    EXPECT_EQ(u"VORHER", Text(file.p, &ITALDTAUSFile::get_MyName));
    EXPECT_EQ(u"  ", Text(file.p, &ITALDTAUSFile::get_Type));

    // A refusal inside a C record leaves the record with the fields stored before it.
    bytes = BaseFile();
    // The account number follows the bank code in the record, so the refusal comes when the bank
    // code has already been stored.
    bytes.replace(kC + 21, 10, "00123456-8");
    EXPECT_EQ(E_INVALIDARG, LoadBytes(file, bytes));
    file->get_RecordCount(&count);
    // The record is added before its fields are read, so a refused one still counts.
    EXPECT_EQ(1, count);
    EXPECT_EQ(u"50010517", Text(Item(file, 0).p, &ITALDTAUSRecord::get_HisBankCode));
    // Starts as false: a failed load has to leave the file marked as changed, unlike one that
    // succeeds.
    VARIANT_BOOL dirty = VARIANT_FALSE;
    file->get_IsDirty(&dirty);
    EXPECT_EQ(VARIANT_TRUE, dirty);
}

TEST_F(DtausFormat, RecordOfAFailedLoadHoldsWhatRecordAddGaveItAndWhatWasStored) {
    // The record's own values differ from the file's, so inherited and stored ones tell apart.
    CFields c = BaseRecord();
    c.firstBankCode = "11111111";
    c.myBankCode = "12345678";
    c.myAccountNumber = "0000000042";
    c.myName = "ANDERER NAME";
    c.bankInternal = "B";
    struct Case {
        const char* name;
        size_t offset;  // in the C record
        std::string_view bytes;
        // With 13 further parts the record has 15, which the format still allows, but the purpose
        // then has 1 + 1 + 13 = 15 lines, one more than the 14 that load elsewhere in these tests.
        size_t extraParts;  // further parts of type 02 (the purpose then has too many lines)
        const char16_t* firstBankCode;
        const char16_t* myBankCode;
        const char16_t* myAccountNumber;
        const char16_t* myName;
        const char16_t* bankInternal;  // a new record's is one blank
    };
    // The rows show the order of storing: C3, then the account number C5, then the record's own
    // bank code, account and internal field, and after the currency flag my name, ahead of the
    // purpose. A value not reached yet is the one from the file, except for the internal field,
    // which is one blank. Changing the order in the reader changes these expectations.
    const Case kCases[] = {
        {"refused at C3", 5, "1111111X", 0, u"37040044", u"37040044", u"0532013000", u"FIRMA MUSTER", u" "},
        {"refused at C5", 21, "00123456-8", 0, u"11111111", u"37040044", u"0532013000", u"FIRMA MUSTER", u" "},
        {"refused after C11", 182, "2", 0, u"11111111", u"12345678", u"0000000042", u"FIRMA MUSTER", u"B"},
        {"refused at the purpose", 0, "", 13, u"11111111", u"12345678", u"0000000042", u"ANDERER NAME", u"B"},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        CFields fields = c;
        for (size_t i = 0; i < k.extraParts; ++i) fields.parts.push_back({"02", "MEHR"});
        std::string record = CRecord(fields);
        // The last row has offset 0 and no bytes, so this changes nothing there; its refusal comes
        // from the added parts.
        record.replace(k.offset, k.bytes.size(), k.bytes);
        CComPtr<ITALDTAUSFile> file = NewFile();
        EXPECT_EQ(E_INVALIDARG, LoadBytes(file, ARecord() + record + ERecord(BaseTrailer())));
        CComPtr<ITALDTAUSRecord> loaded = Item(file, 0);
        EXPECT_EQ(k.firstBankCode, Text(loaded.p, &ITALDTAUSRecord::get_FirstBankCode));
        EXPECT_EQ(k.myBankCode, Text(loaded.p, &ITALDTAUSRecord::get_MyBankCode));
        EXPECT_EQ(k.myAccountNumber, Text(loaded.p, &ITALDTAUSRecord::get_MyAccountNumber));
        EXPECT_EQ(k.myName, Text(loaded.p, &ITALDTAUSRecord::get_MyName));
        CComQIPtr<ITALDTAUSRecord2> loaded2(loaded);
        ASSERT_TRUE(loaded2);
        EXPECT_EQ(k.bankInternal, Text(loaded2.p, &ITALDTAUSRecord2::get_BankInternal));
    }
}

TEST_F(DtausFormat, ValueRefusedDuringALoadReachesTheClientWithItsErrorObject) {
    // By file name, as a client loads: the record's setter refuses the account number, and its
    // error object (message and the record's ProgID) is what the client receives.
    std::string bytes = BaseFile();
    bytes.replace(kC + 21, 10, "00123456-8");
    const std::string path = hive_.Folder() + "/refused.dta";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before Load opens it. Binary mode keeps the bytes as they are.
    std::ofstream(path, std::ios::binary) << bytes;
    CComPtr<ITALDTAUSFile> file = NewFile();
    EXPECT_EQ(E_INVALIDARG, file->Load(CComBSTR(path.c_str())));
    const ErrorObject error = TakeErrorObject();
    ASSERT_TRUE(error.present);
    // The message is written out in full instead of being built by InvalidValue, so a mistake in
    // that helper cannot hide a wrong wording.
    EXPECT_EQ(u"Fehler im Feld >C5< der Wert >00123456-8< ist ungültig!", error.description);
    EXPECT_EQ(u"Veltrion.TALDTAUSRecord.1", error.source);

    // A refusal of the reader itself comes from the file.
    bytes.replace(0, 4, "0129");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(E_INVALIDARG, file->Load(CComBSTR(path.c_str())));
    const ErrorObject fileError = TakeErrorObject();
    EXPECT_EQ(u"Fehler im Feld >A1< der Wert >0129< ist ungültig!", fileError.description);
    EXPECT_EQ(u"Veltrion.TALDTAUSFile.1", fileError.source);
}

}  // namespace
}  // namespace dtaustest
