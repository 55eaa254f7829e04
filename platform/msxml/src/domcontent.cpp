#include "domcontent.h"

#include <new>
#include <string_view>
#include <vector>

namespace vqdom {

std::string NodeText(const xmlNode* node) {
    XmlStringOwner content(xmlNodeGetContent(node));
    return content ? std::string(CharText(content.get())) : std::string();
}

namespace {
struct SaveContextClose {
    void operator()(xmlSaveCtxt* context) const { xmlSaveClose(context); }
};

// One node in libxml2's serialisation, UTF-8 throughout so that no character becomes a
// character reference.
std::string Serialized(xmlNode* node) {
    XmlBufferOwner buffer(xmlBufferCreate());
    if (!buffer) throw std::bad_alloc();
    {
        std::unique_ptr<xmlSaveCtxt, SaveContextClose> save(
            xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML));
        if (!save) throw std::bad_alloc();
        if (xmlSaveTree(save.get(), node) < 0) throw std::bad_alloc();
    }
    std::string text(CharText(xmlBufferContent(buffer.get())), static_cast<size_t>(xmlBufferLength(buffer.get())));
    // An attribute serialises as ` name="value"`, with the blank that separates it in a tag.
    if (node->type == XML_ATTRIBUTE_NODE && !text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

// The parser turns every literal line end into LF, a CR LF pair as well as a CR alone; only a
// character reference reads back as CR. libxml2 writes each CR of a text or an attribute value
// as one, but a CDATA section holds no references. There the CR of a CR LF pair stays as it is:
// the LF it becomes ends the line as the pair did. Any other CR, alone or in front of a pair
// (with whose LF it would form a new pair), must be written outside the section; so must the CR
// of a pair that opens the section, since the text in front of it may end in a CR.
bool NeedsReference(std::string_view text, size_t at) {
    const bool endsLine = at > 0 && text[at - 1] != '\r' && at + 1 < text.size() && text[at + 1] == '\n';
    return text[at] == '\r' && !endsLine;
}

std::string_view SectionText(const xmlNode* section) {
    return section->content != nullptr ? std::string_view(CharText(section->content)) : std::string_view();
}

// The CDATA sections in `top` (the node itself or, for an element, any descendant) with a CR
// that the parser would not read back.
std::vector<xmlNode*> SectionsLosingCr(xmlNode* top) {
    std::vector<xmlNode*> found;
    xmlNode* node = top;
    while (node != nullptr) {
        if (node->type == XML_CDATA_SECTION_NODE) {
            const std::string_view text = SectionText(node);
            for (size_t at = 0; at < text.size(); ++at) {
                if (NeedsReference(text, at)) {
                    found.push_back(node);
                    break;
                }
            }
        }
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            node = node->children;
            continue;
        }
        while (node != top && node->next == nullptr) node = node->parent;
        node = node == top ? nullptr : node->next;
    }
    return found;
}

void InsertBefore(xmlNode* next, xmlNode* node) {
    if (node == nullptr) throw std::bad_alloc();
    xmlAddPrevSibling(next, node);  // merges adjacent text nodes, which keeps the text
}

// Replaces the section by sections and text nodes of the same text, each CR that the section
// cannot carry standing in a text node, which writes it as a reference.
void SplitSection(xmlNode* section) {
    const std::string text(SectionText(section));
    size_t start = 0;
    for (size_t at = 0; at <= text.size(); ++at) {
        const bool reference = at < text.size() && NeedsReference(text, at);
        if (!reference && at < text.size()) continue;
        if (at > start) {
            InsertBefore(section, xmlNewCDataBlock(section->doc, XmlText(text) + start, static_cast<int>(at - start)));
        }
        if (reference) InsertBefore(section, xmlNewDocTextLen(section->doc, XmlText(text) + at, 1));
        start = at + 1;
    }
    xmlUnlinkNode(section);
    xmlFreeNode(section);
}

// One node's serialisation; where a CDATA section would lose a CR, a copy of the node is
// written with that section split.
std::string SerializeOne(xmlNode* node, bool mayHoldCdata) {
    if (!mayHoldCdata || SectionsLosingCr(node).empty()) return Serialized(node);
    // The copy stands in a holder of its own, which also holds the pieces of a section that is
    // itself the node written.
    XmlNodeOwner holder(xmlNewDocNode(node->doc, nullptr, reinterpret_cast<const xmlChar*>("copy"), nullptr));
    if (!holder) throw std::bad_alloc();
    xmlNode* copy = xmlDocCopyNode(node, node->doc, 1);
    if (copy == nullptr) throw std::bad_alloc();
    xmlAddChild(holder.get(), copy);  // an element or a section: nothing to merge with
    for (xmlNode* section : SectionsLosingCr(copy)) SplitSection(section);
    std::string text;
    for (xmlNode* child = holder->children; child != nullptr; child = child->next) text += Serialized(child);
    return text;
}
}  // namespace

std::string NodeXml(xmlNode* node, bool mayHoldCdata) {
    if (node->type != XML_DOCUMENT_NODE) return SerializeOne(node, mayHoldCdata);
    std::string text;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        text += SerializeOne(child, mayHoldCdata);
        text += "\r\n";
    }
    return text;
}

}  // namespace vqdom
