// The owner of one libxml2 tree. Node objects share it, so a tree lives as long as any handle
// into it, also after its document has loaded another text. No node is freed while the tree
// lives: nodes that leave the tree (their parent's text was replaced) or were never linked are
// kept as floating nodes and freed with the tree, so a handle never dangles.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xmlowner.h"

namespace vqdom {

class DomTree {
public:
    // A tree with an empty document (no declaration, no nodes).
    static std::shared_ptr<DomTree> CreateEmpty();
    // A tree over a parsed document, which may hold CDATA sections with a CR that the
    // serialisation must write outside them (`mayLoseCr`, see LosesCr).
    explicit DomTree(XmlDocOwner document, bool mayLoseCr = true);
    ~DomTree();
    DomTree(const DomTree&) = delete;
    DomTree& operator=(const DomTree&) = delete;

    xmlDoc* Document() const { return document_.get(); }
    // False while no CDATA section of the tree has held a CR that it would lose (LosesCr): none
    // was parsed, adopted or given such a text.
    bool MayLoseCr() const { return mayLoseCr_; }
    xmlNode* DocumentNode() const { return reinterpret_cast<xmlNode*>(document_.get()); }

    // Takes a node just created for this tree's document; throws std::bad_alloc for NULL.
    xmlNode* Adopt(xmlNode* node);
    // Links `child` (of this tree) as the last child of `parent`, moving it from where it stood.
    // Fails with E_INVALIDARG for what the parent cannot hold: a node of another tree, the
    // parent itself or one of its ancestors, a document, attribute or DTD node, a child of a
    // node that holds only text, a second document element, or text at document level.
    void AppendChild(xmlNode* parent, xmlNode* child);
    // Replaces the content of `node` by `text` (UTF-8): an element's or attribute's children by
    // one text node, the content of a text, CDATA, comment or processing-instruction node.
    // Fails with E_FAIL on the document and with E_INVALIDARG for a processing instruction
    // whose text holds "?>".
    void SetText(xmlNode* node, const std::string& text);

private:
    void DetachChildren(xmlNode* node);
    // Links `child` as the last child of `parent`.
    void Link(xmlNode* parent, xmlNode* child);

    XmlDocOwner document_;
    std::vector<xmlNode*> floating_;
    void NoteSectionText(const xmlNode* node, std::string_view text);

    bool mayLoseCr_;
};

}  // namespace vqdom
