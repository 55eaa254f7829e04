// Loading text: validation against the text's own DTD, the parse error's details, and the
// refusal of everything that would fetch or expand beyond bounds.
#include <fstream>

#include "dom_fixture.h"
#include "file_access_watch.h"

namespace domtest {
namespace {

// One DTD that uses every kind of declaration the module's DTDs use.
constexpr char16_t kDtd[] =
    u"<!DOCTYPE OBJECT [\n"
    u"<!ELEMENT OBJECT (Type?, Date*, Record+)>\n"
    u"<!ATTLIST OBJECT FORMAT CDATA #FIXED \"DTAUS\">\n"
    u"<!ELEMENT Type (#PCDATA)>\n"
    u"<!ELEMENT Date (DATE)>\n"
    u"<!ELEMENT DATE EMPTY>\n"
    u"<!ATTLIST DATE YEAR CDATA #REQUIRED MONTH (1|2|01|02) \"1\">\n"
    u"<!ELEMENT Record (#PCDATA)>\n"
    u"]>\n";

std::u16string WithDtd(std::u16string_view body) { return std::u16string(kDtd) + std::u16string(body); }

TEST_F(DomTest, LoadsValidAndWellFormedTexts) {
    const std::u16string cases[] = {
        WithDtd(u"<OBJECT><Record>1</Record></OBJECT>"),
        WithDtd(u"<OBJECT FORMAT=\"DTAUS\"><Type>x</Type><Date><DATE YEAR=\"2027\" MONTH=\"02\"/></Date>"
                u"<Date><DATE YEAR=\"1\"/></Date><Record/><Record>2</Record></OBJECT>"),
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<anything><goes a=\"1\"/></anything>",
    };
    for (const std::u16string& text : cases) {
        SCOPED_TRACE(Narrow(text));
        Ref<IXMLDOMDocument> document = Load(text);
        Ref<IXMLDOMParseError> error;
        EXPECT_EQ(document->get_parseError(error.Out()), S_OK);
        if (!error) continue;
        LONG code = -1;
        EXPECT_EQ(error->get_errorCode(&code), S_OK);
        EXPECT_EQ(code, 0);
    }
}

struct FailureCase {
    const char* name;
    std::u16string text;
    HRESULT code;
    LONG line;
    LONG position;  // 0: not checked
    std::u16string sourceText;
};

TEST_F(DomTest, ReportsTheFirstErrorOfATextThatFails) {
    const FailureCase cases[] = {
        {"tag mismatch", u"<a>\r\n  <b>\u00e4\u00e4x</c>\r\n</a>", XML_E_TAGMISMATCH, 2, 13, u"  <b>\u00e4\u00e4x</c>"},
        {"attribute without quotes", u"<a>\n<b x=1/></a>", XML_E_NOTWELLFORMED, 2, 6, u"<b x=1/></a>"},
        {"empty text", u"", XML_E_MISSINGROOT, 1, 1, u""},
        {"undeclared entity", u"<a>&nope;</a>", XML_E_ENTITY, 1, 0, u"<a>&nope;</a>"},
        {"NUL character", std::u16string(u"<a>x\0</a>", 9), XML_E_BADCHARACTER, 1, 5, std::u16string(u"<a>x\0</a>", 9)},
        {"lone surrogate", std::u16string(u"<a>\n x") + char16_t(0xD800) + u"</a>", XML_E_BADCHARACTER, 2, 3,
         std::u16string(u" x") + char16_t(0xD800) + u"</a>"},
        {"sequence out of order", WithDtd(u"<OBJECT><Record/><Type/></OBJECT>"), XML_E_INVALIDCONTENT, 0, 0, u""},
        {"one or more missing", WithDtd(u"<OBJECT><Type/></OBJECT>"), XML_E_INVALIDCONTENT, 0, 0, u""},
        {"? twice", WithDtd(u"<OBJECT><Type/><Type/><Record/></OBJECT>"), XML_E_INVALIDCONTENT, 0, 0, u""},
        {"EMPTY with content", WithDtd(u"<OBJECT><Date><DATE YEAR=\"1\">x</DATE></Date><Record/></OBJECT>"),
         XML_E_INVALIDCONTENT, 0, 0, u""},
        {"#PCDATA with an element", WithDtd(u"<OBJECT><Type><Record/></Type><Record/></OBJECT>"), XML_E_INVALIDCONTENT,
         0, 0, u""},
        {"undeclared element", WithDtd(u"<OBJECT><Record/><Other/></OBJECT>"), XML_E_UNDECLAREDELEMENT, 0, 0, u""},
        {"root name", WithDtd(u"<Record/>"), XML_E_ROOTNAME, 0, 0, u""},
        {"#REQUIRED missing", WithDtd(u"<OBJECT><Date><DATE/></Date><Record/></OBJECT>"), XML_E_MISSINGATTRIBUTE, 0, 0,
         u""},
        {"not in the enumeration", WithDtd(u"<OBJECT><Date><DATE YEAR=\"1\" MONTH=\"13\"/></Date><Record/></OBJECT>"),
         XML_E_ATTRIBUTEVALUE, 0, 0, u""},
        {"#FIXED differs", WithDtd(u"<OBJECT FORMAT=\"DTAZV\"><Record/></OBJECT>"), XML_E_ATTRIBUTEVALUE, 10, 0,
         u"<OBJECT FORMAT=\"DTAZV\"><Record/></OBJECT>"},
        {"undeclared attribute", WithDtd(u"<OBJECT X=\"1\"><Record/></OBJECT>"), XML_E_UNDECLAREDATTRIBUTE, 0, 0, u""},
        // Also after a validity error, a text that is not well-formed reports that first.
        {"invalid, then not well-formed", WithDtd(u"<OBJECT><Other/><Record></Type></OBJECT>"), XML_E_TAGMISMATCH, 0, 0,
         u""},
        {"declaration behind a comment", u"<!-- c --><?p x?>\n<!DOCTYPE a [<!ELEMENT a EMPTY>]><a>x</a>",
         XML_E_INVALIDCONTENT, 0, 0, u""},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<IXMLDOMDocument> document = NewDocument();
        VARIANT_BOOL loaded = VARIANT_TRUE;
        EXPECT_EQ(document->loadXML(Bstr(c.text), &loaded), S_FALSE);
        EXPECT_EQ(loaded, VARIANT_FALSE);
        Ref<IXMLDOMElement> root;
        EXPECT_EQ(document->get_documentElement(root.Out()), S_FALSE);  // a failed load leaves it empty
        Ref<IXMLDOMParseError> error;
        EXPECT_EQ(document->get_parseError(error.Out()), S_OK);
        if (!error) continue;
        LONG code = 0, line = 0, position = 0;
        BSTR reason = nullptr, source = nullptr;
        EXPECT_EQ(error->get_errorCode(&code), S_OK);
        EXPECT_EQ(error->get_line(&line), S_OK);
        EXPECT_EQ(error->get_linepos(&position), S_OK);
        EXPECT_EQ(error->get_reason(&reason), S_OK);
        EXPECT_EQ(error->get_srcText(&source), S_OK);
        const std::u16string reasonText = Take(reason), sourceText = Take(source);
        EXPECT_EQ(code, c.code) << std::hex << code << " " << Narrow(reasonText);
        EXPECT_LT(code, 0);
        EXPECT_GT(reasonText.size(), 2u);
        if (reasonText.size() >= 2) {
            EXPECT_EQ(reasonText.substr(reasonText.size() - 2), u"\r\n");
        }
        EXPECT_GE(line, 1);
        EXPECT_GE(position, 1);
        if (c.line != 0) {
            EXPECT_EQ(line, c.line);
            EXPECT_EQ(sourceText, c.sourceText) << Narrow(sourceText);
        }
        if (c.position != 0) {
            EXPECT_EQ(position, c.position);
        }
    }
}

TEST_F(DomTest, WithoutValidationOnlyWellFormednessCounts) {
    Ref<IXMLDOMDocument> document = NewDocument();
    ASSERT_EQ(document->put_validateOnParse(VARIANT_FALSE), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(document->loadXML(Bstr(WithDtd(u"<OBJECT><Other/></OBJECT>")), &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE);
}

TEST_F(DomTest, FetchesNoExternalEntityOrDtd) {
    const std::string secretPath = hive_.Folder() + "/secret.txt";
    std::ofstream(secretPath) << "SECRET";
    std::u16string url = u"file://";
    for (char c : secretPath) url += static_cast<char16_t>(c);
    struct Case {
        const char* name;
        std::u16string text;
        bool validate;
    };
    const Case cases[] = {
        {"external entity", u"<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ENTITY e SYSTEM \"" + url + u"\">]><a>&e;</a>",
         false},
        {"external entity, validating",
         u"<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ENTITY e SYSTEM \"" + url + u"\">]><a>&e;</a>", true},
        {"external DTD", u"<!DOCTYPE a SYSTEM \"" + url + u"\"><a/>", true},
        {"external parameter entity", u"<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + url + u"\"> %p;]><a/>", true},
        {"plain path", u"<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ENTITY e SYSTEM \"" + url.substr(7) + u"\">]><a>&e;</a>",
         false},
        {"network", u"<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/x.dtd\"><a/>", true},
    };
    {
        vqtest::FileAccessWatch watch(secretPath);  // the watch itself sees a read
        ASSERT_TRUE(watch.Watching());
        std::string content;
        std::ifstream(secretPath) >> content;
        ASSERT_EQ(content, "SECRET");
        ASSERT_TRUE(watch.Touched());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vqtest::FileAccessWatch watch(secretPath);
        Ref<IXMLDOMDocument> document = NewDocument();
        EXPECT_EQ(document->put_validateOnParse(c.validate ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        VARIANT_BOOL loaded = VARIANT_TRUE;
        EXPECT_EQ(document->loadXML(Bstr(c.text), &loaded), S_FALSE);
        Ref<IXMLDOMParseError> error;
        EXPECT_EQ(document->get_parseError(error.Out()), S_OK);
        if (!error) continue;
        LONG code = 0;
        EXPECT_EQ(error->get_errorCode(&code), S_OK);
        EXPECT_EQ(code, XML_E_EXTERNALREFUSED);
        EXPECT_FALSE(watch.Touched());
    }
}

TEST_F(DomTest, BoundsEntityExpansionAndNesting) {
    std::u16string laughs = u"<!DOCTYPE l [<!ELEMENT l (#PCDATA)><!ENTITY e0 \"lollollollol\">";
    for (int level = 1; level <= 10; ++level) {
        const std::u16string previous = u"&e" + std::u16string(1, u'0' + level - 1) + u";";
        laughs += u"<!ENTITY e" + std::u16string(1, level == 10 ? u'a' : u'0' + level) + u" \"";
        for (int i = 0; i < 10; ++i) laughs += previous;
        laughs += u"\">";
    }
    laughs += u"]><l>&ea;</l>";
    std::u16string deep;
    for (int i = 0; i < 300; ++i) deep += u"<a>";
    for (int i = 0; i < 300; ++i) deep += u"</a>";
    const std::pair<std::u16string, HRESULT> cases[] = {{laughs, XML_E_ENTITY}, {deep, XML_E_LIMIT}};
    for (const auto& [text, expected] : cases) {
        for (VARIANT_BOOL validate : {VARIANT_TRUE, VARIANT_FALSE}) {
            Ref<IXMLDOMDocument> document = NewDocument();
            document->put_validateOnParse(validate);
            VARIANT_BOOL loaded = VARIANT_TRUE;
            EXPECT_EQ(document->loadXML(Bstr(text), &loaded), S_FALSE);
            Ref<IXMLDOMParseError> error;
            EXPECT_EQ(document->get_parseError(error.Out()), S_OK);
            if (!error) continue;
            LONG code = 0;
            EXPECT_EQ(error->get_errorCode(&code), S_OK);
            EXPECT_EQ(code, expected);
        }
    }
}

TEST_F(DomTest, ExpandsInternalEntitiesAndAddsAttributeDefaults) {
    Ref<IXMLDOMDocument> document = Load(
        u"<!DOCTYPE OBJECT [<!ELEMENT OBJECT (DATE)><!ENTITY amp2 \"A&#38;#38;B\">"
        u"<!ATTLIST OBJECT FORMAT CDATA #FIXED \"DTAUS\" NOTE CDATA \"&amp2;\">"
        u"<!ELEMENT DATE EMPTY><!ATTLIST DATE YEAR CDATA #REQUIRED MONTH (1|2) \"1\" DAY CDATA \"1\">]>"
        u"<OBJECT><DATE YEAR=\"2027\" DAY=\"3\"/></OBJECT>");
    Ref<IXMLDOMElement> root = Root(document.Get());
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"@FORMAT", u"DTAUS"}, {u"@NOTE", u"A&B"},   {u"DATE/@YEAR", u"2027"},
        {u"DATE/@MONTH", u"1"}, {u"DATE/@DAY", u"3"},
    };
    for (const auto& [path, value] : cases) {
        SCOPED_TRACE(Narrow(path));
        Ref<IXMLDOMNode> attribute = Select(root.Get(), path);
        EXPECT_TRUE(attribute);
        if (!attribute) continue;
        EXPECT_EQ(Text(attribute.Get()), value);
    }
    Ref<IXMLDOMNode> date = Select(root.Get(), u"DATE");
    Ref<IXMLDOMNamedNodeMap> attributes;
    ASSERT_EQ(date->get_attributes(attributes.Out()), S_OK);
    Ref<IXMLDOMNode> month;
    ASSERT_EQ(attributes->getNamedItem(Bstr(u"MONTH"), month.Out()), S_OK);
    EXPECT_EQ(Text(month.Get()), u"1");
    Ref<IXMLDOMNode> missing;
    EXPECT_EQ(attributes->getNamedItem(Bstr(u"HOUR"), missing.Out()), S_FALSE);
    EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace domtest
