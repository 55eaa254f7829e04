// The XML form of a DTAZV file: files loaded from the byte fixtures go through GetXML and PutXML
// and save to the same bytes; a new file's text; one hand-written document read field by field;
// the documents PutXML refuses, as one table; and the reading rules of flags and numbers, which
// differ between the file level and the reporting records.
#include <fstream>
#include <string>

#include "dtazv_test_support.h"
#include "xml_form_support.h"

namespace dtazvtest {
namespace {

// The DTAZV tests' hive, with the DOM component registered as well.
class DtazvXml : public DtazvTest {
protected:
    // The base SetUp runs first because it sets up the test's own hive, and the DOM component is
    // registered after it. ASSERT makes a failed registration skip the test body, so the tests
    // below can rely on GetXML and PutXML having a parser.
    void SetUp() override {
        DtazvTest::SetUp();
        ASSERT_EQ(S_OK, vqtest::RegisterModule(VQ_DOM_MODULE_PATH));
    }
};

// Replaces the first occurrence of from, which must be there.
std::u16string Replaced(std::u16string text, std::u16string_view from, std::u16string_view to) {
    // The text is taken by value, so kDocument stays unchanged for the next case. When the pattern
    // is not found, the failure is recorded and the text comes back as it was. The check for npos
    // before replace matters because replace would throw out_of_range for that position.
    const size_t at = text.find(from);
    EXPECT_NE(std::u16string::npos, at) << "fixture text not found";
    if (at != std::u16string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(DtazvXml, FilesLoadBackThroughTheirTextToTheSameBytes) {
    // A payment of amount 0 with its currency, and a W record of amount 0.
    const std::string zeroPayment = TRecord("00000000000000000", "01");
    // WRecord writes its amount as twelve digits at offset 29. Replacing exactly these twelve
    // keeps the record at 256 bytes; another length would shift the fields behind it.
    std::string zeroW = WRecord();
    zeroW.replace(29, 12, "000000000000");
    const struct {
        const char* name;
        std::string bytes;
    } kFiles[] = {
        {"two payments, the first with two W records and one V record",
         QRecord() + TRecord("00000000001234560", "03") + WRecord() + WRecord("INTEREST") + VRecord() + TRecord() +
             ZRecord("000000000002468", "000000000000002")},
        {"no payments", QRecord() + ZRecord("000000000000000", "000000000000000")},
        {"amounts of 0", QRecord() + zeroPayment + zeroW + ZRecord("000000000000000", "000000000000001")},
    };
    for (const auto& c : kFiles) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAZVFile> original = NewFile();
        EXPECT_EQ(S_OK, LoadBytes(original, c.bytes));
        const std::u16string text = GetXml(original);
        CComPtr<ITALDTAZVFile> copy = NewFile();
        EXPECT_EQ(S_OK, PutXml(copy, text)) << std::string(text.begin(), text.end());
        // A file filled by PutXML counts as changed, even though its content equals a saved one.
        EXPECT_EQ(VARIANT_TRUE, IsDirty(copy));
        // The comparison is with the fixture, not with what the original would save, so a value
        // lost while loading the original shows up here too.
        EXPECT_EQ(c.bytes, SaveBytes(copy));
        // Neither loading nor GetXML may mark the original as changed.
        EXPECT_EQ(VARIANT_FALSE, IsDirty(original));
    }
}

// The same text goes into the sender's and the recipient's address, because both hold several
// lines and must bring them through the XML unchanged.
TEST_F(DtazvXml, MultiLineTextsLoadBackWithTheirLines) {
    // A CR that is not followed by LF is stored as a blank, also where the document holds the text
    // in a CDATA section, whose literal line ends the parser turns into LF.
    const struct {
        const char* name;
        const char16_t* text;
    } kTexts[] = {
        {"a lone CR in the last of four lines", u"L1\r\nL2\r\nL3\r\nL4\rX"},
        {"a CR before a CR LF", u"L1\r\r\nL2"},
        {"LF alone, and lines of CRs", u"\r\n\r\rL2\nL3\r\r"},
    };
    for (const auto& c : kTexts) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAZVFile> original = NewFile();
        EXPECT_EQ(S_OK, LoadBytes(original, QRecord() + TRecord() + ZRecord("000000000001234", "000000000000001")));
        EXPECT_EQ(S_OK, original->put_MyAddress(CComBSTR(c.text)));
        CComPtr<ITALDTAZVRecord> payment = Item(original, 0);
        // Item reports a failure without ending the test, so a null payment has to be skipped here
        // before it is used.
        if (!payment) continue;
        EXPECT_EQ(S_OK, payment->put_HisAddress(CComBSTR(c.text)));
        CComPtr<ITALDTAZVFile> copy = NewFile();
        const std::u16string text = GetXml(original);
        const HRESULT put = PutXml(copy, text);
        // The error text is fetched straight after PutXml, before other COM calls can replace it,
        // so that a failure below can say why the document was refused.
        const std::u16string error = TakeErrorObject().description;
        EXPECT_EQ(S_OK, put) << std::string(error.begin(), error.end());
        // No byte fixture exists for texts set through the setters, so the two files are compared
        // with each other.
        EXPECT_EQ(SaveBytes(original), SaveBytes(copy));
    }
}

TEST_F(DtazvXml, NewFileGivesTheObjectElementAlone) {
    CComPtr<ITALDTAZVFile> file = NewFile();
    const std::u16string text = GetXml(file);
    // Position 0 means that the text begins with the root element.
    EXPECT_EQ(0u, text.find(u"<OBJECT FORMAT=\"DTAZV\">")) << "no XML declaration in front";
    // The parts are searched for independently, so their order is not checked. The exception is
    // the last one, which includes the closing root tag and so shows that nothing follows
    // RecordCount. 30 December 1899 is day 0 of the DATE type, which is how an unset execution
    // date appears.
    for (const char16_t* part :
         {u"<FirstBankCode>00000000</FirstBankCode>", u"<DailySerialNumber>0</DailySerialNumber>",
          u"<ExecutionDate><DATE YEAR=\"1899\" MONTH=\"12\" DAY=\"30\"/></ExecutionDate>",
          u"<ForwardingToAuthority>N</ForwardingToAuthority>", u"<TerritoryId>0</TerritoryId>",
          u"<CompanyId>00999995</CompanyId>", u"<AmountCheckSum>000000000000000</AmountCheckSum>",
          u"<RecordCount>0</RecordCount></OBJECT>"}) {
        EXPECT_NE(std::u16string::npos, text.find(part))
            << std::string(part, part + std::char_traits<char16_t>::length(part));
    }
    EXPECT_EQ(std::u16string::npos, text.find(u"TALDTAZVRecord"));
}

// A small valid document: one payment with one W and one V record.
const std::u16string kDocument =
    u"<OBJECT FORMAT=\"DTAZV\">"
    u"<FirstBankCode>37040044</FirstBankCode><MyNumber>12345678</MyNumber><MyAddress>FIRMA MUSTER</MyAddress>"
    u"<CreationDate><DATE YEAR=\"2025\" MONTH=\"03\" DAY=\"1\"/></CreationDate>"
    u"<DailySerialNumber>07</DailySerialNumber><ForwardingToAuthority>J</ForwardingToAuthority>"
    u"<TALDTAZVRecord><MyBankCode>37040044</MyBankCode><MyAccountCurrency>EUR</MyAccountCurrency>"
    u"<MyAccountNumber>532013000</MyAccountNumber><HisCountryCode>US</HisCountryCode>"
    u"<HisAddress>JOHN DOE</HisAddress><Amount><VALUE PREFIX=\"+\" CURRENCY=\"usd\">1234.5</VALUE></Amount>"
    u"<CostChargingKey>1</CostChargingKey><PaymentType>10</PaymentType>"
    u"<ReportRecordW><TransactionType>2</TransactionType><CodeNumber>123</CodeNumber><Country>usa</Country>"
    u"<CountryCodeIsoAlpha2>US</CountryCodeIsoAlpha2><Amount><VALUE PREFIX=\"-\" CURRENCY=\"\">12.5</VALUE></Amount>"
    u"</ReportRecordW>"
    u"<ReportRecordV><GoodsPurchased>MASCHINEN</GoodsPurchased><GoodsChapter>84</GoodsChapter><Country>JAPAN</Country>"
    u"<CountryCodeIsoAlpha2>JP</CountryCodeIsoAlpha2><Price><VALUE PREFIX=\"+\" CURRENCY=\"\">0</VALUE></Price>"
    u"<DirectMerchanting>J</DirectMerchanting><IndirectMerchanting>N</IndirectMerchanting>"
    u"<MerchantingGoodsNotSold>N</MerchantingGoodsNotSold></ReportRecordV>"
    u"</TALDTAZVRecord></OBJECT>";

TEST_F(DtazvXml, HandWrittenDocumentSetsEveryValueThroughTheSetters) {
    CComPtr<ITALDTAZVFile> file = NewFile();
    ASSERT_EQ(S_OK, PutXml(file, kDocument));
    // The document gives eight digits; the property holds ten, filled with zeros on the left.
    EXPECT_EQ(u"0012345678", Text(file.p, &ITALDTAZVFile::get_MyNumber));
    LONG serial = 0;
    VARIANT_BOOL forwarded = 0;
    // The start values differ from the expected results, so a getter that returns S_OK without
    // writing its value is noticed: execution starts at 1 because 0 is expected.
    DATE creation = 0, execution = 1;
    EXPECT_EQ(S_OK, file->get_DailySerialNumber(&serial));
    EXPECT_EQ(S_OK, file->get_ForwardingToAuthority(&forwarded));
    EXPECT_EQ(S_OK, file->get_CreationDate(&creation));
    EXPECT_EQ(S_OK, file->get_ExecutionDate(&execution));
    EXPECT_EQ(7, serial);
    EXPECT_EQ(VARIANT_TRUE, forwarded);
    EXPECT_EQ(45717.0, creation);  // 1 March 2025, midnight
    EXPECT_EQ(0.0, execution);     // no "ExecutionDate": the zero date
    EXPECT_EQ(u"00999995", Text(file.p, &ITALDTAZVFile::get_CompanyId));

    ASSERT_EQ(1, Count(file));
    CComPtr<ITALDTAZVRecord> payment = Item(file, 0);
    // The document has the currency in lower case; the property gives it in upper case.
    EXPECT_EQ(u"USD", Text(payment.p, &ITALDTAZVRecord::get_Currency));
    EXPECT_EQ(u"0532013000", Text(payment.p, &ITALDTAZVRecord::get_MyAccountNumber));
    // The document has no element for this value, so it reads as eight zeros, not as an empty
    // text.
    EXPECT_EQ(u"00000000", Text(payment.p, &ITALDTAZVRecord::get_MyBankCodeEx));
    CURRENCY amount{};
    EXPECT_EQ(S_OK, payment->get_Amount(&amount));
    // CURRENCY counts in ten-thousandths: 1234.5 becomes 12345000.
    EXPECT_EQ(12345000, amount.int64);

    CComPtr<ITALDTAZV_W_Records> ws = WRecords(payment);
    ASSERT_EQ(1, CountOf(ws.p));
    CComPtr<ITALDTAZV_W_Record> w;
    ASSERT_EQ(S_OK, ws->get_Item(0, &w));
    EXPECT_EQ(u"USA", Text(w.p, &ITALDTAZV_W_Record::get_Country));
    EXPECT_EQ(u"", Text(w.p, &ITALDTAZV_W_Record::get_InvestmentCountry));
    EXPECT_EQ(S_OK, w->get_Amount(&amount));
    // The sign comes from the PREFIX attribute, not from the number's text: "-" with 12.5 gives
    // -125000.
    EXPECT_EQ(-125000, amount.int64);

    CComPtr<ITALDTAZV_V_Records> vs = VRecords(payment);
    ASSERT_EQ(1, CountOf(vs.p));
    CComPtr<ITALDTAZV_V_Record> v;
    ASSERT_EQ(S_OK, vs->get_Item(0, &v));
    VARIANT_BOOL direct = 0;
    EXPECT_EQ(S_OK, v->get_DirectMerchanting(&direct));
    EXPECT_EQ(VARIANT_TRUE, direct);
    // The document has no selling price. The variable still holds -125000 from the W record, so
    // the 0 expected below must come from this getter.
    EXPECT_EQ(S_OK, v->get_MerchantingSellingPrice(&amount));
    EXPECT_EQ(0, amount.int64);
}

// The declarations of the module's DTD resource 204, without the document type declaration around.
std::u16string DtdDeclarations() {
    // The declarations are read out of the built module, so the documents made from them follow
    // its DTD when that changes.
    HMODULE module = LoadLibraryA(vqtest::BinPath("VQTALDT2.so").c_str());
    EXPECT_NE(nullptr, module);
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(204), MAKEINTRESOURCEA(23));
    EXPECT_NE(nullptr, resource);
    // Without a resource there is no data to build a string from, so the function ends here with
    // an empty text after recording the failure.
    if (resource == nullptr) return {};
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    // Resource data need not end with a null character, so the length comes from SizeofResource.
    const std::string dtd(bytes, SizeofResource(module, resource));
    // This must match the resource character for character, including the two blanks before the
    // bracket. It is 19 characters long, so the declarations start at offset 19 and run up to the
    // last "]>".
    const std::string head = "<!DOCTYPE OBJECT  [";
    EXPECT_EQ(0u, dtd.find(head));
    const size_t end = dtd.rfind("]>");
    EXPECT_NE(std::string::npos, end);
    return Widen(dtd.substr(head.size(), end - head.size()));
}

TEST_F(DtazvXml, RefusedDocuments) {
    // A document that declares the module's own DTD is valid; with an external entity, or an
    // external DTD that declares the entity, it would be valid too if the files were read.
    const std::u16string declarations = DtdDeclarations();
    const std::string entityPath = hive_.Folder() + "/number.txt";
    const std::string dtdPath = hive_.Folder() + "/external.dtd";
    // The stream is a temporary that is destroyed at the end of the statement, which flushes and
    // closes the file before a document refers to it.
    std::ofstream(entityPath) << "12345678";
    // An external DTD consists of bare declarations, which is why the document type declaration
    // around them was cut off.
    std::ofstream(dtdPath) << std::string(declarations.begin(), declarations.end()) << "<!ENTITY number \"12345678\">";
    const std::u16string entityUrl(entityPath.begin(), entityPath.end());
    const std::u16string dtdUrl(dtdPath.begin(), dtdPath.end());
    // With the entity expanded, the number is again 12345678, so the reference alone is what can
    // make this document fail.
    const std::u16string withEntity = Replaced(kDocument, u"<MyNumber>12345678", u"<MyNumber>&number;");
    {
        // These two documents must be accepted. They show that the declarations and the entity
        // reference are valid in themselves, so that the two external cases test the reading of
        // files and nothing else.
        CComPtr<ITALDTAZVFile> file = NewFile();
        EXPECT_EQ(S_OK, PutXml(file, u"<!DOCTYPE OBJECT [" + declarations + u"]>" + kDocument));
        // An internal entity is expanded, so a refusal below means the file was not read.
        EXPECT_EQ(S_OK,
                  PutXml(file, u"<!DOCTYPE OBJECT [" + declarations + u"<!ENTITY number \"12345678\">]>" + withEntity));
    }

    // Three kinds of refusal are told apart: the parser's own failures, E_POINTER without an error
    // object for a required element that is absent, and E_INVALIDARG with a message for a refused
    // value. A count of 1 in records means that the payment had already been added when reading
    // stopped. So RecordCount is compared after the payments are read, though its element stands
    // before them. "deutschl" is reported in upper case, so the conversion comes before the check
    // against the field's seven characters.
    const struct {
        const char* name;
        std::u16string document;
        HRESULT result;          // 0: any parser failure
        std::u16string message;  // the error object's text, when the case names one
        bool errorObject = true;
        LONG records = 0;  // left in the list
        std::u16string source = u"Veltrion.TALDTAZVFile.1";
    } kCases[] = {
        {"not well-formed", Replaced(kDocument, u"</OBJECT>", u""), 0, u""},
        {"another root element", u"<FILE FORMAT=\"DTAZV\"/>", 0, u""},
        {"FORMAT other than DTAZV", Replaced(kDocument, u"\"DTAZV\"", u"\"DTAUS\""), 0, u""},
        {"children out of order",
         Replaced(kDocument, u"<MyNumber>12345678</MyNumber><MyAddress>FIRMA MUSTER</MyAddress>",
                  u"<MyAddress>FIRMA MUSTER</MyAddress><MyNumber>12345678</MyNumber>"),
         0, u""},
        {"a MONTH of 13", Replaced(kDocument, u"MONTH=\"03\"", u"MONTH=\"13\""), 0, u""},
        {"a W record without its amount",
         Replaced(kDocument, u"<Amount><VALUE PREFIX=\"-\" CURRENCY=\"\">12.5</VALUE></Amount>", u""), 0, u""},
        {"FirstBankCode missing", Replaced(kDocument, u"<FirstBankCode>37040044</FirstBankCode>", u""), E_POINTER, u"",
         false},
        {"ForwardingToAuthority missing", Replaced(kDocument, u"<ForwardingToAuthority>J</ForwardingToAuthority>", u""),
         E_POINTER, u"", false},
        {"a payment's HisAddress missing", Replaced(kDocument, u"<HisAddress>JOHN DOE</HisAddress>", u""), E_POINTER,
         u"", false, 1},
        {"a payment's Amount missing",
         Replaced(kDocument, u"<Amount><VALUE PREFIX=\"+\" CURRENCY=\"usd\">1234.5</VALUE></Amount>", u""), E_POINTER,
         u"", false, 1},
        {"a refused file value", Replaced(kDocument, u"<MyNumber>12345678", u"<MyNumber>12A"), E_INVALIDARG,
         InvalidValue(u"Q4", u"12A")},
        {"a refused W value", Replaced(kDocument, u"<Country>usa", u"<Country>deutschl"), E_INVALIDARG,
         InvalidValue(u"Country", u"DEUTSCHL"), true, 1, u"Veltrion.TALDTAZV_W_Record.1"},
        {"a wrong AmountCheckSum",
         Replaced(kDocument, u"<TALDTAZVRecord>", u"<AmountCheckSum>1234</AmountCheckSum><TALDTAZVRecord>"),
         E_INVALIDARG, InvalidValue(u"AmountCheckSum", u"1234"), true, 1},
        {"a wrong RecordCount",
         Replaced(kDocument, u"<TALDTAZVRecord>", u"<RecordCount>2</RecordCount><TALDTAZVRecord>"), E_INVALIDARG,
         InvalidValue(u"RecordCount", u"2"), true, 1},
        {"an external entity",
         u"<!DOCTYPE OBJECT [" + declarations + u"<!ENTITY number SYSTEM \"" + entityUrl + u"\">]>" + withEntity, 0,
         u""},
        {"an external DTD", u"<!DOCTYPE OBJECT SYSTEM \"" + dtdUrl + u"\">" + withEntity, 0, u""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAZVFile> file = NewFile();
        // The serial number 42 and one payment are there before PutXML, so the checks at the end
        // can tell whether the reset took place. Without it, a case that expects 1 payment would
        // find 2.
        EXPECT_EQ(S_OK, file->put_DailySerialNumber(42));
        Add(file);
        const HRESULT result = PutXml(file, c.document);
        // The parser's exact code is left open. It must only differ from the two codes that the
        // table uses for absent elements and refused values.
        if (c.result != 0) {
            EXPECT_EQ(c.result, result);
        } else {
            EXPECT_TRUE(FAILED(result));
            EXPECT_NE(E_POINTER, result);
            EXPECT_NE(E_INVALIDARG, result);
        }
        // The error object is taken before the calls on the file below, which could replace it.
        const ErrorObject error = TakeErrorObject();
        EXPECT_EQ(c.errorObject, error.present);
        if (!c.message.empty()) {
            EXPECT_EQ(c.message, error.description);
        }
        if (error.present) {
            EXPECT_EQ(c.source, error.source);
        }
        // The reset comes first: what was there before is gone.
        EXPECT_EQ(c.records, Count(file));
        LONG serial = -1;
        EXPECT_EQ(S_OK, file->get_DailySerialNumber(&serial));
        // Depending on where reading stopped, the number may be the reset value or the document's
        // 7, so the test asks only that the old 42 is gone.
        EXPECT_NE(42, serial);
    }
}

// The file object is created before the module is unregistered, since creating it by ProgID needs
// the registration too. The payment itself is added without the registry, so it stays in the list,
// while its W record cannot be created and its W list remains empty.
TEST_F(DtazvXml, ReportingRecordsNeedTheRegisteredClasses) {
    CComPtr<ITALDTAZVFile> file = NewFile();
    ASSERT_EQ(S_OK, vqtest::UnregisterModule(vqtest::BinPath("VQTALDT2.so")));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, PutXml(file, kDocument));
    ASSERT_EQ(1, Count(file));
    EXPECT_EQ(0, CountOf(WRecords(Item(file, 0)).p));
}

// Where a reading rule is seen: the element of kDocument whose text the case replaces, and the
// value that the property then holds.
struct Reading {
    // The element name and its original text together form the search pattern, so original must be
    // the element's complete text in kDocument. The value is a plain function pointer, so the
    // lambdas below cannot capture anything.
    const char16_t* element;
    const char16_t* original;
    LONG (*value)(ITALDTAZVFile* file);
};

// Reads one value from the first record in a list of the first payment. Collection is named by the
// caller; Record and Value are deduced from the getter, so one template serves the V flag and the
// W number. A VARIANT_BOOL widens to LONG with its sign, so VARIANT_TRUE arrives as -1.
template <class Collection, class Record, class Value>
LONG ReportingValue(ITALDTAZVFile* file, HRESULT (ITALDTAZVRecord::*collectionOf)(IDispatch**),
                    HRESULT (Record::*get)(Value*)) {
    CComPtr<ITALDTAZVRecord> payment;
    CComPtr<IDispatch> dispatch;
    CComPtr<Record> record;
    Value value{};
    EXPECT_EQ(S_OK, file->get_RecordItem(0, &payment));
    EXPECT_EQ(S_OK, (payment->*collectionOf)(&dispatch));
    EXPECT_EQ(S_OK, CComQIPtr<Collection>(dispatch)->get_Item(0, &record));
    EXPECT_EQ(S_OK, (record->*get)(&value));
    return value;
}

// The start value 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that writes
// nothing fails for both expected results.
const Reading kFileFlag{u"ForwardingToAuthority", u"J", [](ITALDTAZVFile* file) {
                            VARIANT_BOOL value = 1;
                            EXPECT_EQ(S_OK, file->get_ForwardingToAuthority(&value));
                            return LONG{value};
                        }};
const Reading kVFlag{u"DirectMerchanting", u"J", [](ITALDTAZVFile* file) {
                         return ReportingValue<ITALDTAZV_V_Records>(file, &ITALDTAZVRecord::get_ReportingRecordsV,
                                                                    &ITALDTAZV_V_Record::get_DirectMerchanting);
                     }};
const Reading kFileNumber{u"DailySerialNumber", u"07", [](ITALDTAZVFile* file) {
                              LONG value = -1;
                              EXPECT_EQ(S_OK, file->get_DailySerialNumber(&value));
                              return value;
                          }};
const Reading kWNumber{u"TransactionType", u"2", [](ITALDTAZVFile* file) {
                           return ReportingValue<ITALDTAZV_W_Records>(file, &ITALDTAZVRecord::get_ReportingRecordsW,
                                                                      &ITALDTAZV_W_Record::get_TransactionType);
                       }};

// Text that does not fit is not refused here: PutXML succeeds in all these cases, and an
// unreadable flag or number becomes 0. The same text can give different values by level: a leading
// blank turns a file number into 0, while the W number " 12" is read as 12.
TEST_F(DtazvXml, ReadingRulesOfFlagsAndNumbers) {
    const struct {
        const Reading& reading;
        const char16_t* text;
        LONG expected;
    } kCases[] = {
        // The file-level flag ignores the case of the letters; the V flags take upper case only.
        {kFileFlag, u"J", -1},
        {kFileFlag, u"j", -1},
        {kFileFlag, u"Y", -1},
        {kFileFlag, u"y", -1},
        {kFileFlag, u"N", 0},
        {kFileFlag, u"", 0},
        {kVFlag, u"J", -1},
        {kVFlag, u"Y", -1},
        {kVFlag, u"j", 0},
        {kVFlag, u"y", 0},
        {kVFlag, u"N", 0},
        {kVFlag, u"", 0},
        // File-level numbers take the leading digits; reporting records also blanks and a sign.
        {kFileNumber, u"05", 5},
        {kFileNumber, u"5ab", 5},
        {kFileNumber, u" 5", 0},
        {kFileNumber, u"-5", 0},
        {kWNumber, u" 12", 12},
        {kWNumber, u"-3", -3},
        {kWNumber, u"12ab", 12},
        {kWNumber, u"ab", 0},
    };
    for (const auto& c : kCases) {
        const std::u16string element = c.reading.element;
        SCOPED_TRACE(std::string(element.begin(), element.end()) + " '" +
                     std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) + "'");
        // The pattern runs from the opening tag to the start of the closing one, so the whole text
        // is replaced and not just its beginning. For DailySerialNumber, "07" becomes "5ab" and
        // the closing tag stays in place.
        const std::u16string document = Replaced(kDocument, u"<" + element + u">" + c.reading.original + u"<",
                                                 u"<" + element + u">" + c.text + u"<");
        CComPtr<ITALDTAZVFile> file = NewFile();
        EXPECT_EQ(S_OK, PutXml(file, document));
        EXPECT_EQ(c.expected, c.reading.value(file));
    }
}

}  // namespace
}  // namespace dtazvtest
