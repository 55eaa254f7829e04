// Building, reading and serialising trees: the text rule, the declaration, selections,
// attribute values, and handles that stay valid while the tree changes.
#include "dom_fixture.h"

namespace domtest {
namespace {

// Adds the steps for building a tree by hand. Tests that only load texts or look at the module use
// DomTest itself.
class DomTreeTest : public DomTest {
protected:
    // The element belongs to `document` but has no place in its tree until it is appended. A
    // failed call is recorded and gives back an empty Ref, since ASSERT macros cannot be used in a
    // function that returns a value.
    Ref<IXMLDOMElement> NewElement(IXMLDOMDocument* document, std::u16string_view name) {
        Ref<IXMLDOMElement> element;
        EXPECT_EQ(document->createElement(Bstr(name), element.Out()), S_OK);
        return element;
    }
    // An ASSERT that fails here leaves only this helper; the test goes on with the child not
    // appended.
    static void Append(IXMLDOMNode* parent, IXMLDOMNode* child) {
        Ref<IXMLDOMNode> appended;
        ASSERT_EQ(parent->appendChild(child, appended.Out()), S_OK);
        // appendChild must hand back the very node it was given, not a second object for it, so
        // callers may go on using either pointer.
        EXPECT_EQ(appended.Get(), child);
    }
};

// Follows the registration from the ProgID to the class and its server key, creates a document,
// and then takes the registration away again. Unregistering has to come last, since the steps
// before it depend on the entries.
TEST_F(DomTest, RegistersTheClassUnderItsProgId) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"MSXML.DOMDocument", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DOMDocument);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{2933BF90-7B36-11D2-B20E-00C04F983E60}\\InprocServer32", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    // Zero-filled, so the value ends in a NUL for the comparison even if it was stored without
    // one.
    char model[32] = {};
    DWORD size = sizeof model;
    EXPECT_EQ(RegQueryValueExA(key, "ThreadingModel", nullptr, nullptr, reinterpret_cast<BYTE*>(model), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_STREQ(model, "Both");
    Ref<IXMLDOMDocument> document = NewDocument();
    ASSERT_TRUE(document);
    // Starts as false so that the getter has to write the true. Validation is on in a new
    // document, which the tests that load invalid texts rely on.
    VARIANT_BOOL validating = VARIANT_FALSE;
    EXPECT_EQ(document->get_validateOnParse(&validating), S_OK);
    EXPECT_EQ(validating, VARIANT_TRUE);

    // Both ways in must be gone afterwards: the ProgID no longer resolves, and the whole class key
    // is missing, not only its server entry.
    EXPECT_EQ(vqtest::UnregisterModule(vqtest::BinPath(VQ_MSXML_MODULE)), S_OK);
    EXPECT_EQ(CLSIDFromProgID(u"MSXML.DOMDocument", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{2933BF90-7B36-11D2-B20E-00C04F983E60}", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

// The module stays loaded while anything of it lives: a document, a node that outlives its
// document, the class object a client holds, or a server lock.
TEST_F(DomTest, ModuleStaysWhileAnyOfItsObjectsLives) {
    const std::string module = vqtest::BinPath(VQ_MSXML_MODULE);
    // The starting point: nothing may be left alive here, or the S_FALSE answers below would not
    // show which object holds the module.
    EXPECT_EQ(vqtest::CanUnloadNow(module), S_OK);
    {
        // Declared outside the inner block, so the node is still held when the document's Ref is
        // released.
        Ref<IXMLDOMNode> node;
        {
            Ref<IXMLDOMDocument> document = Load(u"<a><b/></a>");
            EXPECT_EQ(vqtest::CanUnloadNow(module), S_FALSE);
            EXPECT_EQ(document->selectSingleNode(Bstr(u"a/b"), node.Out()), S_OK);
        }
        // Only the node is left. It must hold the module, because its code would otherwise be
        // unloaded under a pointer that the client may still call.
        EXPECT_EQ(vqtest::CanUnloadNow(module), S_FALSE);
    }
    // With the node released as well, the count must be back at zero; S_FALSE here would mean that
    // a reference leaked.
    EXPECT_EQ(vqtest::CanUnloadNow(module), S_OK);

    // The class object: a client's reference holds the module, and so does a server lock
    // after the reference is gone.
    auto WithFactory = [](auto use) {
        // The factory is released when the lambda returns, so `use` gets a borrowed pointer and
        // whatever still holds the module afterwards is not this reference.
        Ref<IClassFactory> factory;
        ASSERT_EQ(CoGetClassObject(CLSID_DOMDocument, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(factory.Out())),
                  S_OK);
        use(factory.Get());
    };
    WithFactory([&](IClassFactory* factory) {
        EXPECT_EQ(vqtest::CanUnloadNow(module), S_FALSE);
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    });
    // The factory reference is gone by now, so the answer rests on the server lock alone.
    EXPECT_EQ(vqtest::CanUnloadNow(module), S_FALSE);
    // The lock is taken back through a newly obtained reference. It must therefore be counted for
    // the module, not for the reference that set it.
    WithFactory([](IClassFactory* factory) { EXPECT_EQ(factory->LockServer(FALSE), S_OK); });
    EXPECT_EQ(vqtest::CanUnloadNow(module), S_OK);
}

// Blank-only text is dropped as layout unless something marks it as content: a CDATA section,
// xml:space="preserve" in the text, or the same attribute as a default from the DTD, as for p.
// Text with any other character keeps all its blanks.
TEST_F(DomTest, TextKeepsLeadingBlanksAndDropsBlankOnlyTextNodes) {
    // The indexes in the table count only the n elements directly under the root: the two inside g
    // are not among them, and p does not shift the count.
    Ref<IXMLDOMDocument> document = Load(
        u"<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT n (#PCDATA)><!ATTLIST n xml:space (default|preserve) #IMPLIED>"
        u"<!ELEMENT p (#PCDATA)>"
        u"<!ATTLIST p xml:space (default|preserve) \"preserve\"><!ELEMENT g (n, n)>]>\r\n"
        u"<r>\r\n  <n> 5</n>\r\n  <n>  </n>\r\n  <n><![CDATA[ ]]></n>\r\n  <n xml:space=\"preserve\">  </n>\r\n"
        u"  <p>  </p>\r\n  <n>a\r\nb\rc </n>\r\n  <g> <n>x</n> <n>y</n> </g>\r\n"
        u"  <n>&#13;</n>\r\n  <n>\r\n\r</n>\r\n</r>");
    Ref<IXMLDOMElement> root = Root(document.Get());
    // n[5] holds a CR LF and a CR alone; both come out as one LF, as XML prescribes for literal
    // line ends, while the blank at its end stays. n[7] is made of literal line ends only and so
    // counts as blank, unlike the referenced CR of n[6].
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"n[1]", u" 5"},
        {u"n[2]", u""},
        {u"n[3]", u" "},
        {u"n[4]", u"  "},
        {u"p", u"  "},
        {u"g", u"xy"},
        {u"n[5]", u"a\nb\nc "},
        // A CR that a reference wrote is content; literal line ends are layout.
        {u"n[6]", u"\r"},
        {u"n[7]", u""},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(Narrow(path));
        Ref<IXMLDOMNode> node = Select(root.Get(), path);
        EXPECT_TRUE(node);
        if (!node) continue;
        EXPECT_EQ(Text(node.Get()), text);
    }
    // The blanks between the elements of g are gone from the tree itself, not merely left out when
    // its text is put together.
    EXPECT_EQ(Xml(Select(root.Get(), u"g").Get()), u"<g><n>x</n><n>y</n></g>");
}

// Builds a document node by node, compares its full serialisation, and loads the result again.
// That shows both the exact form of the output and that it can be read back.
TEST_F(DomTreeTest, SerialisesABuiltDocumentWithOneDeclaration) {
    Ref<IXMLDOMDocument> document = NewDocument();
    // The XML declaration is made as a processing instruction with the target "xml". It is
    // appended first, and the output must hold it once, not followed or preceded by one that the
    // serialiser adds.
    Ref<IXMLDOMProcessingInstruction> declaration;
    ASSERT_EQ(document->createProcessingInstruction(Bstr(u"xml"), Bstr(u"version=\"1.0\" encoding=\"UTF-16\""),
                                                    declaration.Out()),
              S_OK);
    Append(document.Get(), declaration.Get());
    Ref<IXMLDOMElement> object = NewElement(document.Get(), u"OBJECT");
    VARIANT format{};
    format.vt = VT_BSTR;
    format.bstrVal = SysAllocString(u"DTAUS");
    EXPECT_EQ(object->setAttribute(Bstr(u"FORMAT"), format), S_OK);
    // Frees the string that the variant owns. The attribute still shows its value in the output
    // below, so setAttribute must not depend on the caller's string afterwards.
    VariantClear(&format);
    // A number is stored as its decimal text, "-42". A VT_I4 owns no memory, so it needs no
    // VariantClear.
    VARIANT number{};
    number.vt = VT_I4;
    number.lVal = -42;
    EXPECT_EQ(object->setAttribute(Bstr(u"COUNT"), number), S_OK);
    Ref<IXMLDOMElement> name = NewElement(document.Get(), u"Name");
    // The text is given unescaped. The markup characters are escaped only when the tree is
    // written, and characters outside ASCII are written as themselves.
    EXPECT_EQ(name->put_text(Bstr(u"a&b<c> \u00e4\u20ac\U0001D11E")), S_OK);
    Append(object.Get(), name.Get());
    Ref<IXMLDOMElement> purpose = NewElement(document.Get(), u"Purpose");
    Ref<IXMLDOMCDATASection> lines;
    // "]]>" would end a section early, so the writer splits it: one section ends with "]]" and the
    // next begins with ">". Read back, the two parts join to the same text.
    ASSERT_EQ(document->createCDATASection(Bstr(u"l1\r\nl2]]>end"), lines.Out()), S_OK);
    Append(purpose.Get(), lines.Get());
    Append(object.Get(), purpose.Get());
    Append(object.Get(), NewElement(document.Get(), u"Empty").Get());
    Append(document.Get(), object.Get());

    // One CR LF follows the declaration and one the root element; inside the root no line ends or
    // indents are added, since they would become part of the content.
    const std::u16string expected =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
        u"<OBJECT FORMAT=\"DTAUS\" COUNT=\"-42\"><Name>a&amp;b&lt;c&gt; \u00e4\u20ac\U0001D11E</Name>"
        u"<Purpose><![CDATA[l1\r\nl2]]]]><![CDATA[>end]]></Purpose><Empty/></OBJECT>\r\n";
    const std::u16string xml = Xml(document.Get());
    EXPECT_EQ(xml, expected) << Narrow(xml);

    // The text loads back; the CDATA's line end comes back as LF, as XML requires.
    Ref<IXMLDOMDocument> reloaded = Load(xml);
    Ref<IXMLDOMElement> root = Root(reloaded.Get());
    EXPECT_EQ(Text(Select(root.Get(), u"Name").Get()), u"a&b<c> \u00e4\u20ac\U0001D11E");
    EXPECT_EQ(Text(Select(root.Get(), u"Purpose").Get()), u"l1\nl2]]>end");
    // The declaration belongs to the document, so the xml of an element has none.
    EXPECT_EQ(Xml(root.Get()).find(u"<?xml"), std::u16string::npos);
    EXPECT_EQ(Xml(reloaded.Get()), u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + Xml(root.Get()) + u"\r\n");
    // A byte order mark does not come back in the output, the extra blank in the declaration goes,
    // and no encoding is added where the text gave none.
    EXPECT_EQ(Xml(Load(u"\uFEFF<?xml version=\"1.0\"  ?><a/>").Get()), u"<?xml version=\"1.0\"?>\r\n<a/>\r\n");
    // A target that merely begins with "xml" is an ordinary processing instruction: it must be
    // kept and not be taken for the declaration.
    EXPECT_EQ(Xml(Load(u"<?xml-stylesheet href=\"x\"?><a/>").Get()), u"<?xml-stylesheet href=\"x\"?>\r\n<a/>\r\n");
}

// The serialisation looks for sections that would lose a CR only in trees that may hold one; a
// section may get such a CR after it was made.
// A large serialisation is written in pieces; characters of every UTF-8 length that stand across
// the end of a piece come out whole, after pieces of ASCII only as well.
TEST_F(DomTreeTest, LargeTextsComeOutWholeAcrossThePiecesOfTheSerialisation) {
    std::u16string mixed;
    // A turn adds 10 bytes of UTF-8 when i is a multiple of 7 and 6 otherwise, so the characters
    // fall differently against the ends of the pieces.
    for (int i = 0; i < 300000; ++i) mixed += i % 7 == 0 ? u"a\u00E4\u20AC\U0001F600" : u"b\u00E4\u20AC";
    // The second text starts with 2.5 million ASCII characters and has the longer ones only near
    // its end. Cutting `mixed` at 1000 units splits no surrogate pair: seven turns give 5 + 6 * 3
    // = 23 units, 43 such rounds give 989, and the 11 left are turns of 5, 3 and 3.
    for (const std::u16string& text : {mixed, std::u16string(2500000, u'x') + mixed.substr(0, 1000) + u"y"}) {
        Ref<IXMLDOMDocument> document = NewDocument();
        Ref<IXMLDOMElement> root = NewElement(document.Get(), u"r");
        ASSERT_EQ(root->put_text(Bstr(text)), S_OK);
        Append(document.Get(), root.Get());
        // Compared with == inside EXPECT_TRUE, since EXPECT_EQ would print both texts, of up to
        // millions of characters, on a failure.
        EXPECT_TRUE(Xml(document.Get()) == u"<r>" + text + u"</r>\r\n");
    }
}

// The section has no CR when it is made, appended and first written. Whatever notes that a tree
// may hold a CR must therefore be brought up to date by put_text too; otherwise the CR would be
// written literally and read back as LF.
TEST_F(DomTreeTest, SectionsThatGetACarriageReturnLaterAreSplitToo) {
    Ref<IXMLDOMDocument> document = NewDocument();
    Ref<IXMLDOMElement> root = NewElement(document.Get(), u"r");
    Ref<IXMLDOMCDATASection> section;
    ASSERT_EQ(document->createCDATASection(Bstr(u"plain"), section.Out()), S_OK);
    Append(root.Get(), section.Get());
    Append(document.Get(), root.Get());
    // Writes the tree once before the change, so a result remembered from this pass would show up
    // in the second comparison.
    EXPECT_EQ(Xml(root.Get()), u"<r><![CDATA[plain]]></r>");
    // Goes through the handle kept from the creation, which must still refer to the node in the
    // tree.
    EXPECT_EQ(section->put_text(Bstr(u"L4\rX")), S_OK);
    EXPECT_EQ(Xml(root.Get()), u"<r><![CDATA[L4]]>&#13;<![CDATA[X]]></r>");
}

TEST_F(DomTreeTest, CarriageReturnsReadBackFromTheSerialisation) {
    // The parser turns literal line ends into LF; a CR reads back only from a character reference.
    // Text and attribute values read back exactly; a CDATA section keeps its CR LF pairs as they
    // are, which read back as LF, and writes every other CR as a reference between sections.
    const struct {
        const char* name;
        std::u16string text;
        std::u16string section;      // the section's xml
        std::u16string sectionText;  // its text read back
    } kCases[] = {
        {"a CR alone", u"L4\rX", u"<![CDATA[L4]]>&#13;<![CDATA[X]]>", u"L4\rX"},
        {"a CR LF pair", u"a\r\nb", u"<![CDATA[a\r\nb]]>", u"a\nb"},
        {"a CR in front of a pair", u"a\r\r\nb", u"<![CDATA[a]]>&#13;&#13;<![CDATA[\nb]]>", u"a\r\r\nb"},
        {"CRs at both ends", u"\r\na\r", u"&#13;<![CDATA[\na]]>&#13;", u"\r\na\r"},
        {"CRs between the parts of a \"]]>\"", u"]]\r>]]>\r", u"<![CDATA[]]]]>&#13;<![CDATA[>]]]]><![CDATA[>]]>&#13;",
         u"]]\r>]]>\r"},
    };
    // A pair's CR becomes a reference too where it would open a section. In "a CR in front of a
    // pair" the first CR has closed the section, so the second is written as a reference and only
    // the LF goes into the next section; this text therefore reads back exactly, while the plain
    // pair in the middle of a section reads back as LF.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Ref<IXMLDOMDocument> document = NewDocument();
        Ref<IXMLDOMElement> root = NewElement(document.Get(), u"r");
        VARIANT value{};
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocStringLen(c.text.data(), static_cast<UINT>(c.text.size()));
        // The same text goes into an attribute, an element's text and a section, so the three ways
        // of writing it can be compared in one document.
        EXPECT_EQ(root->setAttribute(Bstr(u"a"), value), S_OK);
        VariantClear(&value);
        Ref<IXMLDOMElement> text = NewElement(document.Get(), u"t");
        EXPECT_EQ(text->put_text(Bstr(c.text)), S_OK);
        Append(root.Get(), text.Get());
        Ref<IXMLDOMElement> lines = NewElement(document.Get(), u"c");
        Ref<IXMLDOMCDATASection> section;
        EXPECT_EQ(document->createCDATASection(Bstr(c.text), section.Out()), S_OK);
        // Without a section the steps below would use a null pointer; the other cases still run.
        if (!section) continue;
        Append(lines.Get(), section.Get());
        Append(root.Get(), lines.Get());
        Append(document.Get(), root.Get());
        EXPECT_EQ(Xml(section.Get()), c.section) << Narrow(Xml(section.Get()));
        EXPECT_EQ(Xml(lines.Get()), u"<c>" + c.section + u"</c>");
        EXPECT_EQ(Text(section.Get()), c.text) << "the tree keeps the text as it was set";

        // Read back, and written and read once more, as a validating reader does.
        Ref<IXMLDOMDocument> reloaded = Load(Xml(document.Get()));
        // The second round shows that the result is stable: what a first reading gives is written
        // and read again without further change.
        Ref<IXMLDOMDocument> again = Load(Xml(reloaded.Get()));
        for (IXMLDOMDocument* read : {reloaded.Get(), again.Get()}) {
            Ref<IXMLDOMElement> readRoot = Root(read);
            // An attribute has to be written with references for its line ends, as a parser turns
            // literal ones in a value into blanks.
            EXPECT_EQ(Text(Select(readRoot.Get(), u"@a").Get()), c.text);
            EXPECT_EQ(Text(Select(readRoot.Get(), u"t").Get()), c.text);
            EXPECT_EQ(Text(Select(readRoot.Get(), u"c").Get()), c.sectionText);
        }
    }
}

// Covers paths of child names, an attribute as the last step, lists, and the difference between a
// path that finds nothing and one that cannot be read.
TEST_F(DomTreeTest, SelectsChildPaths) {
    Ref<IXMLDOMDocument> document = Load(
        u"<OBJECT><CreationDate><DATE YEAR=\"2027\"/></CreationDate><R><N>1</N></R><R><N>2</N></R>"
        u"<Other><R><N>3</N></R></Other></OBJECT>");
    Ref<IXMLDOMElement> root = Root(document.Get());
    Ref<IXMLDOMNode> date = Select(root.Get(), u"CreationDate/DATE");
    ASSERT_TRUE(date);
    EXPECT_EQ(Xml(date.Get()), u"<DATE YEAR=\"2027\"/>");
    // A selection returns the general node interface; an element found this way must also give its
    // element interface.
    EXPECT_TRUE(date.As<IXMLDOMElement>());
    Ref<IXMLDOMNode> year = Select(root.Get(), u"CreationDate/DATE/@YEAR");
    ASSERT_TRUE(year);
    // The attribute node is live: setting its text changes the element that carries it, and the
    // ampersand and the quotes are escaped when either of the two is written.
    EXPECT_EQ(year->put_text(Bstr(u"2028 & \"more\"")), S_OK);
    EXPECT_EQ(Xml(date.Get()), u"<DATE YEAR=\"2028 &amp; &quot;more&quot;\"/>");
    EXPECT_EQ(Xml(year.Get()), u"YEAR=\"2028 &amp; &quot;more&quot;\"");
    // Puts the old value back; from here on the test no longer depends on the change.
    ASSERT_EQ(year->put_text(Bstr(u"2027")), S_OK);
    Ref<IXMLDOMDocument> owner;
    ASSERT_EQ(date->get_ownerDocument(owner.Out()), S_OK);
    // Compares what the two documents contain. The test does not ask for the same interface
    // pointer.
    EXPECT_EQ(Xml(owner.Get()), Xml(document.Get()));

    Ref<IXMLDOMNodeList> records;
    ASSERT_EQ(root->selectNodes(Bstr(u"R"), records.Out()), S_OK);
    LONG length = 0;
    EXPECT_EQ(records->get_length(&length), S_OK);
    ASSERT_EQ(length, 2);  // only the element's own children
    for (LONG i = 0; i < length; ++i) {
        SCOPED_TRACE(i);
        Ref<IXMLDOMNode> record;
        EXPECT_EQ(records->get_item(i, record.Out()), S_OK);
        if (!record) continue;
        // The i-th record in the list holds the number i + 1, so this also checks that the list is
        // in document order.
        EXPECT_EQ(Text(Select(record.Get(), u"N").Get()), std::u16string(1, u'1' + i));
    }
    Ref<IXMLDOMNode> beyond;
    // The list has the indexes 0 and 1. The first one past the end gives S_FALSE, like a search
    // without a result.
    EXPECT_EQ(records->get_item(2, beyond.Out()), S_FALSE);

    Ref<IXMLDOMNode> none;
    EXPECT_EQ(root->selectSingleNode(Bstr(u"Missing/DATE"), none.Out()), S_FALSE);
    EXPECT_FALSE(none);
    // A query with a syntax error is the caller's mistake and gives E_INVALIDARG, so it can be
    // told apart from the S_FALSE of a path without a match.
    EXPECT_EQ(root->selectSingleNode(Bstr(u"R[("), none.Out()), E_INVALIDARG);
}

// Plain name paths select what XPath's child steps select (here spelt out with "child::", which
// the XPath evaluation answers): in document order, elements without a namespace only, the first
// of them for selectSingleNode.
TEST_F(DomTreeTest, NamePathsSelectWhatXPathSelects) {
    // Only the first two a elements have no namespace. The third has a prefix and the fourth a
    // default namespace, so a search that compared local names alone would also return "ns" and
    // "default".
    Ref<IXMLDOMDocument> document = Load(
        u"<r xmlns:p=\"urn:p\"><a><b>1</b><b>2</b></a><a><c/><b>3</b></a><p:a><b>ns</b></p:a>"
        u"<a xmlns=\"urn:d\"><b>default</b></a><x.y-1>4</x.y-1><B>5</B></r>");
    Ref<IXMLDOMElement> root = Root(document.Get());
    // Joins the texts of all nodes found, each followed by a semicolon, so one string shows their
    // number, order and content. No match gives an empty string.
    const auto texts = [](IXMLDOMNode* from, std::u16string_view query) {
        Ref<IXMLDOMNodeList> list;
        EXPECT_EQ(from->selectNodes(Bstr(query), list.Out()), S_OK);
        std::u16string all;
        LONG length = 0;
        list->get_length(&length);
        for (LONG i = 0; i < length; ++i) {
            Ref<IXMLDOMNode> node;
            list->get_item(i, node.Out());
            all += Text(node.Get()) + u";";
        }
        return all;
    };
    // The names include one with a dot and a hyphen, which must be read as one name and not as a
    // subtraction, and the pair b and B, which differ only in case. The paths b and a/c/b find
    // nothing and must do so in both spellings.
    const std::pair<std::u16string, std::u16string> kQueries[] = {
        {u"a/b", u"child::a/child::b"},
        {u"a", u"child::a"},
        {u"b", u"child::b"},
        {u"x.y-1", u"child::x.y-1"},
        {u"B", u"child::B"},
        {u"a/c/b", u"child::a/child::c/child::b"},
        {u"r/a/b", u"child::r/child::a/child::b"},
    };
    for (const auto& [query, spelt] : kQueries) {
        SCOPED_TRACE(Narrow(query));
        // A path that begins with the root's own name has to start at the document. The cast gives
        // both branches of the conditional one type.
        IXMLDOMNode* from = query.starts_with(u"r/") ? static_cast<IXMLDOMNode*>(document.Get()) : root.Get();
        const std::u16string expected = texts(from, spelt);
        EXPECT_EQ(texts(from, query), expected);
        Ref<IXMLDOMNode> first = Select(from, query);
        // For "1;2;3;" the first semicolon is at index 1, so the expected part is "1;". With no
        // match, find returns npos, nothing is added to it so that it does not wrap to 0, and the
        // substring of the empty text is empty.
        EXPECT_EQ(first ? Text(first.Get()) + u";" : u"",
                  expected.substr(0, expected.find(u';') + (expected.empty() ? 0 : 1)));
    }
    // Pins the result to a literal, since the comparisons above would also pass if both spellings
    // were wrong in the same way.
    EXPECT_EQ(texts(root.Get(), u"a/b"), u"1;2;3;");
    Ref<IXMLDOMNode> text = Select(Select(root.Get(), u"a/b").Get(), u"text()");
    ASSERT_TRUE(text);
    EXPECT_EQ(texts(text.Get(), u"b"), u"");  // a text has no children to select
    // Made of name characters and slashes but not a valid path, so it must be refused and not be
    // read as the path "a".
    EXPECT_EQ(root->selectSingleNode(Bstr(u"a//"), Ref<IXMLDOMNode>().Out()), E_INVALIDARG);
}

// Each refused call must leave both nodes and their trees as they were, which the serialisation
// after the loop confirms for the document.
TEST_F(DomTreeTest, RefusesChildrenTheTreeCannotHold) {
    Ref<IXMLDOMDocument> document = NewDocument();
    Ref<IXMLDOMElement> outer = NewElement(document.Get(), u"outer");
    Ref<IXMLDOMElement> inner = NewElement(document.Get(), u"inner");
    Append(outer.Get(), inner.Get());
    Append(document.Get(), outer.Get());
    Ref<IXMLDOMDocument> other = NewDocument();
    Ref<IXMLDOMElement> foreign = NewElement(other.Get(), u"foreign");
    Ref<IXMLDOMCDATASection> cdata;
    ASSERT_EQ(document->createCDATASection(Bstr(u"x"), cdata.Out()), S_OK);
    Ref<IXMLDOMElement> second = NewElement(document.Get(), u"second");
    // Holds borrowed pointers; the Refs declared above keep the nodes alive while the table is in
    // use.
    struct Case {
        const char* name;
        IXMLDOMNode* parent;
        IXMLDOMNode* child;
    };
    // The first two rows would make a node its own descendant, and walking such a tree would not
    // end. A document takes one root element and no text beside it, and a CDATA section has no
    // children.
    const Case cases[] = {
        {"itself", inner.Get(), inner.Get()},
        {"its ancestor", inner.Get(), outer.Get()},
        {"a second document element", document.Get(), second.Get()},
        {"text at document level", document.Get(), cdata.Get()},
        {"a node of another document", outer.Get(), foreign.Get()},
        {"the document", outer.Get(), document.Get()},
        {"a child of a CDATA section", cdata.Get(), second.Get()},
        {"no node", outer.Get(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The out parameter may be null when the caller does not want the node back, so the
        // E_INVALIDARG has to come from the child or the parent; a later test appends with a null
        // there and gets S_OK.
        EXPECT_EQ(c.parent->appendChild(c.child, nullptr), E_INVALIDARG);
    }
    EXPECT_EQ(Xml(document.Get()), u"<outer><inner/></outer>\r\n");
    Ref<IXMLDOMElement> bad;
    EXPECT_EQ(document->createElement(Bstr(u"a b"), bad.Out()), E_INVALIDARG);
    // The length 3 keeps the NUL in the string. XML has no way to write a NUL, not even as a
    // reference, so it must be refused here and not when the tree is written.
    EXPECT_EQ(inner->put_text(Bstr(std::u16string(u"a\0b", 3))), E_INVALIDARG);
}

// Client handles must stay usable through three changes: the node is removed from its tree, a
// neighbour is added beside it, and its document loads another text.
TEST_F(DomTreeTest, HandlesOutliveChangesOfTheirTree) {
    Ref<IXMLDOMDocument> document = Load(u"<r><a><b>old</b></a></r>");
    Ref<IXMLDOMNode> a = Select(Root(document.Get()).Get(), u"a");
    Ref<IXMLDOMNode> b = Select(a.Get(), u"b");
    ASSERT_TRUE(b);
    // put_text replaces all children of a, so the node that b refers to is unlinked while a client
    // still holds it; freeing it with the old content would leave b dangling.
    EXPECT_EQ(a->put_text(Bstr(u"new")), S_OK);  // b leaves the tree but stays readable
    EXPECT_EQ(Xml(a.Get()), u"<a>new</a>");
    EXPECT_EQ(Text(b.Get()), u"old");
    Ref<IXMLDOMNode> text = Select(a.Get(), u"text()");
    ASSERT_TRUE(text);
    Ref<IXMLDOMCDATASection> more;
    ASSERT_EQ(document->createCDATASection(Bstr(u"more"), more.Out()), S_OK);
    EXPECT_EQ(a->appendChild(more.Get(), nullptr), S_OK);  // adjacent text stays two nodes
    // If the new text were merged into its neighbour, this handle would read "newmore" or refer to
    // a node that is gone.
    EXPECT_EQ(Text(text.Get()), u"new");
    EXPECT_EQ(Text(a.Get()), u"newmore");

    Load(u"<x/>");  // another document; then this one loads another text
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // Loading replaces the document's whole tree. The node behind b was made by the first load and
    // must outlive it, while the document itself shows only the new content.
    EXPECT_EQ(document->loadXML(Bstr(u"<other/>"), &loaded), S_OK);
    EXPECT_EQ(Xml(b.Get()), u"<b>old</b>");
    EXPECT_EQ(Xml(document.Get()), u"<other/>\r\n");
}

}  // namespace
}  // namespace domtest
