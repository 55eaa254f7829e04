// The XML value forms: writers, readers and the two-pass validated load, over the platform DOM.
#include <gtest/gtest.h>

#include <string>

#include "module_registration.h"
#include "scoped_hive.h"
#include "support_test_util.h"
#include "xmldatatypes.h"

namespace {

// Each test runs in a process of its own with a registry hive of its own, in which the DOM
// component is registered.
class support_Xml : public ::testing::Test {
protected:
    // COM has to be up before the DOM module is registered and used. S_OK is demanded exactly, as
    // CoInitializeEx returns S_FALSE on a thread that is already initialized. A failed ASSERT here
    // keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_EQ(vqtest::RegisterModule(VQ_DOM_MODULE_PATH), S_OK);
    }
    // Runs after the locals of the test body are gone, so their DOM pointers are released before
    // COM shuts down.
    void TearDown() override { CoUninitialize(); }

    static std::string Xml(IXMLDOMNode* node) { return NarrowedText(IXMLDOMNodePtr(node)->Getxml()); }
    // Keeps the low byte of each unit, so U+00FC becomes \xFC, the form in which the expected
    // strings are written.
    static std::string NarrowedText(const _bstr_t& text) {
        return text.length() > 0 ? Narrowed(static_cast<const OLECHAR*>(text), text.length()) : std::string();
    }
    // The root element "OBJECT" of a new document, appended to it for the writers to fill.
    static IXMLDOMElementPtr AppendRoot(const IXMLDOMDocumentPtr& document) {
        IXMLDOMElementPtr root = document->createElement(_bstr_t(u"OBJECT"));
        document->appendChild(root);
        return root;
    }

    // As a member it is constructed before SetUp registers the module and destroyed after
    // TearDown.
    vqtest::ScopedHive hive_;
};

// Fills one root through each writer and compares the whole document at the end, so the order of
// the elements and the absence of the skipped ones are checked too.
TEST_F(support_Xml, WritersBuildTheValueForms) {
    IXMLDOMDocumentPtr document = XmlNewDocument("UTF-16");
    IXMLDOMElementPtr root = AppendRoot(document);
    XmlAddTextElement(root, u"Plain", u"a & <b>");
    // A line break makes the writer use a CDATA section, where the text above is escaped instead.
    XmlAddTextElement(root, u"Lines", u"A\r\nB");
    XmlAddTextElement(root, u"Empty", u"");
    // A null text gives an empty element just as "" does; it is not left out as an absent date or
    // amount is.
    XmlAddTextElement(root, "Null", nullptr);
    XmlAddTextElement(root, "Ansi", "M\xFCller");
    XmlAddNumberElement(root, u"Negative", -42);
    XmlAddNumberElement(root, "Zero", 0);
    // A date of all zeros counts as none, and no element NoDate appears in the output.
    XmlAddDateElement(root, u"NoDate", SYSTEMTIME{});
    SYSTEMTIME date{};
    date.wYear = 2027;
    date.wMonth = 2;
    date.wDay = 1;
    XmlAddDateElement(root, u"Date", date);
    // A zero amount leaves out its element, whereas the number 0 above is written.
    XmlAddValueElement(root, u"NoAmount", Amount(0), u"EUR");
    XmlAddValueElement(root, u"Tiny", Amount(1), u"EUR");
    // The sign goes into PREFIX and the text holds the magnitude: -125000 ten-thousandths become
    // "-" and 12.5, without trailing zeros.
    XmlAddValueElement(root, u"Debit", Amount(-125000), u"EUR");
    // A whole amount has no decimal point, and a null currency still yields the attribute, empty.
    XmlAddValueElement(root, u"Whole", Amount(120000), nullptr);

    EXPECT_EQ(Xml(document),
              "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
              "<OBJECT><Plain>a &amp; &lt;b&gt;</Plain><Lines><![CDATA[A\r\nB]]></Lines><Empty/><Null/>"
              "<Ansi>M\xFCller</Ansi><Negative>-42</Negative><Zero>0</Zero>"
              "<Date><DATE YEAR=\"2027\" MONTH=\"2\" DAY=\"1\"/></Date>"
              "<Tiny><VALUE PREFIX=\"+\" CURRENCY=\"EUR\">0.0001</VALUE></Tiny>"
              "<Debit><VALUE PREFIX=\"-\" CURRENCY=\"EUR\">12.5</VALUE></Debit>"
              "<Whole><VALUE PREFIX=\"+\" CURRENCY=\"\">12</VALUE></Whole></OBJECT>\r\n");
}

TEST_F(support_Xml, AccountAndAddressWriters) {
    IXMLDOMDocumentPtr document = XmlNewDocument("UTF-16");
    IXMLDOMElementPtr root = AppendRoot(document);
    XmlWriteAccount(root, "1234567890", "", "EUR", 37040044, "Commerzbank", 280);
    // The two kinds of empty value differ here: an empty name drops its NAME attribute, while an
    // empty currency and the codes 0 are written out.
    XmlWriteAccount(root, "42", "M\xFCller", "", 0, "", 0);
    // In an address, empty texts and a city code of 0 leave no element at all, unlike the zeros of
    // an account.
    XmlWriteAddress(root, "Hans", "", "", 0, "");
    XmlWriteAddress(root, "Hans", "Erna", "Hauptstr. 1", 80331, "M\xFCnchen");
    // The same letter appears in two forms: as &#xFC; inside an attribute and as itself in element
    // text. Serializing the root alone leaves out the XML declaration.
    EXPECT_EQ(Xml(root),
              "<OBJECT>"
              "<ACCOUNT><ACCOUNTID CURRENCY=\"EUR\">1234567890</ACCOUNTID>"
              "<FI NAME=\"Commerzbank\" COUNTRY=\"280\">37040044</FI></ACCOUNT>"
              "<ACCOUNT><ACCOUNTID NAME=\"M&#xFC;ller\" CURRENCY=\"\">42</ACCOUNTID><FI COUNTRY=\"0\">0</FI></ACCOUNT>"
              "<ADDRESS><NAME>Hans</NAME></ADDRESS>"
              "<ADDRESS><NAME>Hans</NAME><NAME>Erna</NAME><STREET>Hauptstr. 1</STREET><CITY_CODE>80331</CITY_CODE>"
              "<CITY>M\xFCnchen</CITY></ADDRESS>"
              "</OBJECT>");
}

TEST_F(support_Xml, AmountsReadBackAsThemselves) {
    IXMLDOMDocumentPtr document = XmlNewDocument("UTF-16");
    IXMLDOMElementPtr root = AppendRoot(document);
    // INT64_MIN is the hard one: its magnitude is one more than INT64_MAX, so neither writer nor
    // reader can go through a positive 64-bit signed value.
    for (int64_t count : {int64_t{-12345678}, int64_t{1}, int64_t{12345000}, INT64_MAX, INT64_MIN + 1, INT64_MIN}) {
        SCOPED_TRACE(count);
        // A new holder for each amount, so that selectSingleNode cannot find the VALUE of an
        // earlier round.
        IXMLDOMElementPtr holder = document->createElement(_bstr_t(u"Amount"));
        XmlWriteValue(holder, u"EUR", Amount(count));
        IXMLDOMNodePtr value = holder->selectSingleNode(_bstr_t(u"VALUE"));
        EXPECT_EQ(XmlReadValue(value, u"Amount").int64, count);
    }
}

TEST_F(support_Xml, ReadersTakeWhatTheTextHolds) {
    // No DTD is given, so missing and odd attributes get as far as the readers.
    IXMLDOMDocumentPtr document = XmlLoadValidated(
        u"<OBJECT>"
        u"<A><VALUE PREFIX=\"-\">12.5</VALUE></A><B><VALUE PREFIX=\"+\">12.5</VALUE></B>"
        u"<C><VALUE PREFIX=\"x\">12.5</VALUE></C><D><VALUE>12.5</VALUE></D>"
        u"<F><DATE YEAR=\"2027\" MONTH=\"02\"/></F><G><DATE YEAR=\" 7x\" MONTH=\"\" DAY=\"-1\"/></G>"
        u"<H><DATE YEAR=\"99999999999999999999\" MONTH=\"-99999999999999999999\" DAY=\"92233720368547758070\"/></H>"
        u"</OBJECT>",
        static_cast<const OLECHAR*>(nullptr));
    IXMLDOMElementPtr root = document->GetdocumentElement();
    auto value = [&](const char16_t* path) {
        return XmlReadValue(root->selectSingleNode(_bstr_t(path)), u"Amount").int64;
    };
    EXPECT_EQ(value(u"A/VALUE"), -125000);
    EXPECT_EQ(value(u"B/VALUE"), 125000);
    // The prefix "x" reads as positive, like "+".
    EXPECT_EQ(value(u"C/VALUE"), 125000);
    // Capture handles the vqCOM errors, so this _com_error is caught by hand. The ADD_FAILURE is
    // needed because the block would otherwise pass when nothing is thrown.
    try {
        value(u"D/VALUE");
        ADD_FAILURE() << "a VALUE without PREFIX was read";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_POINTER);
    }

    const SYSTEMTIME february = XmlReadDate(root->selectSingleNode(_bstr_t(u"F/DATE")));
    EXPECT_EQ(february.wYear, 2027);
    EXPECT_EQ(february.wMonth, 2);
    // A missing DAY reads as 0 and raises no error, unlike a missing PREFIX.
    EXPECT_EQ(february.wDay, 0);
    const SYSTEMTIME odd = XmlReadDate(root->selectSingleNode(_bstr_t(u"G/DATE")));
    // " 7x" gives 7: the blank in front is skipped and reading stops at the first character that
    // is no digit.
    EXPECT_EQ(odd.wYear, 7);
    EXPECT_EQ(odd.wMonth, 0);
    EXPECT_EQ(odd.wDay, 0xFFFF);  // -1 in the 16-bit field, as the C library reads it
    // Twenty digits saturate at the limits of long (whose low 16 bits are all ones, or all zeros).
    const SYSTEMTIME huge = XmlReadDate(root->selectSingleNode(_bstr_t(u"H/DATE")));
    EXPECT_EQ(huge.wYear, 0xFFFF);
    EXPECT_EQ(huge.wMonth, 0);
    EXPECT_EQ(huge.wDay, 0xFFFF);
    // A null node is accepted and gives the date of all zeros, which XmlAddDateElement in turn
    // leaves out.
    const SYSTEMTIME none = XmlReadDate(nullptr);
    EXPECT_EQ(none.wYear + none.wMonth + none.wDay, 0);
}

// Only the text that XmlWriteValue writes is an amount; every other text is refused under the
// element's name, whatever the OLE conversion would have made of it.
TEST_F(support_Xml, ValueTextsOutsideTheWrittenFormAreRefused) {
    struct Case {
        const char16_t* text;
        const char16_t* prefix;
        int64_t units;  // when accepted
        bool refused;
    };
    // The limits depend on the sign: ...477.5808 is 2^63 ten-thousandths, which fits with "-" as
    // INT64_MIN but is one too many with "+". Leading zeros are accepted. A sign within the text
    // is refused even where it agrees with PREFIX, and a point needs digits on both sides, four at
    // most behind it.
    const Case cases[] = {
        {u"12", u"+", 120000, false},
        {u"0012.5", u"+", 125000, false},
        {u"0.0001", u"-", -1, false},
        {u"922337203685477.5807", u"+", INT64_MAX, false},
        {u"922337203685477.5808", u"-", INT64_MIN, false},
        {u"922337203685477.5808", u"+", 0, true},
        {u"922337203685477.5809", u"-", 0, true},
        {u"99999999999999999999", u"+", 0, true},
        {u"12,50", u"+", 0, true},
        {u"12,5,0", u"+", 0, true},
        {u"(5)", u"+", 0, true},
        {u"-5", u"-", 0, true},
        {u"+5", u"+", 0, true},
        {u" 5", u"+", 0, true},
        {u"5 ", u"+", 0, true},
        {u"1e3", u"+", 0, true},
        {u"1.", u"+", 0, true},
        {u".5", u"+", 0, true},
        {u"1.23456", u"+", 0, true},
        {u"", u"+", 0, true},
    };
    IXMLDOMDocumentPtr document = XmlNewDocument("UTF-16");
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrowed(c.text, std::char_traits<char16_t>::length(c.text)) + " " + Narrowed(c.prefix, 1));
        IXMLDOMElementPtr value = document->createElement(_bstr_t(u"VALUE"));
        // The row with the empty text leaves the element without any content.
        if (*c.text != 0) value->Puttext(_bstr_t(c.text));
        value->setAttribute(_bstr_t(u"PREFIX"), _variant_t(c.prefix));
        CURRENCY read{};
        const Outcome outcome = Capture([&] { read = XmlReadValue(value, u"TotalAmount"); });
        if (c.refused) {
            EXPECT_EQ(outcome.result, E_INVALIDARG);
            // The message names the element passed by the caller, not the tag VALUE, and quotes
            // the refused text with its blanks.
            EXPECT_EQ(outcome.description,
                      InvalidValueMessage("TotalAmount", Narrowed(c.text, std::char_traits<char16_t>::length(c.text))));
        } else {
            EXPECT_EQ(outcome.result, S_OK) << outcome.description;
            EXPECT_EQ(read.int64, c.units);
        }
    }
}

TEST_F(support_Xml, LoadValidatedChecksBothPasses) {
    // Demands exactly one Name with text inside OBJECT.
    const char16_t* dtd = u"<!DOCTYPE OBJECT [<!ELEMENT OBJECT (Name)><!ELEMENT Name (#PCDATA)>]>";
    struct Case {
        const char* name;
        const char16_t* xml;
        bool refused;
        bool lineShown;  // the first pass's error carries the line
    };
    // The first pass takes the text with its own DTD, the second puts the given DTD in its place.
    // The row with OBJECT declared ANY passes the first and fails the second, so its message has
    // no line. The row with OBJECT declared EMPTY would satisfy the given DTD, but fails the first
    // pass and shows its line.
    const Case cases[] = {
        {"valid", u"<?xml version=\"1.0\"?><!-- c --><OBJECT><Name>x</Name></OBJECT>", false, false},
        {"not well-formed", u"<OBJECT><Name>x</OBJECT>", true, true},
        {"breaks the module's DTD", u"<OBJECT><Other/></OBJECT>", true, false},
        {"own DTD replaced by the module's",
         u"<!DOCTYPE OBJECT [<!ELEMENT OBJECT ANY><!ELEMENT Other EMPTY>]><OBJECT><Other/></OBJECT>", true, false},
        {"invalid against its own DTD", u"<!DOCTYPE OBJECT [<!ELEMENT OBJECT EMPTY>]><OBJECT><Name>x</Name></OBJECT>",
         true, true},
        {"external entity not fetched",
         u"<!DOCTYPE OBJECT [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><OBJECT><Name>&e;</Name></OBJECT>", true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Capture([&] {
            IXMLDOMDocumentPtr document = XmlLoadValidated(c.xml, dtd);
            // Reached just when the load succeeds; the result has neither the comment nor the
            // declaration, as it is the root alone.
            EXPECT_EQ(Xml(document->GetdocumentElement()), "<OBJECT><Name>x</Name></OBJECT>");
        });
        if (!c.refused) {
            EXPECT_EQ(outcome.result, S_OK) << outcome.description;
            continue;
        }
        // A failing HRESULT is negative, and the exact code is left open.
        EXPECT_LT(outcome.result, 0);
        EXPECT_NE(outcome.description.find("Source: "), std::string::npos) << outcome.description;
        EXPECT_NE(outcome.description.find("\r\nPos: "), std::string::npos) << outcome.description;
        EXPECT_EQ(outcome.description.find("\r\nLine: ") != std::string::npos, c.lineShown) << outcome.description;
    }
}

TEST_F(support_Xml, RefusalShowsTheSourceLineAroundTheError) {
    // A document on one line, as GetXML writes it: the message carries only the error's
    // neighbourhood, each cut end marked, never the whole line.
    const std::u16string comment = u"<!--" + std::u16string(200, u'x') + u"-->";
    struct Case {
        const char* name;
        std::u16string xml;
        const char* shown;  // part of what the message shows as the source
        bool cutBefore;     // the window starts after the line does
        bool cutAfter;      // the window ends before the line does
    };
    const Case cases[] = {
        {"short line, whole", u"<OBJECT><Name>x</OBJECT>", "<OBJECT><Name>x</OBJECT>", false, false},
        {"error at the end", u"<OBJECT>" + comment + u"</OBJEKT>", "xxx--></OBJEKT>\r\n", true, false},
        {"error in the middle", u"<OBJECT>" + comment + u"</OBJEKT>" + comment, "xxx--></OBJEKT><!--xxx", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With no DTD the refusal can come from the mismatched end tag alone.
        const Outcome outcome = Capture([&] { XmlLoadValidated(c.xml.c_str(), static_cast<const OLECHAR*>(nullptr)); });
        EXPECT_LT(outcome.result, 0);
        const size_t start = outcome.description.find("Source: ");
        const size_t end = outcome.description.find("\r\nLine: ");
        // Both positions have to exist before substr uses them, as a start of npos would go wrong
        // there. Hence ASSERT, not EXPECT.
        ASSERT_NE(start, std::string::npos);
        ASSERT_NE(end, std::string::npos);
        // 8 is the length of "Source: ".
        const std::string source = outcome.description.substr(start + 8, end - start - 8);
        // Searches the whole description, because the second row's text ends with the line break
        // that follows the source and is not part of it.
        EXPECT_NE(outcome.description.find(c.shown), std::string::npos) << source;
        EXPECT_EQ(source.rfind("...", 0) == 0, c.cutBefore) << source;
        EXPECT_EQ(source.size() >= 3 && source.compare(source.size() - 3, 3, "...") == 0, c.cutAfter) << source;
        // At most 80 characters of the line, plus three dots at each cut end. The comments in the
        // rows are 207 characters long, so those lines have to be cut.
        EXPECT_LE(source.size(), 3 + 80 + 3u) << source;
    }
}

TEST_F(support_Xml, LoadWithDtdTakesTheModulesResource) {
    // The handle of the test program itself, whose resources hold a DTD under 203 and none under
    // 999.
    HMODULE self = GetModuleHandleA(nullptr);
    const Outcome valid = Capture([&] { XmlLoadWithDtd(u"<OBJECT><Name>x</Name></OBJECT>", 203, self); });
    EXPECT_EQ(valid.result, S_OK) << valid.description;
    // The resource's #FIXED default appears in the document.
    IXMLDOMDocumentPtr document = XmlLoadWithDtd(u"<OBJECT><Name>x</Name></OBJECT>", 203, self);
    // FORMAT is not in the input, so its presence proves that the DTD from the resource was
    // applied.
    EXPECT_EQ(Xml(document->GetdocumentElement()), "<OBJECT FORMAT=\"TEST\"><Name>x</Name></OBJECT>");
    EXPECT_LT(Capture([&] { XmlLoadWithDtd(u"<OBJECT><Count>1</Count></OBJECT>", 203, self); }).result, 0);
    // Without the resource the text only has to be well-formed.
    EXPECT_EQ(Capture([&] { XmlLoadWithDtd(u"<ANY><Thing/></ANY>", 999, self); }).result, S_OK);
    // A missing resource drops the validation but not the parse: the unclosed element is still
    // refused.
    EXPECT_LT(Capture([&] { XmlLoadWithDtd(u"<ANY>", 999, self); }).result, 0);
}

// A client's BSTR is read in place; one with a NUL inside is read up to the NUL, as a plain string.
TEST_F(support_Xml, ClientTextIsReadToItsLengthOrItsFirstNul) {
    HMODULE self = GetModuleHandleA(nullptr);
    // The count is needed because the constructor would otherwise stop at the first NUL. It covers
    // 31 characters of document, the NUL, seven of "<broken" and the literal's own terminator: 31
    // + 1 + 7 + 1 = 40.
    const std::u16string withNul(u"<OBJECT><Name>x</Name></OBJECT>\0<broken", 40);
    const struct {
        const char* name;
        std::u16string text;
        HRESULT expected;
    } kCases[] = {
        {"whole", u"<OBJECT><Name>x</Name></OBJECT>", S_OK},
        {"to the NUL", withNul, S_OK},
        {"a refused text", u"<OBJECT><Count>1</Count></OBJECT>", E_FAIL},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Takes the length from the string, so a NUL inside is copied along with what follows it.
        BSTR text = SysAllocStringLen(c.text.data(), static_cast<UINT>(c.text.size()));
        const Outcome outcome = Capture([&] {
            IXMLDOMDocumentPtr document = XmlLoadClientText(text, 203, self);
            EXPECT_EQ(Xml(document->GetdocumentElement()), "<OBJECT FORMAT=\"TEST\"><Name>x</Name></OBJECT>");
        });
        // The text still belongs to the caller after the call, whether it was accepted or refused.
        SysFreeString(text);
        // Rows other than S_OK stand for any failure; their exact code is not compared.
        if (c.expected == S_OK)
            EXPECT_EQ(outcome.result, S_OK) << outcome.description;
        else
            EXPECT_LT(outcome.result, 0);
    }
    // An empty text has no root element, so it cannot be well-formed.
    EXPECT_LT(Capture([&] { XmlLoadClientText(nullptr, 203, self); }).result, 0) << "NULL is the empty text";

    // Far into the text too, the text ends at the NUL: the parser finds its data ended there.
    const std::u16string lateNul = u"<OBJECT><Name>x" + std::u16string(200, u' ') + u'\0' + u"</Name></OBJECT>";
    BSTR text = SysAllocStringLen(lateNul.data(), static_cast<UINT>(lateNul.size()));
    const Outcome outcome = Capture([&] { XmlLoadClientText(text, 203, self); });
    SysFreeString(text);
    EXPECT_LT(outcome.result, 0);
    // Both end tags lie behind the NUL, so the parser runs out of data with Name still open. The
    // first 42 characters are this sentence with its line break.
    EXPECT_EQ(outcome.description.substr(0, 42), "Premature end of data in tag Name line 1\r\n") << outcome.description;
}

}  // namespace
