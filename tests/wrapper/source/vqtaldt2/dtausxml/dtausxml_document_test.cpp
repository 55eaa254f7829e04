// The document itself: the exact text that GetXML writes, and what PutXML makes of a small
// hand-written document (optional children left out, number and date forms, currencies, white
// space around the purpose).
#include "dtausxml_test_support.h"

namespace dtaustest {
namespace {

class DtausXmlDocument : public DtausXmlTest {};

TEST_F(DtausXmlDocument, GetXmlWritesEveryValueInItsForm) {
    // A DM file with an execution date and one DM record of amount 0 whose name has two lines.
    AFields a;
    a.currency = ' ';
    a.executionDate = "01042001";
    CFields c;
    c.currency = ' ';
    c.euroAmount = "00000000000";
    c.textKeyExtension = "007";
    c.parts = {{"01", "A&B GMBH"}};
    CComPtr<ITALDTAUSFile> file = NewFile();
    ASSERT_EQ(S_OK, LoadBytes(file, ARecord(a) + CRecord(c) + ERecord([] {
                                        EFields e;
                                        e.count = "0000001";
                                        e.accountCheckSum = "00000000012345678";
                                        e.bankCheckSum = "00000000050010517";
                                        return e;
                                    }())));
    EXPECT_EQ(
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
        u"<OBJECT FORMAT=\"DTAUS\"><Type>GK</Type><MyBankCode>37040044</MyBankCode>"
        u"<MyName>FIRMA MUSTER</MyName><CreationDate><DATE YEAR=\"2001\" MONTH=\"3\" DAY=\"15\"/></CreationDate>"
        u"<MyAccountNumber>0532013000</MyAccountNumber><ReferenceNumber>0000000000</ReferenceNumber>"
        u"<ExecutionDate><DATE YEAR=\"2001\" MONTH=\"4\" DAY=\"1\"/></ExecutionDate>"
        u"<TotalAmount><VALUE PREFIX=\"+\" CURRENCY=\"DEM\">0</VALUE></TotalAmount>"
        u"<AccountNumberCheckSum>00000000012345678</AccountNumberCheckSum>"
        u"<BankCodeCheckSum>00000000050010517</BankCodeCheckSum>"
        u"<TALDTAUSRecord><FirstBankCode>37040044</FirstBankCode><HisBankCode>50010517</HisBankCode>"
        u"<HisAccountNumber>0012345678</HisAccountNumber>"
        u"<CustomerReferenceNumber>00000000000</CustomerReferenceNumber><TextKey>51</TextKey>"
        u"<TextKeyExtension>7</TextKeyExtension>"
        u"<Amount><VALUE PREFIX=\"+\" CURRENCY=\"DEM\">0</VALUE></Amount>"
        u"<MyBankCode>37040044</MyBankCode><MyAccountNumber>0532013000</MyAccountNumber>"
        u"<HisName><![CDATA[KUNDE EINS\r\nA&B GMBH]]></HisName><MyName>FIRMA MUSTER</MyName>"
        u"<Purpose>RECHNUNG 4711</Purpose></TALDTAUSRecord></OBJECT>\r\n",
        GetXml(file));

    CComQIPtr<ITALTransmogrify> transmogrify(file);
    EXPECT_EQ(E_POINTER, transmogrify->GetXML(nullptr));
}

TEST_F(DtausXmlDocument, PutXmlReadsAHandWrittenDocument) {
    const std::u16string xml =
        u"<?xml version=\"1.0\"?>\n"
        u"<OBJECT FORMAT=\"DTAUS\">\n"
        u"  <Type>LK</Type>\n"
        u"  <MyBankCode>37040044</MyBankCode>\n"
        u"  <MyName>Firma Muster</MyName>\n"
        u"  <CreationDate><DATE YEAR=\"2026\" MONTH=\"07\" DAY=\"9\"/></CreationDate>\n"
        u"  <MyAccountNumber>532013000</MyAccountNumber>\n"
        u"  <ExecutionDate><DATE YEAR=\"2027\"/></ExecutionDate>\n"
        u"  <TotalAmount><VALUE PREFIX=\"+\" CURRENCY=\"dem\">15.5</VALUE></TotalAmount>\n"
        u"  <AccountNumberCheckSum>00000000000000579</AccountNumberCheckSum>\n"
        u"  <TALDTAUSRecord>\n"
        u"    <HisBankCode>50010517</HisBankCode><HisAccountNumber>123</HisAccountNumber>\n"
        u"    <TextKey>05x</TextKey><TextKeyExtension>-5</TextKeyExtension>\n"
        u"    <Amount><VALUE PREFIX=\"+\" CURRENCY=\"DEM\">10</VALUE></Amount>\n"
        u"    <MyBankCode>37040044</MyBankCode><MyAccountNumber>532013000</MyAccountNumber>\n"
        u"    <HisName>Kunde Eins</HisName><MyName>Firma Muster</MyName>\n"
        u"    <Purpose>  Rechnung 1  </Purpose>\n"
        u"  </TALDTAUSRecord>\n"
        u"  <TALDTAUSRecord>\n"
        u"    <FirstBankCode>37050198</FirstBankCode><HisBankCode>70010080</HisBankCode>\n"
        u"    <HisAccountNumber>456</HisAccountNumber><CustomerReferenceNumber>42</CustomerReferenceNumber>\n"
        u"    <TextKey>004</TextKey><TextKeyExtension>7</TextKeyExtension>\n"
        u"    <Amount><VALUE PREFIX=\"+\" CURRENCY=\"DEM\">5.5</VALUE></Amount>\n"
        u"    <MyBankCode>37040044</MyBankCode><MyAccountNumber>532013000</MyAccountNumber>\n"
        u"    <HisName>Kunde Zwei</HisName><MyName>Firma Muster</MyName>\n"
        u"    <Purpose><![CDATA[Zeile 1\r\nZeile 2 ]]></Purpose>\n"
        u"  </TALDTAUSRecord>\n"
        u"</OBJECT>\n";
    CComPtr<ITALDTAUSFile> file = NewFile();
    ASSERT_EQ(S_OK, PutXml(file, xml)) << Narrow(TakeErrorObject().description);
    auto number = [](double value) { return Widen(std::to_string(value)); };
    const std::vector<std::u16string> expected = {
        // File: the texts as the setters store them, ReferenceNumber at its reset value, the
        // check sums computed; the creation date as given, the execution date with the DTD's
        // default month and day; "dem" makes a DM file.
        u"LK", u"37040044", u"FIRMA MUSTER", u"0532013000", u"0000000000", u"00000000000000579", u"00000000120020597",
        number(Day(2026, 7, 9)), number(Day(2027, 1, 1)), number(VARIANT_FALSE), number(155000), number(2),
        // First record: FirstBankCode from the file's MyBankCode, CustomerReferenceNumber at its
        // default, "05x" reads as 5 and "-5" as 0, the purpose without its blanks.
        u"37040044", u"50010517", u"0000000123", u"00000000000", u"37040044", u"0532013000", u"KUNDE EINS",
        u"FIRMA MUSTER", u"RECHNUNG 1", number(5), number(0), number(100000), number(VARIANT_FALSE),
        // Second record: every child given, a purpose of two lines.
        u"37050198", u"70010080", u"0000000456", u"00000000042", u"37040044", u"0532013000", u"KUNDE ZWEI",
        u"FIRMA MUSTER", u"ZEILE 1\nZEILE 2", number(4), number(7), number(55000), number(VARIANT_FALSE)};
    EXPECT_EQ(expected, Snapshot(file));
}

TEST_F(DtausXmlDocument, DocumentsWithoutTotalOrRecordsLoad) {
    // Without "TotalAmount" the file takes the first record's currency; without records, and so
    // without a total, it keeps its reset currency and its check sums are zeros.
    const std::u16string header =
        u"<OBJECT FORMAT=\"DTAUS\"><Type>GK</Type><MyBankCode>37040044</MyBankCode><MyName>FIRMA</MyName>"
        u"<MyAccountNumber>532013000</MyAccountNumber>";
    const std::u16string record =
        u"<TALDTAUSRecord><HisBankCode>50010517</HisBankCode><HisAccountNumber>1</HisAccountNumber>"
        u"<TextKey>51</TextKey><TextKeyExtension>0</TextKeyExtension>"
        u"<Amount><VALUE PREFIX=\"+\" CURRENCY=\"DEM\">1</VALUE></Amount><MyBankCode>37040044</MyBankCode>"
        u"<MyAccountNumber>532013000</MyAccountNumber><HisName>EINS</HisName><MyName>FIRMA</MyName>"
        u"<Purpose>R1</Purpose></TALDTAUSRecord>";
    struct Case {
        const char* name;
        std::u16string xml;
        LONG records;
        VARIANT_BOOL euro;
    };
    const Case kCases[] = {
        {"no total", header + record + u"</OBJECT>", 1, VARIANT_FALSE},
        {"no records", header + u"<AccountNumberCheckSum>00000000000000000</AccountNumberCheckSum></OBJECT>", 0,
         VARIANT_TRUE},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAUSFile> file = NewFile();
        EXPECT_EQ(S_OK, PutXml(file, c.xml)) << Narrow(TakeErrorObject().description);
        EXPECT_TRUE((ListState{c.records, c.euro}) == StateOf(file));
    }
}

}  // namespace
}  // namespace dtaustest
