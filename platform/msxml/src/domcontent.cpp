#include "domcontent.h"

#include <new>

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
std::string SerializeOne(xmlNode* node) {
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
}  // namespace

std::string NodeXml(xmlNode* node) {
    if (node->type != XML_DOCUMENT_NODE) return SerializeOne(node);
    std::string text;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        text += SerializeOne(child);
        text += "\r\n";
    }
    return text;
}

}  // namespace vqdom
