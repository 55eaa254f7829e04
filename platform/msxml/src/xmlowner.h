// Move-only owners of libxml2 objects.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <memory>

namespace vqdom {

// Stateless deleters let unique_ptr release each libxml2 object with the library's own free
// function, and unique_ptr skips the call for null. Freeing a document frees its whole tree, so a
// node still linked there must not have a second owner.
struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
// Frees the subtree too but does not unlink the node, which must be out of its tree first.
struct XmlNodeFree {
    void operator()(xmlNode* node) const { xmlFreeNode(node); }
};
struct XmlNodeListFree {
    void operator()(xmlNode* first) const { xmlFreeNodeList(first); }
};
struct XmlStringFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
// A document left in the context's myDoc is not freed with it.
struct XmlParserContextFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
struct XmlBufferFree {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};
struct XmlXPathContextFree {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct XmlXPathObjectFree {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

using XmlDocOwner = std::unique_ptr<xmlDoc, XmlDocFree>;
using XmlNodeOwner = std::unique_ptr<xmlNode, XmlNodeFree>;
using XmlNodeListOwner = std::unique_ptr<xmlNode, XmlNodeListFree>;  // a node and its next siblings
using XmlStringOwner = std::unique_ptr<xmlChar, XmlStringFree>;
using XmlParserContextOwner = std::unique_ptr<xmlParserCtxt, XmlParserContextFree>;
using XmlBufferOwner = std::unique_ptr<xmlBuffer, XmlBufferFree>;
using XmlXPathContextOwner = std::unique_ptr<xmlXPathContext, XmlXPathContextFree>;
using XmlXPathObjectOwner = std::unique_ptr<xmlXPathObject, XmlXPathObjectFree>;

// Borrows the string's buffer: the pointer is invalid once the string is changed or destroyed.
inline const xmlChar* XmlText(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }
inline const char* CharText(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

}  // namespace vqdom
