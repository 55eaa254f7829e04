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

// The first two texts carry the DTD, and the second uses each declared element and attribute. The
// last two have no DTD at all and must load as well: a text without declarations only has to be
// well-formed, even though validation is on by default.
TEST_F(DomTest, LoadsValidAndWellFormedTexts) {
    const std::u16string cases[] = {
        WithDtd(u"<OBJECT><Record>1</Record></OBJECT>"),
        WithDtd(u"<OBJECT FORMAT=\"DTAUS\"><Type>x</Type><Date><DATE YEAR=\"2027\" MONTH=\"02\"/></Date>"
                u"<Date><DATE YEAR=\"1\"/></Date><Record/><Record>2</Record></OBJECT>"),
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<anything><goes a=\"1\"/></anything>",
        u"\uFEFF<a>x</a>",
    };
    // A document that loaded still hands out a parse error object, and its error code is 0. The
    // checks are EXPECTs with a guard, so one failing text does not keep the others from running.
    for (const std::u16string& text : cases) {
        SCOPED_TRACE(Narrow(text));
        Ref<IXMLDOMDocument> document = Load(text);
        Ref<IXMLDOMParseError> error;
        EXPECT_EQ(document->get_parseError(error.Out()), S_OK);
        // The calls below would go through a null pointer without this guard; the missing object
        // matters only for this text, so the loop goes on with the next one.
        if (!error) continue;
        // Starts at a value that is not success, so a getter that returns S_OK without writing the
        // code fails the test.
        LONG code = -1;
        EXPECT_EQ(error->get_errorCode(&code), S_OK);
        EXPECT_EQ(code, 0);
    }
}

// What the parse error object of a document reports.
struct ReportedError {
    // The order of these members matters: the failure table's test unpacks the struct with a
    // structured binding, which goes by position. Swapping `line` and `position` would still
    // compile and compare the wrong numbers.
    LONG code = 0;
    LONG line = 0;
    LONG position = 0;
    std::u16string reason;
    std::u16string sourceText;
};

ReportedError ErrorOf(IXMLDOMDocument* document) {
    ReportedError reported;
    Ref<IXMLDOMParseError> error;
    EXPECT_EQ(document->get_parseError(error.Out()), S_OK);
    if (!error) return reported;
    // Both start as null, so a getter that fails leaves a null string for Take and not an
    // uninitialised pointer.
    BSTR reason = nullptr, source = nullptr;
    EXPECT_EQ(error->get_errorCode(&reported.code), S_OK);
    EXPECT_EQ(error->get_line(&reported.line), S_OK);
    EXPECT_EQ(error->get_linepos(&reported.position), S_OK);
    EXPECT_EQ(error->get_reason(&reason), S_OK);
    EXPECT_EQ(error->get_srcText(&source), S_OK);
    reported.reason = Take(reason);
    reported.sourceText = Take(source);
    return reported;
}

// A row can leave details open. The code is compared for each row, the place only where the row
// gives one.
struct FailureCase {
    const char* name;
    std::u16string text;
    HRESULT code;
    // 0 means that neither the line nor `sourceText` is compared.
    LONG line;
    LONG position;  // 0: not checked
    // The whole source line of the error, without its line end. An empty string is an expectation
    // only when `line` is not 0, as for the empty text.
    std::u16string sourceText;
};

// Lines and positions count from 1, and positions count characters, not UTF-8 bytes. In the tag
// mismatch row the second line has 2 blanks, 3 characters of start tag, 3 of text and 4 of end
// tag, 12 in all; the error stands behind the end tag, at 13. Counted in bytes, the two umlauts
// would make it 15.
TEST_F(DomTest, ReportsTheFirstErrorOfATextThatFails) {
    // A text with a NUL in it is built with its length, 9, since a string made from the bare
    // literal would stop at the NUL. The source text is expected back with the NUL or the lone
    // surrogate still in it, so the details must come from the text as given.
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
    // Each row gets a new document, so no error or tree of an earlier row can show up in a later
    // one.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<IXMLDOMDocument> document = NewDocument();
        // Starts as true so that the load has to write the false itself.
        VARIANT_BOOL loaded = VARIANT_TRUE;
        // A text that does not parse is no failure of the call: loadXML answers S_FALSE, which
        // SUCCEEDED() accepts, and the reason is found in the parse error object.
        EXPECT_EQ(document->loadXML(Bstr(c.text), &loaded), S_FALSE);
        EXPECT_EQ(loaded, VARIANT_FALSE);
        Ref<IXMLDOMElement> root;
        EXPECT_EQ(document->get_documentElement(root.Out()), S_FALSE);  // a failed load leaves it empty
        // Binds by the order of ReportedError's members, not by their names.
        const auto [code, line, position, reasonText, sourceText] = ErrorOf(document.Get());
        EXPECT_EQ(code, c.code) << std::hex << code << " " << Narrow(reasonText);
        // Each code is a failure HRESULT, whose top bit makes it negative as a LONG.
        EXPECT_LT(code, 0);
        // More than 2 characters means that there is a message in front of the closing CR LF, not
        // the line end alone.
        EXPECT_GT(reasonText.size(), 2u);
        // With fewer than two characters the subtraction would wrap round and substr would throw,
        // ending the test in the middle of the table.
        if (reasonText.size() >= 2) {
            EXPECT_EQ(reasonText.substr(reasonText.size() - 2), u"\r\n");
        }
        // Rows that leave the place open still need a real one: 0 would mean that no line or
        // column was found.
        EXPECT_GE(line, 1);
        EXPECT_GE(position, 1);
        // The line and its source text go together: rows that give no line leave `sourceText`
        // empty, and comparing it would fail them.
        if (c.line != 0) {
            EXPECT_EQ(line, c.line);
            EXPECT_EQ(sourceText, c.sourceText) << Narrow(sourceText);
        }
        if (c.position != 0) {
            EXPECT_EQ(position, c.position);
        }
    }
}

// The same DTD rejects this body twice over, since Other is not declared and the required Record
// is missing. The switch must be set before loadXML, as it governs the parse that the call runs.
TEST_F(DomTest, WithoutValidationOnlyWellFormednessCounts) {
    Ref<IXMLDOMDocument> document = NewDocument();
    ASSERT_EQ(document->put_validateOnParse(VARIANT_FALSE), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(document->loadXML(Bstr(WithDtd(u"<OBJECT><Other/></OBJECT>")), &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE);
}

// Two things are checked for each text: the load fails with the code for a refused external
// reference, and the file it names was not touched. The code alone would not show that the file
// stayed unread, and an untouched file alone would not show why the load failed.
TEST_F(DomTest, FetchesNoExternalEntityOrDtd) {
    const std::string secretPath = hive_.Folder() + "/secret.txt";
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before a watch starts that would count the write.
    std::ofstream(secretPath) << "SECRET";
    std::u16string url = u"file://";
    // Widens char by char, which is right for an ASCII path; the loop does no UTF-8 decoding.
    for (char c : secretPath) url += static_cast<char16_t>(c);
    struct Case {
        const char* name;
        std::u16string text;
        // The refusal must not depend on validation, so the table has rows with it on and off.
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
        // Proves first that the watch notices a read of this file. If it did not, the checks for
        // an untouched file below would pass whatever the parser did.
        vqtest::FileAccessWatch watch(secretPath);  // the watch itself sees a read
        ASSERT_TRUE(watch.Watching());
        std::string content;
        std::ifstream(secretPath) >> content;
        ASSERT_EQ(content, "SECRET");
        ASSERT_TRUE(watch.Touched());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new watch for each case, started before the document exists, so an access counts for
        // the case that caused it.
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
        // The network row names no file that the watch could see; there the error code alone shows
        // the refusal.
        EXPECT_EQ(code, XML_E_EXTERNALREFUSED);
        EXPECT_FALSE(watch.Touched());
    }
}

// Two short texts that cost a parser far more than their size: one grows by entity expansion, the
// other by depth. Both must fail whether or not the document validates.
TEST_F(DomTest, BoundsEntityExpansionAndNesting) {
    // The innermost entity holds 12 characters, and each of the ten levels above it refers ten
    // times to the one below. Fully expanded, the last would be 12 times 10 to the power of 10, or
    // 120 billion characters, from a text of a few hundred.
    std::u16string laughs = u"<!DOCTYPE l [<!ELEMENT l (#PCDATA)><!ENTITY e0 \"lollollollol\">";
    for (int level = 1; level <= 10; ++level) {
        // The name is one digit computed from the level: level 1 refers to e0 and level 10 to e9.
        const std::u16string previous = u"&e" + std::u16string(1, u'0' + level - 1) + u";";
        // Level 10 has no single digit, so it takes the letter a; that is why the root refers to
        // ea.
        laughs += u"<!ENTITY e" + std::u16string(1, level == 10 ? u'a' : u'0' + level) + u" \"";
        for (int i = 0; i < 10; ++i) laughs += previous;
        laughs += u"\">";
    }
    laughs += u"]><l>&ea;</l>";
    // 300 start tags and 300 matching end tags, 2100 characters in all. The text is well-formed,
    // so only its depth can make the load fail.
    std::u16string deep;
    for (int i = 0; i < 300; ++i) deep += u"<a>";
    for (int i = 0; i < 300; ++i) deep += u"</a>";
    const std::pair<std::u16string, HRESULT> cases[] = {{laughs, XML_E_ENTITY}, {deep, XML_E_LIMIT}};
    for (const auto& [text, expected] : cases) {
        // Entities are expanded and elements nested with validation off as well, so a bound that
        // belonged to validation alone would leave the second pass open.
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

// The character reference in amp2 is resolved in two steps. Reading the declaration turns
// "A&#38;#38;B" into "A&#38;B"; using the entity parses that again and gives "A&B". The entity is
// declared in front of the attribute list because XML wants it known before a default value refers
// to it.
TEST_F(DomTest, ExpandsInternalEntitiesAndAddsAttributeDefaults) {
    Ref<IXMLDOMDocument> document = Load(
        u"<!DOCTYPE OBJECT [<!ELEMENT OBJECT (DATE)><!ENTITY amp2 \"A&#38;#38;B\">"
        u"<!ATTLIST OBJECT FORMAT CDATA #FIXED \"DTAUS\" NOTE CDATA \"&amp2;\">"
        u"<!ELEMENT DATE EMPTY><!ATTLIST DATE YEAR CDATA #REQUIRED MONTH (1|2) \"1\" DAY CDATA \"1\">]>"
        u"<OBJECT><DATE YEAR=\"2027\" DAY=\"3\"/></OBJECT>");
    Ref<IXMLDOMElement> root = Root(document.Get());
    // FORMAT, NOTE and MONTH are not written in the text and come from the DTD. DAY has the
    // default 1 but is written as 3, so the written value must win.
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
    // Defaults must be real attribute nodes: they are found through the element's attribute map as
    // well as by a path.
    Ref<IXMLDOMNode> date = Select(root.Get(), u"DATE");
    Ref<IXMLDOMNamedNodeMap> attributes;
    ASSERT_EQ(date->get_attributes(attributes.Out()), S_OK);
    Ref<IXMLDOMNode> month;
    ASSERT_EQ(attributes->getNamedItem(Bstr(u"MONTH"), month.Out()), S_OK);
    EXPECT_EQ(Text(month.Get()), u"1");
    Ref<IXMLDOMNode> missing;
    // HOUR is neither written nor declared. A name that is not there gives S_FALSE and a null
    // node, not an error code.
    EXPECT_EQ(attributes->getNamedItem(Bstr(u"HOUR"), missing.Out()), S_FALSE);
    EXPECT_FALSE(missing);
}

// The parser copies an entity's content from where it first parsed it; each copy keeps or drops
// its layout text by the xml:space of where it stands, whichever reference came first.
TEST_F(DomTest, EntityCopiesKeepOrDropLayoutByWhereTheyStand) {
    // Both orders are needed: if copies took over the layout of the first place, one order alone
    // could pass by chance.
    for (const bool preservedFirst : {true, false}) {
        SCOPED_TRACE(preservedFirst ? "preserved first" : "preserved second");
        // The entity's content has two blank-only texts, one on each side of the inner element.
        // They count as content under xml:space="preserve" and as layout without it.
        const std::u16string preserved = u"<p xml:space=\"preserve\">&e;</p>", plain = u"<d>&e;</d>";
        Ref<IXMLDOMDocument> document = Load(
            u"<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT p ANY><!ATTLIST p xml:space (default|preserve) #IMPLIED>"
            u"<!ELEMENT d ANY><!ELEMENT a ANY><!ELEMENT b EMPTY><!ENTITY e \"<a> <b/> </a>\">]><r>" +
            (preservedFirst ? preserved + plain : plain + preserved) + u"</r>");
        Ref<IXMLDOMElement> root = Root(document.Get());
        ASSERT_TRUE(root);
        // The Ref that Select returns is a temporary that lives to the end of the statement, so
        // the pointer passed on stays valid during the call.
        EXPECT_EQ(Xml(Select(root.Get(), u"p").Get()), u"<p xml:space=\"preserve\"><a> <b/> </a></p>");
        EXPECT_EQ(Xml(Select(root.Get(), u"d").Get()), u"<d><a><b/></a></d>");
    }
}

// A text whose root holds `lines` lines of 24 bytes each after its own first line of 6 ("<doc>"
// and a line end), then `tail`: the tail's first byte is the text's byte 6 + 24 * lines in UTF-8.
std::u16string LinesThen(int lines, std::u16string_view tail) {
    std::u16string text = u"<doc>\n";
    for (int i = 0; i < lines; ++i) text += u"<r>0123456789abcdef</r>\n";
    return text + std::u16string(tail);
}

// After 166 lines the tail starts at byte 3990, so `x` before `character` puts the character's
// first byte at byte 3993 + x, by the end of the first piece that the parser reads (4000 bytes).
std::u16string CharacterAtTheEndOfAPiece(size_t x, std::u16string_view character) {
    // The control character behind `character` is what raises the error, so its reported position
    // shows whether the characters before it were counted right. With x = 6 and no character it is
    // byte 3999, the last of the first piece; with x = 7 it is byte 4000, the first of the next.
    return LinesThen(166, u"<r>" + std::u16string(x, u'x') + std::u16string(character) + u"\x01</r>\n</doc>");
}

// Unlike a FailureCase, a row here has no open fields: all of them are compared.
struct LargeFailureCase {
    const char* name;
    std::u16string text;
    HRESULT code;
    // Without the closing CR LF, which the test adds before it compares.
    std::u16string reason;
    LONG line;
    LONG position;
    std::u16string sourceText;
};

TEST_F(DomTest, ReportsErrorsWhereverTheyFallInALargeText) {
    // One character that takes two UTF-16 units and four UTF-8 bytes, so the three ways of
    // counting a position give different results.
    const std::u16string grin = u"\U0001F600";
    const std::u16string longName = u"<" + std::u16string(60000, u'n') + u"/>";
    std::u16string records;
    for (int i = 0; i < 1000; ++i) records += u"<Record>1</Record>\n";
    // Positions count a surrogate pair as one character: behind 3 characters of tag, 5 of filling
    // and the pair, the bad character is at 10, where UTF-16 units would give 11. A byte order
    // mark is not counted but stays in the source text: the seven characters of the two tags put
    // the error at 8.
    const LargeFailureCase cases[] = {
        {"past the first pieces", LinesThen(1000, u"<r>x</s>\n</doc>"), XML_E_TAGMISMATCH,
         u"Opening and ending tag mismatch: r line 1002 and s", 1002, 9, u"<r>x</s>"},
        {"at the last byte of the first piece", CharacterAtTheEndOfAPiece(6, u""), XML_E_BADCHARACTER,
         u"PCDATA invalid Char value 1", 168, 10, u"<r>xxxxxx\x01</r>"},
        {"at the first byte of the next piece", CharacterAtTheEndOfAPiece(7, u""), XML_E_BADCHARACTER,
         u"PCDATA invalid Char value 1", 168, 11, u"<r>xxxxxxx\x01</r>"},
        {"a two-byte character across the end of a piece", CharacterAtTheEndOfAPiece(6, u"\u00e4"), XML_E_BADCHARACTER,
         u"PCDATA invalid Char value 1", 168, 11, u"<r>xxxxxx\u00e4\x01</r>"},
        {"a three-byte character across the end of a piece", CharacterAtTheEndOfAPiece(5, u"\u20ac"),
         XML_E_BADCHARACTER, u"PCDATA invalid Char value 1", 168, 10, u"<r>xxxxx\u20ac\x01</r>"},
        {"a three-byte character ending a piece", CharacterAtTheEndOfAPiece(4, u"\u20ac"), XML_E_BADCHARACTER,
         u"PCDATA invalid Char value 1", 168, 9, u"<r>xxxx\u20ac\x01</r>"},
        {"a surrogate pair across the end of a piece", CharacterAtTheEndOfAPiece(5, grin), XML_E_BADCHARACTER,
         u"PCDATA invalid Char value 1", 168, 10, u"<r>xxxxx" + grin + u"\x01</r>"},
        {"a surrogate pair ending a piece", CharacterAtTheEndOfAPiece(3, grin), XML_E_BADCHARACTER,
         u"PCDATA invalid Char value 1", 168, 8, u"<r>xxx" + grin + u"\x01</r>"},
        {"a lone surrogate far into the text", LinesThen(1000, u"<r>x\xdc00</r>\n</doc>"), XML_E_BADCHARACTER,
         u"The text holds a lone surrogate code unit.", 1002, 5, u"<r>x\xdc00</r>"},
        {"invalid far into the text", WithDtd(u"<OBJECT>\n" + records + u"<Other/></OBJECT>"), XML_E_UNDECLAREDELEMENT,
         u"No declaration for element Other", 1011, 9, u"<Other/></OBJECT>"},
        {"after a byte order mark", u"\uFEFF<a></b>", XML_E_TAGMISMATCH,
         u"Opening and ending tag mismatch: a line 1 and b", 1, 8, u"\uFEFF<a></b>"},
        {"a byte order mark alone", u"\uFEFF", XML_E_MISSINGROOT, u"Document is empty", 1, 1, u"\uFEFF"},
        // Read in pieces, libxml2 would find the name too long at its end; the error stays at its start.
        {"a name longer than the parser takes", longName, XML_E_NOTWELLFORMED, u"Name too long: NCName", 1, 2,
         longName},
    };
    for (const LargeFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<IXMLDOMDocument> document = NewDocument();
        VARIANT_BOOL loaded = VARIANT_TRUE;
        EXPECT_EQ(document->loadXML(Bstr(c.text), &loaded), S_FALSE);
        const ReportedError reported = ErrorOf(document.Get());
        EXPECT_EQ(reported.code, c.code) << std::hex << reported.code << " " << Narrow(reported.reason);
        EXPECT_EQ(reported.reason, c.reason + u"\r\n") << Narrow(reported.reason);
        EXPECT_EQ(reported.line, c.line);
        EXPECT_EQ(reported.position, c.position);
        // The message shows at most 200 units, since the source line of the row with the long name
        // has more than 60,000.
        EXPECT_EQ(reported.sourceText, c.sourceText) << Narrow(reported.sourceText.substr(0, 200));
    }
}

// Every length of character, at every place against the ends of the pieces that the parser reads.
TEST_F(DomTest, ReadsEveryCharacterOfALargeText) {
    // These take 1, 2, 3 and 4 bytes in UTF-8.
    const std::u16string characters[] = {u"a", u"\u00e4", u"\u20ac", u"\U0001F600"};
    std::u16string text = u"<doc>";
    std::u16string expected;
    for (int i = 0; i < 5000; ++i) {
        // The filling of 0 to 6 characters shifts what follows from one element to the next. For i
        // = 5 the value is five x, then the two-byte and the three-byte character.
        std::u16string value(static_cast<size_t>(i % 7), u'x');
        for (int j = 0; j <= i % 4; ++j) value += characters[(i + j) % 4];
        // The value stands in an attribute and in the content, which a parser reads by different
        // paths; both must survive the end of a piece.
        text += u"<r a=\"" + value + u"\">" + value + u"</r>";
        // Only the content is collected, as an element's text does not include attribute values.
        expected += value;
    }
    text += u"</doc>";
    Ref<IXMLDOMDocument> document = Load(text);
    Ref<IXMLDOMElement> root = Root(document.Get());
    ASSERT_TRUE(root);
    EXPECT_EQ(Text(root.Get()), expected);
    // The source can be compared as it stands: it has no characters that need escaping, no blanks
    // between elements and no empty element that would be written in short form.
    EXPECT_EQ(Xml(root.Get()), text);
}

// Parsing a text whole in memory, libxml2 2.9 refuses one of more than 10 MB when its last
// stretch of 10 MB holds no point where the parser lets go of its input; read in pieces it loads.
TEST_F(DomTest, LoadsATextOfMoreThanTenMegabytesThatEndsInWhiteSpace) {
    // 9,999,000 characters, 7 of tags and 2000 blanks make 10,001,007 bytes, just over ten
    // million, while the value by itself stays below that. The blanks stand behind the root's end
    // tag, so they are not part of its text.
    const std::u16string value(9'999'000, u'x');
    Ref<IXMLDOMDocument> document = Load(u"<a>" + value + u"</a>" + std::u16string(2000, u' '));
    Ref<IXMLDOMElement> root = Root(document.Get());
    ASSERT_TRUE(root);
    EXPECT_EQ(Text(root.Get()), value);
}

}  // namespace
}  // namespace domtest
