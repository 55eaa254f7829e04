// The owner of one libxml2 tree. Node objects share it, so a tree lives as long as any handle
// into it, also after its document has loaded another text.
//
// A node that a handle holds is never freed while the tree lives: nodes that leave the tree (their
// parent's text was replaced) or were never linked are kept as floating nodes and freed with the
// tree, so a handle never dangles. Only nodes that nothing refers to are freed before: a built
// tree stores a finished subtree that no handle holds as its text (it compacts it, see
// CompactLastLinked), which frees the subtree's nodes, and expands such a text back into nodes
// before anything looks below it, which frees the text node. Neither kind of node is reachable
// through a handle or a node list.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "domcontent.h"
#include "xmlowner.h"

namespace vqdom {

// The handles that hold a node. Every object that refers to a node between calls (a node handle,
// an attribute map, the document) counts itself on it while it lives, in the node's `_private`
// field, which libxml2 leaves to the application. A handle may be released on any thread, so the
// count changes atomically.
void HoldNode(xmlNode* node) noexcept;
void ReleaseNode(xmlNode* node) noexcept;
bool IsHeld(const xmlNode* node) noexcept;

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

    // A new element of the name (UTF-16), not yet adopted; fails with E_INVALIDARG for what is no
    // XML name. Element names repeat: the first few hundred are each converted and checked once,
    // and kept as the document's dictionary stores them.
    xmlNode* NewElement(std::u16string_view name);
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

    // Node lists hold the nodes they selected without handles: while any list of the tree lives,
    // no subtree is compacted. A list may be released on any thread.
    void HoldList() noexcept { lists_.fetch_add(1, std::memory_order_acq_rel); }
    void ReleaseList() noexcept { lists_.fetch_sub(1, std::memory_order_acq_rel); }

    // Expands the compacted subtrees that a reader of `node` meets `levels` levels down (its
    // children are one level down), for a reader that walks down from the node. Throws
    // std::bad_alloc when out of memory.
    void ExpandBelow(xmlNode* node, size_t levels);
    // Expands every compacted subtree of the tree, for a reader that may go anywhere from a node
    // (an XPath evaluation).
    void ExpandAll();

private:
    void DetachChildren(xmlNode* node);
    // Links `child` as the last child of `parent`.
    void Link(xmlNode* parent, xmlNode* child);
    void NoteSectionText(const xmlNode* node, std::string_view text);

    // Compacts the highest element above the node linked last that no handle holds, once the
    // handles of what was linked have had the time to go: the tree changes only in calls on it,
    // never in a release. Skips what cannot be compacted; never fails.
    void CompactLastLinked() noexcept;
    // Stores the subtree of `element` as its serialisation, in a text node that stands where the
    // element stood, when the subtree reads back exactly from it, no handle holds any of its nodes
    // and it is large enough; returns whether it did.
    bool Compact(xmlNode* element) noexcept;
    void Expand(xmlNode* compacted);
    void RememberCompacted(xmlNode* compacted) noexcept;
    void ForgetCompacted(xmlNode* compacted) noexcept;

    XmlDocOwner document_;
    std::vector<xmlNode*> floating_;
    // Set when a node was linked that may stand among the floating nodes further down the list,
    // so that the list may name nodes inside the tree (a subtree freed by compacting must not be
    // named there).
    bool floatingMayBeLinked_ = false;
    bool mayLoseCr_;

    // Only a built tree is compacted; a parsed one keeps its nodes as the parser made them.
    bool compactable_;
    std::atomic<int> lists_{0};
    xmlNode* lastLinked_ = nullptr;
    // The text nodes that stand for compacted subtrees, each holding its index here in `_private`
    // (no handle can reach such a node, so nothing counts on it).
    std::vector<xmlNode*> compacted_;
    SubtreeWriter writer_;

    // The element names kept by NewElement: an open-addressed table of their UTF-16 text and the
    // dictionary's UTF-8 name, filled to at most half.
    struct ElementName {
        std::u16string text;
        const xmlChar* stored = nullptr;
    };
    std::vector<ElementName> elementNames_;
    size_t elementNameCount_ = 0;
};

}  // namespace vqdom
