// The DOM's own serialiser of plain subtrees against libxml2's (NodeXml): the same bytes for every
// tree it writes, and no bytes at all for a tree it leaves to libxml2.
#include <gtest/gtest.h>

#include <libxml/parserInternals.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "domcontent.h"
#include "plainwriter.h"

namespace vqdom {
namespace {

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

std::string LibxmlXml(xmlNode* node) {
    std::string joined;
    for (const std::string& piece : NodeXml(node, false)) joined += piece;
    return joined;
}

// Texts for values, texts and sections: every byte that either escaping treats apart, characters
// of each UTF-8 length, and the "]]>" that splits a section.
const char* const kPieces[] = {
    "",
    "plain",
    "&",
    "<",
    ">",
    "\"",
    "'",
    "\t",
    "\n",
    "\r",
    "\r\n",
    "a\r\nb\rc",
    "\x01\x1f\x7f",
    "\xC3\xA4",
    "\xC2\x80",
    "\xE2\x82\xAC",
    "\xEF\xBF\xBD",
    "\xF0\x9F\x98\x80",
    "\xF4\x8F\xBF\xBF",
    "]]>",
    "]]]>",
    "]]",
    "]",
    ">]]>]]>",
    "x]]>y",
    "&amp;&#13;",
    "<a b=\"c\"/>",
};

class Generator {
public:
    Generator(xmlDoc* document, unsigned seed) : document_(document), random_(seed) {}

    xmlNode* Element(int depth) {
        xmlNode* element = xmlNewDocNode(document_, nullptr, X(kNames[Pick(std::size(kNames))]), nullptr);
        const size_t attributes = Pick(4);
        for (size_t i = 0; i < attributes; ++i) {
            const std::string name = "a" + std::to_string(i);
            xmlNewProp(element, X(name.c_str()), X(Text().c_str()));
        }
        const size_t children = depth > 0 ? Pick(5) : 0;
        xmlNode* previous = nullptr;
        for (size_t i = 0; i < children; ++i) {
            xmlNode* child = nullptr;
            switch (Pick(6)) {
                case 0:
                case 1: child = Element(depth - 1); break;
                case 2: child = Section(); break;
                case 3: child = Compacted(depth); break;
                default: child = NewText(Text()); break;
            }
            // Linked by hand: xmlAddChild would merge adjacent texts.
            child->parent = element;
            child->prev = previous;
            if (previous != nullptr) {
                previous->next = child;
            } else {
                element->children = child;
            }
            element->last = child;
            previous = child;
        }
        return element;
    }

private:
    static constexpr const char* kNames[] = {"r", "Satz", "x-y.z", "_n1", "\xC3\xA4h"};

    size_t Pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }

    std::string Text() {
        std::string text;
        for (size_t i = Pick(4); i > 0; --i) text += kPieces[Pick(std::size(kPieces))];
        return text;
    }

    xmlNode* NewText(const std::string& text) {
        return xmlNewDocTextLen(document_, X(text.c_str()), static_cast<int>(text.size()));
    }

    xmlNode* Section() {
        const std::string text = Text();
        return xmlNewCDataBlock(document_, X(text.c_str()), static_cast<int>(text.size()));
    }

    // A subtree already written, standing as a text that goes out as it is.
    xmlNode* Compacted(int depth) {
        xmlNode* inner = Element(depth > 1 ? 1 : 0);
        xmlNode* text = NewText(LibxmlXml(inner));
        text->name = xmlStringTextNoenc;
        xmlFreeNode(inner);
        return text;
    }

    xmlDoc* document_;
    std::mt19937 random_;
};

// Whether the writer gives libxml2's bytes after what `out` held before.
void ExpectSameBytes(xmlNode* element) {
    std::string out = "before";
    ASSERT_TRUE(AppendPlainXml(element, out)) << LibxmlXml(element);
    EXPECT_EQ(out, "before" + LibxmlXml(element));
}

TEST(PlainWriterTest, WritesBuiltTreesAsLibxml2Does) {
    // A built document has no encoding, which writes non-ASCII in attribute values as character
    // references; with one, they go out as they are.
    for (const char* encoding : {static_cast<const char*>(nullptr), "UTF-8"}) {
        SCOPED_TRACE(encoding == nullptr ? "no encoding" : encoding);
        XmlDocOwner document(xmlNewDoc(X("1.0")));
        if (encoding != nullptr) document->encoding = xmlStrdup(X(encoding));
        for (unsigned seed = 0; seed < 1500; ++seed) {
            XmlNodeOwner element(Generator(document.get(), seed).Element(3));
            ExpectSameBytes(element.get());
            if (testing::Test::HasFailure()) return;
        }
    }
}

TEST(PlainWriterTest, WritesEdgesOfTextsAndSections) {
    XmlDocOwner document(xmlNewDoc(X("1.0")));
    for (const char* text : kPieces) {
        SCOPED_TRACE(text);
        XmlNodeOwner element(xmlNewDocNode(document.get(), nullptr, X("e"), nullptr));
        xmlNewProp(element.get(), X("v"), X(text));
        xmlAddChild(element.get(), xmlNewDocText(document.get(), X(text)));
        xmlAddChild(element.get(), xmlNewCDataBlock(document.get(), X(text), static_cast<int>(std::strlen(text))));
        xmlAddChild(element.get(), xmlNewDocNode(document.get(), nullptr, X("empty"), nullptr));
        ExpectSameBytes(element.get());
    }
    // Texts and values without content, and a section without one.
    XmlNodeOwner element(xmlNewDocNode(document.get(), nullptr, X("e"), nullptr));
    xmlNewProp(element.get(), X("v"), nullptr);
    xmlAddChild(element.get(), xmlNewDocTextLen(document.get(), nullptr, 0));
    xmlAddChild(element.get(), xmlNewCDataBlock(document.get(), nullptr, 0));
    ExpectSameBytes(element.get());
}

TEST(PlainWriterTest, WritesParsedContentAsLibxml2Does) {
    // A parsed document has the encoding it declares; the DTD adds xml:space to every element.
    const char* const text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE d [<!ATTLIST s xml:space (default|preserve) 'preserve'>]>\n"
        "<d><s a=\"&amp;&lt;&gt;&quot;'&#9;&#10;&#13;\xC3\xA4\xF0\x9F\x98\x80\"><t>x&#13;\r\ny &amp; &lt; &gt;</t>"
        "<![CDATA[a]]]]><![CDATA[>b\r\nc]]><e/><s xml:lang=\"de\"/>\xE2\x82\xAC</s></d>";
    XmlDocOwner document(xmlReadMemory(text, static_cast<int>(std::strlen(text)), nullptr, nullptr, XML_PARSE_DTDATTR));
    ASSERT_TRUE(document);
    ASSERT_NE(document->encoding, nullptr);
    xmlNode* element = xmlDocGetRootElement(document.get())->children;
    ASSERT_NE(element->properties, nullptr);
    ExpectSameBytes(element);
    SubtreeWriter writer;
    EXPECT_EQ(writer.WriteChildren(xmlDocGetRootElement(document.get())), LibxmlXml(element));
}

void IgnoreError(void*, const char*, ...) {}

// Trees with a node the writer leaves to libxml2: it writes nothing of them, and SubtreeWriter
// gives libxml2's bytes for them.
TEST(PlainWriterTest, LeavesOtherTreesToLibxml2) {
    XmlDocOwner document(xmlNewDoc(X("1.0")));
    xmlDoc* const doc = document.get();
    const std::vector<void (*)(xmlDoc*, xmlNode*)> makers = {
        [](xmlDoc* d, xmlNode* e) { xmlAddChild(e, xmlNewDocComment(d, X("note"))); },
        [](xmlDoc* d, xmlNode* e) { xmlAddChild(e, xmlNewDocPI(d, X("pi"), X("data"))); },
        [](xmlDoc* d, xmlNode* e) { xmlAddChild(e, xmlNewReference(d, X("&amp;"))); },
        [](xmlDoc*, xmlNode* e) { xmlSetNs(e, xmlNewNs(e, X("urn:x"), X("p"))); },
        [](xmlDoc*, xmlNode* e) { xmlNewNs(e, X("urn:x"), nullptr); },
        [](xmlDoc* d, xmlNode* e) {
            xmlNode* inner = xmlNewDocNode(d, nullptr, X("inner"), nullptr);
            xmlSetNs(inner, xmlNewNs(inner, X("urn:x"), X("p")));
            xmlAddChild(e, inner);
        },
        // Not UTF-8, or not of a character XML allows: libxml2 writes such bytes its own way.
        [](xmlDoc*, xmlNode* e) { xmlNewProp(e, X("v"), X("\xC3")); },
        [](xmlDoc*, xmlNode* e) { xmlNewProp(e, X("v"), X("\xC0\x80")); },
        [](xmlDoc*, xmlNode* e) { xmlNewProp(e, X("v"), X("\xED\xA0\x80")); },
        [](xmlDoc*, xmlNode* e) { xmlNewProp(e, X("v"), X("\xEF\xBF\xBF")); },
        [](xmlDoc*, xmlNode* e) { xmlNewProp(e, X("v"), X("\xF4\x90\x80\x80")); },
        [](xmlDoc*, xmlNode* e) { xmlNewProp(e, X("v"), X("a\x80z")); },
    };
    // libxml2 reports the bytes it cannot write as characters; these cases expect that.
    xmlSetGenericErrorFunc(nullptr, IgnoreError);
    for (size_t i = 0; i < makers.size(); ++i) {
        SCOPED_TRACE(i);
        XmlNodeOwner parent(xmlNewDocNode(doc, nullptr, X("p"), nullptr));
        xmlNode* plain = xmlNewChild(parent.get(), nullptr, X("plain"), X("x"));
        xmlNode* element = xmlNewChild(parent.get(), nullptr, X("e"), X("<text>"));
        makers[i](doc, element);
        std::string out = "kept";
        EXPECT_FALSE(AppendPlainXml(element, out));
        EXPECT_EQ(out, "kept");
        SubtreeWriter writer;
        EXPECT_EQ(writer.Write(element), LibxmlXml(element));
        EXPECT_EQ(writer.WriteChildren(parent.get()), LibxmlXml(plain) + LibxmlXml(element));
        EXPECT_EQ(writer.Write(plain), LibxmlXml(plain));
    }
    xmlSetGenericErrorFunc(nullptr, nullptr);
}

}  // namespace
}  // namespace vqdom
