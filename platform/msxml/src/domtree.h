// The owner of one libxml2 tree. Node objects share it, so a tree lives as long as any handle
// into it, also after its document has loaded another text.
//
// A node that a handle holds is never freed while the tree lives: nodes that leave the tree (their
// parent's text was replaced) or were never linked are kept as floating nodes and freed with the
// tree, so a handle never dangles. Only nodes that nothing refers to are freed before: a built
// tree stores a finished subtree that no handle holds as its text (it compacts it, see
// CompactLastLinked), and a parsed tree the content of each element below the document element
// that the parser closed (ContentCompactor); either frees those nodes. Such a text is expanded
// back into nodes before anything looks below it, and in a parsed tree the expanded content goes
// back to its text once nothing holds it and the tree has not changed (CollapseExpanded). Neither
// kind of node is reachable through a handle or a node list.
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

// The text nodes that stand for compacted content of one tree, each holding its index here in
// `_private` (no handle can reach such a node, so nothing counts on it).
class CompactedTexts {
public:
    bool Empty() const { return nodes_.empty(); }
    xmlNode* Last() const { return nodes_.back(); }
    // Makes room for one more, so that the next Add cannot fail; throws std::bad_alloc.
    void Reserve();
    void Add(xmlNode* text) noexcept;
    void Remove(xmlNode* text) noexcept;

private:
    std::vector<xmlNode*> nodes_;
};

// Compacts a document's content while the parser reads it: as the parser closes an element below
// the document element (after it has validated it and dropped its layout text), the element's
// children, when they are all elements, read back exactly and are enough nodes, are replaced by
// one text node that holds their serialisation. The elements themselves stay, so the parser
// validates their parent against them as it would otherwise; only what is below them waits as
// text until a reader of the tree looks there.
class ContentCompactor {
public:
    ContentCompactor() = default;
    ContentCompactor(const ContentCompactor&) = delete;
    ContentCompactor& operator=(const ContentCompactor&) = delete;

    // Compacts the children of `element` if they qualify; returns whether it did. Never fails:
    // what cannot be compacted (also for want of memory) stays as it is.
    bool CompactChildren(xmlNode* element) noexcept;
    // The texts made so far; the tree over the parsed document takes them over.
    CompactedTexts& Texts() { return texts_; }

private:
    CompactedTexts texts_;
    SubtreeWriter writer_;
    std::vector<xmlNode*> inner_;
};

class DomTree {
public:
    // A tree with an empty document (no declaration, no nodes).
    static std::shared_ptr<DomTree> CreateEmpty();
    // A tree over a parsed document, which may hold CDATA sections with a CR that the
    // serialisation must write outside them (`mayLoseCr`, see LosesCr), and whose content the
    // parser may have compacted (`compacted`, the texts of its ContentCompactor).
    // `textBytes`, the size of the parsed text, tells a large tree, whose memory goes back to the
    // system when it is freed.
    explicit DomTree(XmlDocOwner document, bool mayLoseCr = true, CompactedTexts compacted = {}, size_t textBytes = 0);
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
    // Notes a change of the tree made outside these methods (an attribute set on an element), so
    // that no expanded content goes back to a text that no longer tells it.
    void NoteChange() noexcept { ++changes_; }

    // Node lists count themselves on the nodes they selected, as handles do; while any list of a
    // built tree lives, none of its subtrees is compacted. A list may be released on any thread.
    void HoldList() noexcept { lists_.fetch_add(1, std::memory_order_acq_rel); }
    void ReleaseList() noexcept { lists_.fetch_sub(1, std::memory_order_acq_rel); }

    // Expands every compacted subtree below `node`, for a reader of all of it (its text). In a
    // parsed tree, content expanded by earlier calls goes back to its text where it can
    // (CollapseExpanded) before this call expands anything; the reader holds `node`, so nothing
    // above or below it goes. Throws std::bad_alloc when out of memory.
    void ExpandBelow(xmlNode* node);
    // Expands one compacted text that a reader walking down the tree meets, and returns the
    // first node of what it stood for, which now stands in its place. With `collapse` set, content
    // expanded by earlier calls first goes back to its text where it can, and `collapse` is
    // cleared: a reader sets it at most once per call, and only while it keeps no node that it
    // met without holding it (a reader that stops at the first node it finds). Throws
    // std::bad_alloc when out of memory.
    xmlNode* ExpandMet(xmlNode* compacted, bool& collapse);
    static bool IsCompacted(const xmlNode* node);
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
    // Puts the nodes of a compacted text in its place; `keep` keeps the text of parsed content for
    // CollapseExpanded.
    void Expand(xmlNode* compacted, bool keep);
    // Puts back the text of each piece of expanded content that no handle or node list holds
    // while the tree has not changed since it was expanded; drops what changed. Never fails.
    void CollapseExpanded() noexcept;
    // Frees the kept texts of expanded content, which then stays as nodes.
    void DropExpanded() noexcept;

    XmlDocOwner document_;
    size_t textBytes_;
    std::vector<xmlNode*> floating_;
    // Set when a node was linked that may stand among the floating nodes further down the list,
    // so that the list may name nodes inside the tree (a subtree freed by compacting must not be
    // named there).
    bool floatingMayBeLinked_ = false;
    bool mayLoseCr_;

    // Only a built tree is compacted as it is built, a subtree at a time (each compacted text
    // stands for one element); a parsed one holds what the parser compacted (each text stands
    // for all children of its parent).
    bool compactable_;
    std::atomic<int> lists_{0};
    xmlNode* lastLinked_ = nullptr;
    CompactedTexts compacted_;
    SubtreeWriter writer_;

    // The content of a parsed tree expanded from a text, which it may go back to: the nodes from
    // `first` to `last` under their parent, while the tree has made `changes` changes.
    struct ExpandedContent {
        xmlNode* first;
        xmlNode* last;
        xmlNode* text;  // unlinked, owned here
        unsigned long changes;
    };
    static constexpr size_t kMaxKeptExpanded = 16;
    std::vector<ExpandedContent> expanded_;
    unsigned long changes_ = 0;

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
