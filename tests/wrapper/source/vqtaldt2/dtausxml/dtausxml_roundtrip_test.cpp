// GetXML and PutXML against each other: every file, loaded from the DTAUS fixtures or the sample
// files, comes back from its own document as the same object with the same saved bytes, also a
// file without records, with a record of amount 0 or with records in another currency than the
// file's; GetXML changes nothing.
#include <fstream>
#include <sstream>

#include "dtausxml_test_support.h"

namespace dtaustest {
namespace {

class DtausXmlRoundTrip : public DtausXmlTest {};

EFields Trailer(const char* count, const char* accountCheckSum, const char* bankCheckSum, const char* euroSum,
                const char* dmSum = "0000000000000") {
    EFields e;
    e.count = count;
    e.accountCheckSum = accountCheckSum;
    e.bankCheckSum = bankCheckSum;
    e.euroSum = euroSum;
    e.dmSum = dmSum;
    return e;
}

// A record with a second line in each of its three texts.
CFields ThreeLineRecord() {
    CFields c;
    c.parts = {{"01", "ABT. EINKAUF"}, {"02", "KD-NR 42"}, {"03", "FILIALE NORD"}};
    return c;
}

CFields ZeroAmountRecord() {
    CFields c;
    c.hisBankCode = "70010080";
    c.hisAccountNumber = "0000000007";
    c.euroAmount = "00000000000";
    c.textKey = "51";
    c.textKeyExtension = "123";
    return c;
}

std::string DmFile() {
    AFields a;
    a.type = "LK";
    a.currency = ' ';
    a.referenceNumber = "0000004711";
    a.executionDate = "01042001";
    CFields c;
    c.currency = ' ';
    c.textKey = "05";
    c.dmAmount = "00000009950";
    c.euroAmount = "00000000000";
    c.customerReference = "00000000815";
    return ARecord(a) + CRecord(c) +
           ERecord(Trailer("0000001", "00000000012345678", "00000000050010517", "0000000000000", "0000000009950"));
}

// A DM file whose records are Euro records: its total is 0, so only the document's total carries
// the file's currency.
std::string MixedCurrencyFile() {
    AFields a;
    a.currency = ' ';
    return ARecord(a) + CRecord(ThreeLineRecord()) +
           ERecord(Trailer("0000001", "00000000012345678", "00000000050010517", "0000000000000"));
}

std::string SampleFile(const char* name) {
    std::ifstream in(std::string(VQ_SAMPLE_FOLDER) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << name;
    return bytes.str();
}

TEST_F(DtausXmlRoundTrip, EveryFileComesBackFromItsDocument) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case kCases[] = {
        {"one Euro record, three texts of two lines",
         ARecord() + CRecord(ThreeLineRecord()) +
             ERecord(Trailer("0000001", "00000000012345678", "00000000050010517", "0000000012345"))},
        {"DM debit file with reference and execution date", DmFile()},
        {"three records, the second of amount 0",
         ARecord() + CRecord(ThreeLineRecord()) + CRecord(ZeroAmountRecord()) + CRecord(CFields{}) +
             ERecord(Trailer("0000003", "00000000024691363", "00000000170031114", "0000000024690"))},
        {"no records", ARecord() + ERecord()},
        {"no records, DM, no creation date",
         [] {
             AFields a;
             a.currency = ' ';
             a.creationDate = "      ";
             return ARecord(a) + ERecord();
         }()},
        {"records in another currency than the file's", MixedCurrencyFile()},
        {"sample credit transfers", SampleFile("gutschrift.dta")},
        {"sample debits with umlauts", SampleFile("lastschrift_umlaute.dta")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAUSFile> original = NewFile();
        EXPECT_EQ(S_OK, LoadBytes(original, c.bytes));
        const std::u16string xml = GetXml(original);
        EXPECT_EQ(xml, GetXml(original));
        VARIANT_BOOL dirty = VARIANT_TRUE;
        original->get_IsDirty(&dirty);
        EXPECT_EQ(VARIANT_FALSE, dirty) << "GetXML marks the file changed";

        CComPtr<ITALDTAUSFile> copy = NewFile();
        EXPECT_EQ(S_OK, PutXml(copy, xml)) << Narrow(TakeErrorObject().description);
        EXPECT_EQ(Snapshot(original), Snapshot(copy));
        EXPECT_EQ(SaveBytes(original), SaveBytes(copy));
    }
}

TEST_F(DtausXmlRoundTrip, FilesBuiltThroughThePropertiesSaveTheSameBytes) {
    // What the document does not carry exactly (the time of day of the creation date, CR LF, a
    // non-standard true, which stands for DM also in the total) leaves the saved bytes as they were.
    struct Case {
        const char* name;
        void (*build)(ITALDTAUSFile* file);
    };
    const Case kCases[] = {
        {"a new file", [](ITALDTAUSFile*) {}},
        {"a new record in a file with a non-standard true",
         [](ITALDTAUSFile* file) {
             ASSERT_EQ(S_OK, file->put_EuroCurrency(1));
             CComPtr<ITALDTAUSRecord> record;
             ASSERT_EQ(S_OK, file->RecordAdd(-1, &record));
             ASSERT_EQ(S_OK, record->put_EuroCurrency(1));
             ASSERT_EQ(S_OK, record->put_HisName(CComBSTR(u"Kunde\r\nZweite Zeile")));
         }},
        {"texts with CRs that do not end a line",
         [](ITALDTAUSFile* file) {
             CComPtr<ITALDTAUSRecord> record;
             ASSERT_EQ(S_OK, file->RecordAdd(-1, &record));
             ASSERT_EQ(S_OK, record->put_HisName(CComBSTR(u"Kunde\r\nZweite\rZeile")));
             ASSERT_EQ(S_OK, record->put_Purpose(CComBSTR(u"Zeile 1\r\r\nZeile 2\r")));
         }},
        {"a DM file with an amount in a record flagged 1",
         [](ITALDTAUSFile* file) {
             ASSERT_EQ(S_OK, file->put_EuroCurrency(VARIANT_FALSE));
             CComPtr<ITALDTAUSRecord> record;
             ASSERT_EQ(S_OK, file->RecordAdd(-1, &record));
             ASSERT_EQ(S_OK, record->put_EuroCurrency(1));
             CURRENCY amount;
             amount.int64 = 10000;
             ASSERT_EQ(S_OK, record->put_Amount(amount));
         }},
        {"a file flagged 1 with an amount in a DM record",
         [](ITALDTAUSFile* file) {
             ASSERT_EQ(S_OK, file->put_EuroCurrency(1));
             CComPtr<ITALDTAUSRecord> record;
             ASSERT_EQ(S_OK, file->RecordAdd(-1, &record));
             ASSERT_EQ(S_OK, record->put_EuroCurrency(VARIANT_FALSE));
             CURRENCY amount;
             amount.int64 = 10000;
             ASSERT_EQ(S_OK, record->put_Amount(amount));
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAUSFile> original = NewFile();
        c.build(original);
        CComPtr<ITALDTAUSFile> copy = NewFile();
        EXPECT_EQ(S_OK, PutXml(copy, GetXml(original))) << Narrow(TakeErrorObject().description);
        HRESULT originalSaved = E_FAIL, copySaved = E_FAIL;
        EXPECT_EQ(SaveBytes(original, &originalSaved), SaveBytes(copy, &copySaved));
        EXPECT_EQ(originalSaved, copySaved);
        EXPECT_EQ(S_OK, originalSaved);
    }
}

TEST_F(DtausXmlRoundTrip, PutXmlReplacesTheContentAndMarksTheFileChanged) {
    CComPtr<ITALDTAUSFile> source = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(source, DmFile()));
    CComPtr<ITALDTAUSFile> target = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(target, SampleFile("gutschrift.dta")));
    CComPtr<ITALDTAUSRecord> held = Item(target, 0);
    const std::u16string heldName = Text(held.p, &ITALDTAUSRecord::get_HisName);

    ASSERT_EQ(S_OK, PutXml(target, GetXml(source)));
    EXPECT_EQ(Snapshot(source), Snapshot(target));
    VARIANT_BOOL dirty = VARIANT_FALSE;
    target->get_IsDirty(&dirty);
    EXPECT_EQ(VARIANT_TRUE, dirty);
    // A record that left the list through the reset stays usable for the client that holds it.
    EXPECT_EQ(heldName, Text(held.p, &ITALDTAUSRecord::get_HisName));
}

}  // namespace
}  // namespace dtaustest
