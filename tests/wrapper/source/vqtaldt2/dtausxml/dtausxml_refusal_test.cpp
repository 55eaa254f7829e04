// The documents that PutXML refuses, each a small change of one valid document: what the client
// receives (HRESULT, error object) and what the file holds afterwards. External entities and DTDs
// that a document names are never fetched.
#include <msxml.h>

#include <fstream>

#include "dtausxml_test_support.h"
#include "file_access_watch.h"

namespace dtaustest {
namespace {

// Derives each refused document from one valid text by a single replacement, loads it with PutXml
// into a new file, and compares the HRESULT, the error object and what the file holds afterwards.
// PutXML does not roll back: a document that fails in the parser leaves a reset file, while a
// later fault keeps the values stored up to that point. The table test checks this by record
// count, currency, Type and dirty flag; the second test looks at the stored values one by one. A
// watch on a local file shows whether an external reference was followed.
class DtausXmlRefusal : public DtausXmlTest {};

// A DM file of three DM records (amounts 1, 2, 3, account numbers 1, 2, 3).
constexpr char16_t kDocument[] =
    u"<?xml version=\"1.0\"?>"
    u"<OBJECT FORMAT=\"DTAUS\"><Type>GK</Type><MyBankCode>37040044</MyBankCode><MyName>FIRMA</MyName>"
    u"<MyAccountNumber>532013000</MyAccountNumber><ReferenceNumber>17</ReferenceNumber>"
    u"<TotalAmount><VALUE PREFIX=\"+\" CURRENCY=\"DEM\">6</VALUE></TotalAmount>"
    u"<AccountNumberCheckSum>00000000000000006</AccountNumberCheckSum>"
    u"<BankCodeCheckSum>00000000150031551</BankCodeCheckSum>"
    u"<TALDTAUSRecord><HisBankCode>50010517</HisBankCode><HisAccountNumber>1</HisAccountNumber>"
    u"<TextKey>51</TextKey><TextKeyExtension>0</TextKeyExtension>"
    u"<Amount><VALUE PREFIX=\"+\" CURRENCY=\"DEM\">1</VALUE></Amount><MyBankCode>37040044</MyBankCode>"
    u"<MyAccountNumber>532013000</MyAccountNumber><HisName>EINS</HisName><MyName>FIRMA</MyName>"
    u"<Purpose>R1</Purpose></TALDTAUSRecord>"
    u"<TALDTAUSRecord><HisBankCode>50010517</HisBankCode><HisAccountNumber>2</HisAccountNumber>"
    u"<TextKey>51</TextKey><TextKeyExtension>0</TextKeyExtension>"
    u"<Amount><VALUE PREFIX=\"+\" CURRENCY=\"DEM\">2</VALUE></Amount><MyBankCode>37040044</MyBankCode>"
    u"<MyAccountNumber>532013000</MyAccountNumber><HisName>ZWEI</HisName><MyName>FIRMA</MyName>"
    u"<Purpose>R2</Purpose></TALDTAUSRecord>"
    u"<TALDTAUSRecord><HisBankCode>50010517</HisBankCode><HisAccountNumber>3</HisAccountNumber>"
    u"<TextKey>51</TextKey><TextKeyExtension>0</TextKeyExtension>"
    u"<Amount><VALUE PREFIX=\"+\" CURRENCY=\"DEM\">3</VALUE></Amount><MyBankCode>37040044</MyBankCode>"
    u"<MyAccountNumber>532013000</MyAccountNumber><HisName>DREI</HisName><MyName>FIRMA</MyName>"
    u"<Purpose>R3</Purpose></TALDTAUSRecord></OBJECT>";

TEST_F(DtausXmlRefusal, RefusedDocumentsAndTheStateTheyLeave) {
    struct Case {
        const char* name;
        // Has to occur in kDocument exactly as written, and its first occurrence has to be the
        // intended one, since the records repeat most of their elements.
        std::u16string_view from;  // the first occurrence is replaced; empty: "{url}" goes in front
        std::u16string_view to;
        HRESULT result;
        // The error object: none without a source; else its source and its description, whole
        // (when not empty) or the part that it must hold.
        std::u16string description;
        // Used for the parser's messages, of which only a fixed fragment is compared.
        const char16_t* descriptionPart;
        // A missing child gives E_POINTER without an error object, so those rows have no source.
        const char16_t* source;
        // The state afterwards: records in the list, the file's currency flag and Type.
        LONG records;
        VARIANT_BOOL euro;
        // Two blanks are the reset value, meaning that not even Type was stored.
        const char16_t* type;
    };
    constexpr const char16_t* kFile = u"Veltrion.TALDTAUSFile.1";
    // The source when a record's setter refuses a value; parser errors and wrong totals or check
    // sums name the file instead.
    constexpr const char16_t* kRecord = u"Veltrion.TALDTAUSRecord.1";
    // All three records have the same HisBankCode. Including the start of the account number 3
    // makes the text unique to the third record.
    const std::u16string_view kThirdBankCode = u"<HisBankCode>50010517</HisBankCode><HisAccountNumber>3<";
    // The expected states show how far PutXML came. A parser error leaves no records, Euro and a
    // blank Type. A fault inside a record leaves that record in the list: with HisBankCode missing
    // in the second, 2 records remain. The currency is still Euro at that point. The total and the
    // check sums are compared after the records, so those rows have 3 records and the currency of
    // the document's total, DM for the wrong total and Euro for the one changed to EUR.
    const Case kCases[] = {
        {"the document itself", u"", u"", S_OK, u"", nullptr, nullptr, 3, VARIANT_FALSE, u"GK"},
        {"not well-formed", u"</OBJECT>", u"", XML_E_NOTWELLFORMED, u"", u"\r\nLine: ", kFile, 0, VARIANT_TRUE, u"  "},
        {"not XML at all", u"<?xml", u"DTAUS <?xml", XML_E_MISSINGROOT, u"", u"\r\nLine: ", kFile, 0, VARIANT_TRUE,
         u"  "},
        {"against the DTD: MONTH 13", u"<MyAccountNumber>",
         u"<CreationDate><DATE YEAR=\"2027\" MONTH=\"13\"/></CreationDate><MyAccountNumber>", XML_E_ATTRIBUTEVALUE, u"",
         u"Pos: ", kFile, 0, VARIANT_TRUE, u"  "},
        {"against the DTD: children out of order", u"<Type>GK</Type><MyBankCode>37040044</MyBankCode>",
         u"<MyBankCode>37040044</MyBankCode><Type>GK</Type>", XML_E_INVALIDCONTENT, u"", u"Pos: ", kFile, 0,
         VARIANT_TRUE, u"  "},
        {"against the DTD: FORMAT DTAZV", u"FORMAT=\"DTAUS\"", u"FORMAT=\"DTAZV\"", XML_E_ATTRIBUTEVALUE, u"", u"Pos: ",
         kFile, 0, VARIANT_TRUE, u"  "},
        {"file-level MyName missing", u"<MyName>FIRMA</MyName><MyAccountNumber>", u"<MyAccountNumber>", E_POINTER, u"",
         nullptr, nullptr, 0, VARIANT_TRUE, u"GK"},
        {"HisBankCode of the second record missing", u"<HisBankCode>50010517</HisBankCode><HisAccountNumber>2<",
         u"<HisAccountNumber>2<", E_POINTER, u"", nullptr, nullptr, 2, VARIANT_TRUE, u"GK"},
        {"Amount of the first record missing", u"<Amount><VALUE PREFIX=\"+\" CURRENCY=\"DEM\">1</VALUE></Amount>", u"",
         E_POINTER, u"", nullptr, nullptr, 1, VARIANT_TRUE, u"GK"},
        {"wrong total", u">6</VALUE>", u">7</VALUE>", E_INVALIDARG, InvalidValue(u"TotalAmount", u"7"), nullptr, kFile,
         3, VARIANT_FALSE, u"GK"},
        {"total in another currency", u"CURRENCY=\"DEM\">6", u"CURRENCY=\"EUR\">6", E_INVALIDARG,
         InvalidValue(u"TotalAmount", u"6"), nullptr, kFile, 3, VARIANT_TRUE, u"GK"},
        {"account check sum not in 17 digits", u"00000000000000006", u"6", E_INVALIDARG,
         InvalidValue(u"AccountNumberCheckSum", u"6"), nullptr, kFile, 3, VARIANT_FALSE, u"GK"},
        {"wrong bank code check sum", u"00000000150031551", u"00000000150031552", E_INVALIDARG,
         InvalidValue(u"BankCodeCheckSum", u"00000000150031552"), nullptr, kFile, 3, VARIANT_FALSE, u"GK"},
        {"refused value in the third record", kThirdBankCode, u"<HisBankCode>5001051</HisBankCode><HisAccountNumber>3<",
         E_INVALIDARG, InvalidValue(u"C4", u"5001051"), nullptr, kRecord, 3, VARIANT_TRUE, u"GK"},
        {"external entity", u"<?xml version=\"1.0\"?><OBJECT FORMAT=\"DTAUS\"><Type>GK</Type>",
         u"<!DOCTYPE OBJECT [<!ENTITY e SYSTEM \"{url}\">]><OBJECT FORMAT=\"DTAUS\"><Type>&e;</Type>",
         XML_E_EXTERNALREFUSED, u"", u"\r\nLine: ", kFile, 0, VARIANT_TRUE, u"  "},
        {"external DTD", u"<?xml version=\"1.0\"?>", u"<!DOCTYPE OBJECT SYSTEM \"{url}\">", XML_E_EXTERNALREFUSED, u"",
         u"\r\nLine: ", kFile, 0, VARIANT_TRUE, u"  "},
    };

    // A file that a fetched entity or DTD would read; the watch proves that it sees a read.
    const std::string secretPath = hive_.Folder() + "/secret.dtd";
    // The temporary stream closes the file at the end of this statement, so the write is over
    // before any watch starts.
    std::ofstream(secretPath) << "<!ELEMENT OBJECT ANY>";
    {
        vqtest::FileAccessWatch watch(secretPath);
        ASSERT_TRUE(watch.Watching());
        std::ifstream(secretPath).get();
        ASSERT_TRUE(watch.Touched());
    }
    const std::u16string url = u"file://" + Widen(secretPath);

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::u16string xml(kDocument);
        if (!c.from.empty()) {
            const size_t at = xml.find(c.from);
            EXPECT_NE(std::u16string::npos, at);
            // Without the replacement the valid document would be loaded and every check below
            // would mislead. Skipping just this row lets the others still run.
            if (at == std::u16string::npos) continue;
            xml.replace(at, c.from.size(), c.to);
        }
        // The path is known only at run time, so the rows carry a placeholder of 5 characters.
        // Rows without it are left as they are.
        if (const size_t at = xml.find(u"{url}"); at != std::u16string::npos) xml.replace(at, 5, url);

        CComPtr<ITALDTAUSFile> file = NewFile();
        // A new watch for each case ties a read of the file to the document that caused it.
        vqtest::FileAccessWatch watch(secretPath);
        EXPECT_EQ(c.result, PutXml(file, xml));
        EXPECT_FALSE(watch.Touched());
        // Taken in every row, including those that succeed, because a row without a source
        // requires that no error object is present.
        const ErrorObject error = TakeErrorObject();
        EXPECT_EQ(c.source != nullptr, error.present);
        if (!c.description.empty()) {
            EXPECT_EQ(c.description, error.description);
        }
        if (c.descriptionPart) {
            EXPECT_NE(std::u16string::npos, error.description.find(c.descriptionPart)) << Narrow(error.description);
        }
        if (c.source) {
            EXPECT_EQ(c.source, error.source);
        }

        const ListState state = StateOf(file);
        EXPECT_EQ(c.records, state.records);
        EXPECT_EQ(c.euro, state.euro);
        EXPECT_EQ(c.type, Text(file.p, &ITALDTAUSFile::get_Type));
        // The reset leaves the dirty flag alone; each stored value sets it, "Type" coming first.
        VARIANT_BOOL dirty = 1;
        // The flag starts as 1, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE, so a getter
        // that writes nothing fails in every row.
        file->get_IsDirty(&dirty);
        // Type "GK" stands for at least one stored value. With the file-level MyName missing there
        // are no records, yet Type was stored and the file is dirty. The view compares the text
        // rather than the pointers.
        EXPECT_EQ(std::u16string_view(c.type) == u"GK" ? VARIANT_TRUE : VARIANT_FALSE, dirty);
    }

    // A NULL text is the empty text, which has no document element.
    CComPtr<ITALDTAUSFile> file = NewFile();
    // Fills the file with three DM records first; otherwise the empty Euro state checked at the
    // end would not prove that the failed load reset it.
    ASSERT_EQ(S_OK, PutXml(file, kDocument));
    CComQIPtr<ITALTransmogrify> transmogrify(file);
    // Called on the interface itself, so that a real NULL reaches PutXML.
    EXPECT_EQ(XML_E_MISSINGROOT, transmogrify->PutXML(nullptr));
    EXPECT_TRUE((ListState{0, VARIANT_TRUE}) == StateOf(file));
}

TEST_F(DtausXmlRefusal, RefusedValueInTheThirdRecordKeepsWhatCameBefore) {
    std::u16string xml(kDocument);
    const std::u16string_view hisName = u"<HisName>DREI</HisName>";
    // "DREI" occurs only in the third record. XML parsing leaves single line feeds as they are, so
    // the error shows the name exactly as inserted here.
    xml.replace(xml.find(hisName), hisName.size(), u"<HisName>A\nB\nC</HisName>");
    CComPtr<ITALDTAUSFile> file = NewFile();
    EXPECT_EQ(E_INVALIDARG, PutXml(file, xml));
    EXPECT_EQ(InvalidValue(u"C14a", u"A\nB\nC"), TakeErrorObject().description);

    // The file-level values and two whole records are stored; the third record holds the values
    // before its HisName and the defaults after it.
    const std::vector<std::u16string> values = Snapshot(file);
    // Snapshot gives 12 values for the file and 13 for each record, here 12 + 39 = 51. A wrong
    // size has to stop the test, because the iterators below rely on it.
    ASSERT_EQ(12u + 3 * 13, values.size());
    EXPECT_EQ((std::vector<std::u16string>{u"GK", u"37040044", u"FIRMA", u"0532013000", u"0000000017"}),
              std::vector<std::u16string>(values.begin(), values.begin() + 5));
    // Skips the file and two records: 12 + 26 = 38 is the index of the third record's first value.
    const auto third = values.begin() + 12 + 2 * 13;
    // FirstBankCode is not in the document and equals the file's MyBankCode. HisName is empty
    // because its value was refused, and Purpose is empty although the document gives "R3",
    // because reading stopped before it. MyName also follows HisName in the document, so "FIRMA"
    // is the record's default here.
    EXPECT_EQ((std::vector<std::u16string>{u"37040044", u"50010517", u"0000000003", u"00000000000", u"37040044",
                                           u"0532013000", u"", u"FIRMA", u""}),
              std::vector<std::u16string>(third, third + 9));
    // Starts as false, so the true below has to come from the file.
    VARIANT_BOOL dirty = VARIANT_FALSE;
    file->get_IsDirty(&dirty);
    EXPECT_EQ(VARIANT_TRUE, dirty);
}

}  // namespace
}  // namespace dtaustest
