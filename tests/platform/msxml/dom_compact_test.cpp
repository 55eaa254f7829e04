// Built trees keep finished subtrees that no handle holds as their text and expand them again
// when something looks below them. Nothing of that may show: each case builds the same document
// twice, once while a node list of the tree lives (which keeps every subtree as nodes), and
// compares what a client reads from both. libxml2's count of live blocks tells whether the
// subtrees were compacted.
#include <libxml/xmlmemory.h>

#include <atomic>
#include <functional>
#include <vector>

#include "dom_fixture.h"

namespace domtest {
namespace {

// Counts the blocks that libxml2 holds, through its allocator hooks, while it lives.
class LibxmlBlocks {
public:
    LibxmlBlocks() {
        xmlMemGet(&free_, &malloc_, &realloc_, &strdup_);
        xmlMemSetup(Free, Malloc, Realloc, Strdup);
    }
    ~LibxmlBlocks() { xmlMemSetup(free_, malloc_, realloc_, strdup_); }
    LibxmlBlocks(const LibxmlBlocks&) = delete;
    LibxmlBlocks& operator=(const LibxmlBlocks&) = delete;
    static long Live() { return live_.load(); }

private:
    static void Free(void* block) {
        if (block != nullptr) --live_;
        free_(block);
    }
    static void* Malloc(size_t size) {
        void* block = malloc_(size);
        if (block != nullptr) ++live_;
        return block;
    }
    static void* Realloc(void* block, size_t size) {
        void* moved = realloc_(block, size);
        if (block == nullptr && moved != nullptr) ++live_;
        return moved;
    }
    static char* Strdup(const char* text) {
        char* copy = strdup_(text);
        if (copy != nullptr) ++live_;
        return copy;
    }

    static inline std::atomic<long> live_{0};
    static inline xmlFreeFunc free_ = nullptr;
    static inline xmlMallocFunc malloc_ = nullptr;
    static inline xmlReallocFunc realloc_ = nullptr;
    static inline xmlStrdupFunc strdup_ = nullptr;
};

class DomCompactTest : public DomTest {
protected:
    // Appends the children of one record.
    using Recipe = std::function<void(IXMLDOMDocument*, IXMLDOMElement*)>;

    struct Built {
        Ref<IXMLDOMDocument> document;
        Ref<IXMLDOMElement> root;
        long blocks = 0;  // the libxml2 blocks that the build of the records left
    };
    // Compacted records take a few blocks each, records of nodes dozens.
    static bool Compacted(const Built& built, const Built& nodes) { return built.blocks * 10 < nodes.blocks; }
    static bool KeptAsNodes(const Built& built, const Built& nodes) { return built.blocks * 2 > nodes.blocks; }

    static Ref<IXMLDOMElement> NewElement(IXMLDOMDocument* document, std::u16string_view name) {
        Ref<IXMLDOMElement> element;
        EXPECT_EQ(document->createElement(Bstr(name), element.Out()), S_OK);
        return element;
    }
    static void Append(IXMLDOMNode* parent, IXMLDOMNode* child) {
        EXPECT_EQ(parent->appendChild(child, nullptr), S_OK);
    }
    static void SetAttribute(IXMLDOMElement* element, std::u16string_view name, std::u16string_view text) {
        VARIANT value{};
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        EXPECT_EQ(element->setAttribute(Bstr(name), value), S_OK);
        VariantClear(&value);
    }
    // Appends an element `name` with the text, or with one CDATA section of it.
    static void AddText(IXMLDOMDocument* document, IXMLDOMNode* parent, std::u16string_view name,
                        std::u16string_view text, bool section = false) {
        Ref<IXMLDOMElement> element = NewElement(document, name);
        if (section) {
            AddSection(document, element.Get(), text);
        } else {
            EXPECT_EQ(element->put_text(Bstr(text)), S_OK);
        }
        Append(parent, element.Get());
    }
    static void AddSection(IXMLDOMDocument* document, IXMLDOMNode* parent, std::u16string_view text) {
        Ref<IXMLDOMCDATASection> section;
        EXPECT_EQ(document->createCDATASection(Bstr(text), section.Out()), S_OK);
        Append(parent, section.Get());
    }

    // A record of every plain kind of content: escapes in texts and attribute values, a section
    // with CR LF pairs, a "]]>" and a "<![CDATA[", mixed and empty content, a subtree of its own that is
    // compacted before the record is, and elements linked out of the order they were made in.
    static void PlainRecord(IXMLDOMDocument* document, IXMLDOMElement* record) {
        SetAttribute(record, u"V", u"x\"<&>\t\n\r\u00e4\U0001D11E");
        SetAttribute(record, u"CURRENCY", u"");
        AddText(document, record, u"A", u"a&b<c>\"' ]]>");
        AddText(document, record, u"B", u"l1\r\nl2]]>end<![CDATA[x\r\n", true);
        Append(record, NewElement(document, u"C").Get());
        AddText(document, record, u"D", u"\u00e4\u20ac\U0001D11E \t\nx\r");
        AddText(document, record, u"F", u" ");
        Ref<IXMLDOMElement> mixed = NewElement(document, u"G");
        EXPECT_EQ(mixed->put_text(Bstr(u"t")), S_OK);
        AddSection(document, mixed.Get(), u"c");
        AddText(document, mixed.Get(), u"H", u"h");
        Append(record, mixed.Get());
        Ref<IXMLDOMElement> sub = NewElement(document, u"Sub");
        for (const char16_t* name : {u"S1", u"S2", u"S3", u"S4"}) AddText(document, sub.Get(), name, name);
        Append(record, sub.Get());
        sub = Ref<IXMLDOMElement>();
        // Linked while a node made after it still floats.
        Ref<IXMLDOMElement> early = NewElement(document, u"Early");
        Ref<IXMLDOMElement> late = NewElement(document, u"Late");
        Append(record, early.Get());
        Append(record, late.Get());
        AddText(document, record, u"Last", u"z");
    }

    // A document of `records` records under OBJECT, which is linked to the document last, as GetXML
    // of the module builds it; `blocked` keeps a node list of the tree alive meanwhile.
    static Built Build(const Recipe& recipe, int records, bool blocked) {
        Built built;
        built.document = NewDocument();
        built.root = NewElement(built.document.Get(), u"OBJECT");
        Ref<IXMLDOMNodeList> list;
        if (blocked) {
            EXPECT_EQ(built.root->selectNodes(Bstr(u"*"), list.Out()), S_OK);
        }
        const long before = LibxmlBlocks::Live();
        for (int i = 0; i < records; ++i) {
            Ref<IXMLDOMElement> record = NewElement(built.document.Get(), u"R");
            SetAttribute(record.Get(), u"N", std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
            recipe(built.document.Get(), record.Get());
            Append(built.root.Get(), record.Get());
        }
        Append(built.document.Get(), built.root.Get());
        built.blocks = LibxmlBlocks::Live() - before;
        return built;
    }

    // What `read` gives for each node that the query selects, in turn.
    template <class Read>
    static std::u16string EachSelected(IXMLDOMNode* from, std::u16string_view query, Read read) {
        Ref<IXMLDOMNodeList> list;
        EXPECT_EQ(from->selectNodes(Bstr(query), list.Out()), S_OK);
        if (!list) return u"(none)";
        LONG length = 0;
        list->get_length(&length);
        std::u16string all;
        for (LONG i = 0; i < length; ++i) {
            Ref<IXMLDOMNode> node;
            list->get_item(i, node.Out());
            all += read(node.Get());
        }
        return all;
    }
    static std::u16string Selected(IXMLDOMNode* from, std::u16string_view query,
                                   std::u16string (*read)(IXMLDOMNode*) = &Text) {
        return EachSelected(from, query, [read](IXMLDOMNode* node) { return read(node) + u"\x1F"; });
    }

    // A way to read a tree, and the ways that meet compacted content first on each way down: the
    // text of an ancestor, a path of child names (one level or more; `deep` leads from the
    // document into a record), any XPath, or the serialisation, which writes it as it is.
    struct Reader {
        const char* name;
        std::function<std::u16string(const Built&)> read;
    };
    static std::vector<Reader> ReadersDown(std::u16string deep) {
        return {
            {"the xml of the root", [](const Built& b) { return Xml(b.root.Get()); }},
            {"the text of the root", [](const Built& b) { return Text(b.root.Get()); }},
            {"a child path",
             [](const Built& b) { return Selected(b.root.Get(), u"R/B") + Selected(b.root.Get(), u"R"); }},
            {"a child path from the document",
             [deep](const Built& b) { return Xml(Select(b.document.Get(), deep).Get()); }},
            {"a single record", [](const Built& b) { return Xml(Select(b.root.Get(), u"R").Get()); }},
            {"an XPath", [](const Built& b) { return Selected(b.root.Get(), u"R[2]//text()", &Xml); }},
            {"an attribute", [](const Built& b) { return Text(Select(b.root.Get(), u"R[3]/@V").Get()); }},
        };
    }

    // Everything of the tree that a client can read: the serialisation, and each text, attribute
    // and element with its text.
    static std::u16string Everything(const Built& built) {
        return Xml(built.document.Get()) + u"\x1E" + Selected(built.document.Get(), u"//text()") + u"\x1E" +
               Selected(built.document.Get(), u"//@*") + u"\x1E" + Selected(built.document.Get(), u"//*") + u"\x1E" +
               Selected(built.document.Get(), u"//node()", &Xml);
    }

    LibxmlBlocks blocks_;
};

// The first reader after the build meets compacted subtrees on each of its ways down.
TEST_F(DomCompactTest, ReadersSeeTheSubtreesAsTheyWereBuilt) {
    std::vector<Reader> readers = ReadersDown(u"OBJECT/R/Sub/S3");
    readers.push_back({"the xml of the document", [](const Built& b) { return Xml(b.document.Get()); }});
    readers.push_back({"the text of the document", [](const Built& b) { return Text(b.document.Get()); }});
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        const Built nodes = Build(PlainRecord, 20, true);
        const Built compacted = Build(PlainRecord, 20, false);
        EXPECT_TRUE(Compacted(compacted, nodes)) << compacted.blocks << " blocks, " << nodes.blocks << " as nodes";
        const std::u16string expected = reader.read(nodes);
        EXPECT_EQ(reader.read(compacted), expected) << Narrow(expected);
        EXPECT_EQ(Everything(compacted), Everything(nodes));
    }
    const Built one = Build(PlainRecord, 1, false);
    EXPECT_EQ(Xml(one.root.Get()),
              u"<OBJECT><R N=\"0\" V=\"x&quot;&lt;&amp;&gt;&#9;&#10;&#13;&#xE4;&#x1D11E;\" CURRENCY=\"\">"
              u"<A>a&amp;b&lt;c&gt;\"' ]]&gt;</A><B><![CDATA[l1\r\nl2]]]]><![CDATA[>end<![CDATA[x\r\n]]></B><C/>"
              u"<D>\u00e4\u20ac\U0001D11E \t\nx&#13;</D><F> </F><G>t<![CDATA[c]]><H>h</H></G>"
              u"<Sub><S1>S1</S1><S2>S2</S2><S3>S3</S3><S4>S4</S4></Sub><Early/><Late/><Last>z</Last></R></OBJECT>");
}

// Changes of an ancestor after the build, and building on: as on a tree of nodes.
TEST_F(DomCompactTest, AncestorsChangeAsBefore) {
    const struct {
        const char* name;
        std::function<void(const Built&)> change;
    } kChanges[] = {
        {"text put on the root", [](const Built& b) { EXPECT_EQ(b.root->put_text(Bstr(u"new")), S_OK); }},
        {"a record appended",
         [](const Built& b) {
             Ref<IXMLDOMElement> record = NewElement(b.document.Get(), u"R");
             PlainRecord(b.document.Get(), record.Get());
             Append(b.root.Get(), record.Get());
             Append(b.root.Get(), NewElement(b.document.Get(), u"After").Get());
         }},
        {"a record moved to the end", [](const Built& b) { Append(b.root.Get(), Select(b.root.Get(), u"R").Get()); }},
        {"a record's text put",
         [](const Built& b) { EXPECT_EQ(Select(b.root.Get(), u"R[2]")->put_text(Bstr(u"gone")), S_OK); }},
    };
    for (const auto& change : kChanges) {
        SCOPED_TRACE(change.name);
        const Built nodes = Build(PlainRecord, 5, true);
        const Built compacted = Build(PlainRecord, 5, false);
        change.change(nodes);
        change.change(compacted);
        EXPECT_EQ(Xml(compacted.document.Get()), Xml(nodes.document.Get()));
        EXPECT_EQ(Everything(compacted), Everything(nodes));
    }
}

// A record that a handle reaches into, by any node of it or an attribute map, stays as nodes, and
// the handles read what they read on a tree of nodes.
TEST_F(DomCompactTest, HeldSubtreesStayNodes) {
    const struct {
        const char* name;
        std::function<Ref<IDispatch>(IXMLDOMElement*)> hold;
    } kHeld[] = {
        {"the record",
         [](IXMLDOMElement* r) {
             Ref<IDispatch> record;
             EXPECT_EQ(r->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(record.Out())), S_OK);
             return record;
         }},
        {"an element", [](IXMLDOMElement* r) { return Select(r, u"B").As<IDispatch>(); }},
        {"a node of a subtree in it", [](IXMLDOMElement* r) { return Select(r, u"Sub/S2").As<IDispatch>(); }},
        {"a text", [](IXMLDOMElement* r) { return Select(r, u"G/text()").As<IDispatch>(); }},
        {"an attribute",
         [](IXMLDOMElement* r) {
             Ref<IXMLDOMNamedNodeMap> attributes;
             EXPECT_EQ(r->get_attributes(attributes.Out()), S_OK);
             Ref<IXMLDOMNode> value;
             EXPECT_EQ(attributes->getNamedItem(Bstr(u"V"), value.Out()), S_OK);
             return value.As<IDispatch>();
         }},
        {"an attribute map",
         [](IXMLDOMElement* r) {
             Ref<IXMLDOMNamedNodeMap> attributes;
             EXPECT_EQ(r->get_attributes(attributes.Out()), S_OK);
             return attributes.As<IDispatch>();
         }},
    };
    // What each handle reads once the build is over.
    auto read = [](const std::vector<Ref<IDispatch>>& handles) {
        std::u16string all;
        for (const Ref<IDispatch>& handle : handles) {
            if (Ref<IXMLDOMNode> node = handle.As<IXMLDOMNode>()) {
                all += Xml(node.Get()) + u"\x1F" + Text(node.Get()) + u"\x1E";
            } else if (Ref<IXMLDOMNamedNodeMap> attributes = handle.As<IXMLDOMNamedNodeMap>()) {
                Ref<IXMLDOMNode> value;
                EXPECT_EQ(attributes->getNamedItem(Bstr(u"N"), value.Out()), S_OK);
                if (value) all += Text(value.Get()) + u"\x1E";
            }
        }
        return all;
    };
    for (const auto& held : kHeld) {
        SCOPED_TRACE(held.name);
        std::vector<Ref<IDispatch>> handles[2];
        Built built[2];
        for (bool blocked : {true, false}) {
            auto holding = [&](IXMLDOMDocument* document, IXMLDOMElement* record) {
                PlainRecord(document, record);
                handles[blocked].push_back(held.hold(record));
                EXPECT_TRUE(handles[blocked].back());
            };
            built[blocked] = Build(holding, 10, blocked);
        }
        const Built& nodes = built[true];
        const Built& compacted = built[false];
        EXPECT_TRUE(KeptAsNodes(compacted, nodes)) << compacted.blocks << " blocks, " << nodes.blocks << " as nodes";
        EXPECT_EQ(read(handles[false]), read(handles[true]));
        // Subtrees compacted inside a record that stays as nodes expand for a path from above.
        EXPECT_EQ(Selected(compacted.root.Get(), u"R/Sub/S3", &Xml), Selected(nodes.root.Get(), u"R/Sub/S3", &Xml));
        EXPECT_EQ(Everything(compacted), Everything(nodes));
    }
}

// Content that would not read back from its serialisation as it stands keeps its record as nodes.
TEST_F(DomCompactTest, SubtreesThatWouldNotReadBackStayNodes) {
    const struct {
        const char* name;
        Recipe add;
        int records = 10;
    } kCases[] = {
        {"a CDATA section with a lone CR",
         [](IXMLDOMDocument* d, IXMLDOMElement* r) { AddText(d, r, u"X", u"a\rb", true); }},
        {"a CDATA section with a CR LF pair at its start",
         [](IXMLDOMDocument* d, IXMLDOMElement* r) { AddText(d, r, u"X", u"\r\nb", true); }},
        {"two adjacent CDATA sections",
         [](IXMLDOMDocument* d, IXMLDOMElement* r) {
             Ref<IXMLDOMElement> x = NewElement(d, u"X");
             AddSection(d, x.Get(), u"a");
             AddSection(d, x.Get(), u"b");
             Append(r, x.Get());
         }},
        {"two adjacent texts",
         [](IXMLDOMDocument* d, IXMLDOMElement* r) {
             Ref<IXMLDOMElement> x = NewElement(d, u"X");
             Ref<IXMLDOMElement> y = NewElement(d, u"Y");
             EXPECT_EQ(x->put_text(Bstr(u"a")), S_OK);
             EXPECT_EQ(y->put_text(Bstr(u"b")), S_OK);
             Append(x.Get(), Select(y.Get(), u"text()").Get());
             Append(r, x.Get());
         }},
        {"an empty text", [](IXMLDOMDocument* d, IXMLDOMElement* r) { AddText(d, r, u"X", u""); }},
        {"an empty CDATA section", [](IXMLDOMDocument* d, IXMLDOMElement* r) { AddText(d, r, u"X", u"", true); }},
        {"an element name with a prefix", [](IXMLDOMDocument* d, IXMLDOMElement* r) { AddText(d, r, u"p:X", u"a"); }},
        {"an attribute xmlns", [](IXMLDOMDocument*, IXMLDOMElement* r) { SetAttribute(r, u"xmlns", u"urn:x"); }},
        {"an attribute with a prefix", [](IXMLDOMDocument*, IXMLDOMElement* r) { SetAttribute(r, u"p:a", u"x"); }},
        {"an attribute in the xml namespace",
         [](IXMLDOMDocument*, IXMLDOMElement* r) { SetAttribute(r, u"xml:lang", u"de"); }},
        {"a control character in a text", [](IXMLDOMDocument* d, IXMLDOMElement* r) { AddText(d, r, u"X", u"a\x01"); }},
        {"a control character in a CDATA section",
         [](IXMLDOMDocument* d, IXMLDOMElement* r) { AddText(d, r, u"X", u"\x1F", true); }},
        {"a control character in an attribute",
         [](IXMLDOMDocument*, IXMLDOMElement* r) { SetAttribute(r, u"X", u"\x08"); }},
        {"U+FFFE in a text", [](IXMLDOMDocument* d, IXMLDOMElement* r) { AddText(d, r, u"X", u"a\uFFFE"); }},
        {"a processing instruction",
         [](IXMLDOMDocument* d, IXMLDOMElement* r) {
             Ref<IXMLDOMProcessingInstruction> pi;
             EXPECT_EQ(d->createProcessingInstruction(Bstr(u"p"), Bstr(u"d"), pi.Out()), S_OK);
             Append(r, pi.Get());
         }},
        {"nesting deeper than the parser reads",
         [](IXMLDOMDocument* d, IXMLDOMElement* r) {
             Ref<IXMLDOMElement> inner = NewElement(d, u"X");
             Append(r, inner.Get());
             for (int level = 0; level < 300; ++level) {
                 Ref<IXMLDOMElement> deeper = NewElement(d, u"X");
                 Append(inner.Get(), deeper.Get());
                 inner = std::move(deeper);
             }
         },
         2},
        {"a name longer than the parser reads",
         [](IXMLDOMDocument* d, IXMLDOMElement* r) { AddText(d, r, std::u16string(60000, u'n'), u"a"); }, 2},
        {"a text longer than the parser reads",
         [](IXMLDOMDocument* d, IXMLDOMElement* r) { AddText(d, r, u"X", std::u16string(10000001, u't')); }, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto recipe = [&](IXMLDOMDocument* document, IXMLDOMElement* record) {
            PlainRecord(document, record);
            c.add(document, record);
        };
        const Built nodes = Build(recipe, c.records, true);
        const Built kept = Build(recipe, c.records, false);
        EXPECT_TRUE(KeptAsNodes(kept, nodes)) << kept.blocks << " blocks, " << nodes.blocks << " as nodes";
        EXPECT_EQ(Everything(kept), Everything(nodes));
    }
}

}  // namespace
}  // namespace domtest

namespace domtest {
namespace {

// Parsed documents: the content of each element below the document element waits as its text from
// the moment the parser has closed it. A document that declares a general entity is read without
// that (its layout text is dropped by a walk over the whole tree after the parse), so each case
// loads the same records twice, once with an unused entity declared, and compares what a client
// reads from both.
class DomParsedCompactTest : public DomCompactTest {
protected:
    // `records` records, each on a line of its own, behind a DTD that gives defaults (an
    // attribute value and xml:space "preserve"); `last` stands in place of the last record.
    static std::u16string Document(int records, bool nodes, std::u16string_view last = {}) {
        std::u16string text =
            u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!DOCTYPE OBJECT [\n"
            u"<!ELEMENT OBJECT (Head?, R+)>\n<!ATTLIST OBJECT FORMAT CDATA #FIXED \"T\">\n"
            u"<!ELEMENT Head (#PCDATA)>\n<!ELEMENT R (A, B?, C?, D?, Sub?, E?, G?, F?)>\n"
            u"<!ATTLIST R N CDATA #REQUIRED V CDATA #IMPLIED>\n<!ELEMENT A (#PCDATA)>\n"
            u"<!ELEMENT B (#PCDATA)>\n<!ATTLIST B xml:space (default|preserve) \"preserve\">\n"
            u"<!ELEMENT C EMPTY>\n<!ATTLIST C M (1|2) \"1\">\n<!ELEMENT D (#PCDATA)>\n"
            u"<!ELEMENT Sub (S*)>\n<!ELEMENT S (#PCDATA)>\n<!ELEMENT E (#PCDATA)>\n"
            u"<!ELEMENT G (#PCDATA|S)*>\n<!ELEMENT F EMPTY>\n<!ATTLIST F Q CDATA #IMPLIED xml:lang CDATA #IMPLIED>\n";
        text += nodes ? u"<!ENTITY unused \"x\">]>\n" : u"]>\n";
        text += u"<OBJECT>\n<Head>h</Head>\n";
        for (int i = 0; i < records; ++i) {
            if (i + 1 == records && !last.empty()) {
                text += last;
            } else {
                text += u"<R N=\"" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                        u"\" V=\"x&quot;&lt;&amp;&#9;&#10;&#13;\u00e4\U0001D11E\"><A>a&amp;b&lt;c&gt;\"' ]]&gt;</A>"
                        u"<B>  <![CDATA[l1\nl2]]>  </B><C/><D>\u00e4\u20ac\U0001D11E \tx&#13;</D>"
                        u"<Sub>\n  <S>s1</S>\n  <S>s2</S>\n  <S>s3</S><S>s4</S><S>&#x1D11E;</S>\n</Sub><E> </E>"
                        u"<G>t&apos;\"<S>in</S>u<![CDATA[c]]]]><![CDATA[>d]]></G><F Q=\"\" xml:lang=\"de\"/></R>";
            }
            text += u"\n";
        }
        return text + u"</OBJECT>\n";
    }

    static Built LoadRecords(int records, bool nodes) {
        Built loaded;
        const long before = LibxmlBlocks::Live();
        loaded.document = Load(Document(records, nodes));
        loaded.blocks = LibxmlBlocks::Live() - before;
        loaded.root = Root(loaded.document.Get());
        return loaded;
    }

    // A record's content compacted leaves its element and attributes as nodes.
    static bool ContentCompacted(const Built& loaded, const Built& nodes) { return loaded.blocks * 2 < nodes.blocks; }

    // Everything that a client can read below the document type declaration, which differs.
    static std::u16string Everything(const Built& loaded) {
        return Xml(loaded.root.Get()) + u"\x1E" + Selected(loaded.document.Get(), u"//text()") + u"\x1E" +
               Selected(loaded.document.Get(), u"//@*") + u"\x1E" + Selected(loaded.document.Get(), u"//*") + u"\x1E" +
               Selected(loaded.document.Get(), u"//node()", &Xml);
    }

    // A node list of the selection, and a text put on one of its nodes.
    static Ref<IDispatch> ListOf(IXMLDOMNode* from, std::u16string_view query) {
        Ref<IXMLDOMNodeList> list;
        EXPECT_EQ(from->selectNodes(Bstr(query), list.Out()), S_OK);
        return list.As<IDispatch>();
    }
    static void PutItem(const Ref<IDispatch>& held, LONG index, std::u16string_view text) {
        Ref<IXMLDOMNode> node;
        EXPECT_EQ(held.As<IXMLDOMNodeList>()->get_item(index, node.Out()), S_OK);
        EXPECT_EQ(node->put_text(Bstr(text)), S_OK);
    }

    // How a text failed: code, reason, line, position and source text.
    static std::string Failure(const std::u16string& text) {
        Ref<IXMLDOMDocument> document = NewDocument();
        VARIANT_BOOL loaded = VARIANT_TRUE;
        EXPECT_EQ(document->loadXML(Bstr(text), &loaded), S_FALSE);
        Ref<IXMLDOMParseError> error;
        EXPECT_EQ(document->get_parseError(error.Out()), S_OK);
        LONG code = 0, line = 0, position = 0;
        BSTR source = nullptr;
        error->get_errorCode(&code);
        error->get_line(&line);
        error->get_linepos(&position);
        error->get_srcText(&source);
        return std::to_string(code) + " " + Reason(document.Get()) + " " + std::to_string(line) + ":" +
               std::to_string(position) + " " + Narrow(Take(source));
    }
};

// The first reader after the load meets compacted content on each of its ways down, as in a
// built tree.
TEST_F(DomParsedCompactTest, ReadersSeeTheContentAsItWasParsed) {
    std::vector<Reader> readers = ReadersDown(u"OBJECT/R/Sub/S");
    readers.push_back({"a path to defaults", [](const Built& b) {
                           return Selected(b.root.Get(), u"R/C", &Xml) + Selected(b.root.Get(), u"R/B", &Xml);
                       }});
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        const Built nodes = LoadRecords(20, true);
        const Built compacted = LoadRecords(20, false);
        EXPECT_TRUE(ContentCompacted(compacted, nodes))
            << compacted.blocks << " blocks, " << nodes.blocks << " as nodes";
        const std::u16string expected = reader.read(nodes);
        EXPECT_EQ(reader.read(compacted), expected) << Narrow(expected);
        EXPECT_EQ(Everything(compacted), Everything(nodes));
    }
}

// A reader that goes through the records one by one, as the module's PutXML does, leaves each
// record's content as text again when it goes on to the next, unless a handle or a node list
// still holds a node of it or the tree has changed since: those read and change as on nodes.
TEST_F(DomParsedCompactTest, ContentReadRecordByRecordGoesBackToText) {
    auto readAll = [](const Built& b) {
        return EachSelected(b.root.Get(), u"R", [](IXMLDOMNode* record) {
            std::u16string all;
            for (const char16_t* path : {u"A", u"B", u"C", u"D", u"Sub/S", u"E"}) {
                Ref<IXMLDOMNode> child = Select(record, path);
                all += child ? Xml(child.Get()) : u"(none)";
            }
            return all;
        });
    };
    const struct {
        const char* name;
        std::function<Ref<IDispatch>(const Built&)> before;              // what is held or done before the reading
        std::function<void(const Built&, const Ref<IDispatch>&)> after;  // what is done with it after
    } kCases[] = {
        {"nothing held", [](const Built&) { return Ref<IDispatch>(); }, [](const Built&, const Ref<IDispatch>&) {}},
        {"a node of the first record held",
         [](const Built& b) { return Select(b.root.Get(), u"R/Sub/S").As<IDispatch>(); },
         [](const Built&, const Ref<IDispatch>& held) {
             Ref<IXMLDOMNode> node = held.As<IXMLDOMNode>();
             EXPECT_EQ(node->put_text(Bstr(u"changed")), S_OK);
         }},
        {"a node list into a record", [](const Built& b) { return ListOf(Select(b.root.Get(), u"R").Get(), u"Sub/S"); },
         [](const Built&, const Ref<IDispatch>& held) { PutItem(held, 1, u"second"); }},
        {"a node list into every record", [](const Built& b) { return ListOf(b.root.Get(), u"R/D"); },
         [](const Built&, const Ref<IDispatch>& held) { PutItem(held, 27, u"late"); }},
        {"an attribute set in a record read before",
         [](const Built& b) {
             Ref<IXMLDOMElement> a = Select(b.root.Get(), u"R/A").As<IXMLDOMElement>();
             SetAttribute(a.Get(), u"K", u"k");
             return Ref<IDispatch>();
         },
         [](const Built&, const Ref<IDispatch>&) {}},
        {"a text put in a record read before",
         [](const Built& b) {
             EXPECT_EQ(Select(b.root.Get(), u"R/E")->put_text(Bstr(u"e")), S_OK);
             return Ref<IDispatch>();
         },
         [](const Built&, const Ref<IDispatch>&) {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Built nodes = LoadRecords(30, true);
        const Built compacted = LoadRecords(30, false);
        Ref<IDispatch> heldNodes = c.before(nodes);
        Ref<IDispatch> heldCompacted = c.before(compacted);
        const long start = LibxmlBlocks::Live();
        EXPECT_EQ(readAll(compacted), readAll(nodes));
        // All but the last record read and what is held went back to text.
        if (!heldCompacted && std::string_view(c.name) == "nothing held") {
            EXPECT_LT(LibxmlBlocks::Live() - start, nodes.blocks / 10);
        }
        c.after(nodes, heldNodes);
        c.after(compacted, heldCompacted);
        EXPECT_EQ(Everything(compacted), Everything(nodes));
    }
}

// The parser validates each element as it closes, before its content is compacted, and the
// parent against elements that stay: a document that breaks the DTD after records that were
// compacted fails as it fails read as nodes.
TEST_F(DomParsedCompactTest, ValidityErrorsAfterCompactedRecordsAsBefore) {
    const struct {
        const char* name;
        std::u16string last;
    } kCases[] = {
        {"a record without its first child", u"<R N=\"9\"><B>b</B><Sub><S>s</S></Sub><E>e</E><D>d</D></R>"},
        {"an undeclared element deep in a record", u"<R N=\"9\"><A>a</A><Sub><S>s</S><T>t</T></Sub></R>"},
        {"a value outside the attribute's list", u"<R N=\"9\"><A>a</A><C M=\"3\"/><Sub><S>s</S></Sub></R>"},
        {"a required attribute missing", u"<R><A>a</A><B>b</B><Sub><S>s</S><S>t</S></Sub></R>"},
        {"the document element's content out of order", u"<Head>late</Head>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string expected = Failure(Document(12, true, c.last));
        EXPECT_NE(expected.substr(0, 2), "0 ");
        EXPECT_EQ(Failure(Document(12, false, c.last)), expected);
    }
}

}  // namespace
}  // namespace domtest
