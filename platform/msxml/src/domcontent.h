// Reading a node's content: its `text` and its serialised `xml` (see msxml.h for the rules).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xmlowner.h"

namespace vqdom {

// The node's text (UTF-8): all descendant text and CDATA of an element or document, the value
// of an attribute, the content of any other node; never trimmed.
std::string NodeText(const xmlNode* node);
// The same text where it stands in the tree as one piece (a text, CDATA, comment or processing
// instruction node, an element or attribute with at most one text or CDATA child); nothing
// otherwise. Valid while the node is unchanged.
std::optional<std::string_view> NodeTextInPlace(const xmlNode* node);

// A text in pieces, each ending at a character boundary: a large text grows without being moved
// and is converted piece by piece.
using TextPieces = std::vector<std::string>;

// The node's serialisation (UTF-8) without an XML declaration of its own; for a document, each
// top-level node followed by CR LF. A CDATA section's CR that the parser would turn into LF is
// written as a character reference between two sections; `mayLoseCr` false (a tree that holds
// no such section) spares the search for them. Throws std::bad_alloc when out of memory.
TextPieces NodeXml(xmlNode* node, bool mayLoseCr = true);

// The node after `node` in document order within `top` (the node itself and, for an element, its
// descendants); NULL after the last. Walks without recursion, into the children of elements only.
template <class Node>
Node* NextInSubtree(Node* node, const xmlNode* top) {
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) return node->children;
    while (node != top && node->next == nullptr) node = node->parent;
    return node == top ? nullptr : node->next;
}

// Links `child` as the last child of `parent`, moving it from where it stood. Unlike xmlAddChild,
// it merges no adjacent text nodes: xmlAddChild frees the one it merged, and a handle to it would
// dangle.
void LinkLast(xmlNode* parent, xmlNode* child);

// The CDATA sections in `top` (the node itself or, for an element, any descendant) in document
// order.
std::vector<xmlNode*> SectionsIn(xmlNode* top);

// Whether a CDATA section of this text (UTF-8) holds a CR that the parser would not read back
// from it: any CR but that of a CR LF pair inside the text.
bool LosesCr(std::string_view sectionText);

struct SaveContextClose {
    void operator()(xmlSaveCtxt* context) const;
};
using SaveContextOwner = std::unique_ptr<xmlSaveCtxt, SaveContextClose>;

// Writes single elements of one tree, one after the other: each element's text is the one NodeXml
// gives for it (which an element without CDATA sections has whatever `mayLoseCr` says). A plain
// subtree is written by AppendPlainXml, anything else through one save context of the kind that
// NodeXml writes with.
class SubtreeWriter {
public:
    // The serialisation of `element` (UTF-8), valid until the next call. Throws std::bad_alloc
    // when out of memory.
    std::string_view Write(xmlNode* element);
    // The serialisations of the children of `element` in turn.
    std::string_view WriteChildren(xmlNode* element);

private:
    static int WriteText(void* context, const char* bytes, int length);
    template <class Save>
    std::string_view WriteWith(Save save);

    std::string text_;
    bool failed_ = false;
    SaveContextOwner save_;
};

}  // namespace vqdom
