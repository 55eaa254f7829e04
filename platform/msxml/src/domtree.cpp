#include "domtree.h"

#include <libxml/parserInternals.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "comobject.h"
#include "domcontent.h"
#include "domparser.h"
#include "plainwriter.h"
#include "textconv.h"

namespace vqdom {

namespace {
// A text node that stands for a compacted subtree, and an ordinary one.
bool IsCompactedText(const xmlNode* node) { return node->type == XML_TEXT_NODE && node->name == xmlStringTextNoenc; }
bool IsPlainText(const xmlNode* node) { return node->type == XML_TEXT_NODE && node->name == xmlStringText; }

bool HoldsChildren(xmlElementType type) { return type == XML_ELEMENT_NODE || type == XML_DOCUMENT_NODE; }

bool MayBeChild(xmlElementType type) {
    switch (type) {
        case XML_ELEMENT_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_PI_NODE:
        case XML_COMMENT_NODE: return true;
        default: return false;
    }
}

bool IsAncestorOrSelf(const xmlNode* candidate, const xmlNode* node) {
    for (const xmlNode* walk = node; walk != nullptr; walk = walk->parent) {
        if (walk == candidate) return true;
    }
    return false;
}

// The document's element other than `except`, if it has one.
bool HasOtherElement(const xmlNode* document, const xmlNode* except) {
    for (const xmlNode* child = document->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && child != except) return true;
    }
    return false;
}

// The count of handles in a node's `_private` field, changed by a compare-and-swap of the pointer
// value, the field's own type.
void ChangeHolds(xmlNode* node, intptr_t change) noexcept {
    std::atomic_ref<void*> field(node->_private);
    void* seen = field.load(std::memory_order_relaxed);
    while (!field.compare_exchange_weak(seen, reinterpret_cast<void*>(reinterpret_cast<intptr_t>(seen) + change),
                                        std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
}
}  // namespace

void HoldNode(xmlNode* node) noexcept { ChangeHolds(node, 1); }
void ReleaseNode(xmlNode* node) noexcept { ChangeHolds(node, -1); }
bool IsHeld(const xmlNode* node) noexcept {
    return std::atomic_ref<void*>(const_cast<void*&>(node->_private)).load(std::memory_order_acquire) != nullptr;
}

namespace {
constexpr size_t kTrimFromBytes = size_t{16} << 20;
}  // namespace

std::shared_ptr<DomTree> DomTree::CreateEmpty() {
    xmlDoc* document = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (document == nullptr) throw std::bad_alloc();
    // The names of the nodes made for it are stored once in its dictionary, as a parsed
    // document's are; xmlFreeDoc frees it.
    document->dict = xmlDictCreate();
    if (document->dict == nullptr) {
        xmlFreeDoc(document);
        throw std::bad_alloc();
    }
    std::shared_ptr<DomTree> tree = std::make_shared<DomTree>(XmlDocOwner(document), false);
    tree->compactable_ = true;
    return tree;
}

DomTree::DomTree(XmlDocOwner document, bool mayLoseCr, CompactedTexts compacted, size_t textBytes)
    : document_(std::move(document)),
      textBytes_(textBytes),
      mayLoseCr_(mayLoseCr),
      compactable_(false),
      compacted_(std::move(compacted)) {}

void DomTree::NoteSectionText(const xmlNode* node, std::string_view text) {
    if (node->type == XML_CDATA_SECTION_NODE && LosesCr(text)) mayLoseCr_ = true;
}

DomTree::~DomTree() {
    // Decide first which floating nodes are roots: freeing one frees its subtree, which may
    // hold other floating nodes.
    std::vector<xmlNode*> roots;
    for (xmlNode* node : floating_) {
        if (node->parent == nullptr) roots.push_back(node);
    }
    // A node kept once when created and again when it left the tree stands twice in the list.
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    for (xmlNode* root : roots) xmlFreeNode(root);
    DropExpanded();
    document_.reset();
    // The nodes of a large document lie among other free memory in the heap, where the allocator
    // would keep them for the process: the next large document (the second pass of a validated
    // load, say) would come on top of them. Linux: glibc's malloc_trim hands free pages back.
    if (textBytes_ >= kTrimFromBytes) malloc_trim(0);
}

namespace {
constexpr size_t kNameSlots = 1024;  // a power of two, for twice the names kept

size_t NameSlot(std::u16string_view name) {
    size_t hash = name.size();
    for (char16_t unit : name) hash = hash * 31 + unit;
    return hash & (kNameSlots - 1);
}
}  // namespace

xmlNode* DomTree::NewElement(std::u16string_view name) {
    xmlDict* dictionary = document_->dict;
    size_t slot = NameSlot(name);
    if (dictionary != nullptr && !elementNames_.empty()) {
        for (; elementNames_[slot].stored != nullptr; slot = (slot + 1) & (kNameSlots - 1)) {
            const std::u16string& kept = elementNames_[slot].text;
            if (kept.size() == name.size() && std::memcmp(kept.data(), name.data(), name.size() * 2) == 0) {
                return xmlNewDocNodeEatName(document_.get(), nullptr, const_cast<xmlChar*>(elementNames_[slot].stored),
                                            nullptr);
            }
        }
    }
    if (name.find(u'\0') != std::u16string_view::npos) Fail(E_INVALIDARG);
    const std::optional<std::string> text = Utf16ToUtf8(name);
    if (!text || text->empty() || xmlValidateName(XmlText(*text), 0) != 0) Fail(E_INVALIDARG);
    if (dictionary == nullptr) return xmlNewDocNode(document_.get(), nullptr, XmlText(*text), nullptr);
    const xmlChar* stored = xmlDictLookup(dictionary, XmlText(*text), static_cast<int>(text->size()));
    if (stored == nullptr) throw std::bad_alloc();
    if (elementNameCount_ < kNameSlots / 2) {
        if (elementNames_.empty()) elementNames_.resize(kNameSlots);
        slot = NameSlot(name);
        while (elementNames_[slot].stored != nullptr) slot = (slot + 1) & (kNameSlots - 1);
        elementNames_[slot].text = name;
        elementNames_[slot].stored = stored;
        ++elementNameCount_;
    }
    // Takes the name as the dictionary stores it, as xmlNewDocNode does.
    return xmlNewDocNodeEatName(document_.get(), nullptr, const_cast<xmlChar*>(stored), nullptr);
}

xmlNode* DomTree::Adopt(xmlNode* node) {
    if (node == nullptr) throw std::bad_alloc();
    XmlNodeOwner owner(node);
    CompactLastLinked();
    floating_.push_back(node);
    if (node->type == XML_CDATA_SECTION_NODE && node->content != nullptr) {
        NoteSectionText(node, CharText(node->content));
    }
    return owner.release();
}

void DomTree::AppendChild(xmlNode* parent, xmlNode* child) {
    CompactLastLinked();
    NoteChange();
    if (parent->doc != document_.get() && parent != DocumentNode()) Fail(E_INVALIDARG);
    if (child->doc != document_.get() || !MayBeChild(child->type)) Fail(E_INVALIDARG);
    if (!HoldsChildren(parent->type) || IsAncestorOrSelf(child, parent)) Fail(E_INVALIDARG);
    if (parent->type == XML_DOCUMENT_NODE) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) Fail(E_INVALIDARG);
        if (child->type == XML_ELEMENT_NODE && HasOtherElement(parent, child)) Fail(E_INVALIDARG);
    }
    Link(parent, child);
}

void DomTree::Link(xmlNode* parent, xmlNode* child) {
    LinkLast(parent, child);
    lastLinked_ = child;
    // A node linked right after it was made (the usual way of building a tree) no longer needs a
    // place among the floating nodes: its parent's root, the document or a floating node, frees
    // it. Should it leave the tree again, DetachChildren keeps it once more.
    if (!floating_.empty()) {
        if (floating_.back() == child) {
            floating_.pop_back();
        } else {
            floatingMayBeLinked_ = true;
        }
    }
}

void DomTree::DetachChildren(xmlNode* node) {
    while (node->children != nullptr) {
        xmlNode* child = node->children;
        floating_.push_back(child);  // before unlinking: a failed push leaves the tree intact
        xmlUnlinkNode(child);
        // A compacted subtree that leaves the tree is out of reach for good: no handle holds it.
        if (IsCompactedText(child)) compacted_.Remove(child);
    }
}

void DomTree::SetText(xmlNode* node, const std::string& text) {
    NoteChange();
    switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE: {
            xmlNode* textNode = Adopt(xmlNewDocTextLen(document_.get(), XmlText(text), static_cast<int>(text.size())));
            DetachChildren(node);
            Link(node, textNode);
            return;
        }
        case XML_PI_NODE:
            if (text.find("?>") != std::string::npos) Fail(E_INVALIDARG);
            [[fallthrough]];
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
            NoteSectionText(node, text);
            xmlNodeSetContentLen(node, XmlText(text), static_cast<int>(text.size()));
            return;
        default: Fail(E_FAIL);
    }
}

// ---- compacting -----------------------------------------------------------------------------

namespace {

// A subtree is worth its serialisation from this many nodes (elements, attributes and texts) on:
// the leaf elements of a record are not written out one by one before their record is.
constexpr size_t kMinCompactedNodes = 8;
// Bounds that keep every compacted text within what the parser reads back without its limits for
// huge documents: nesting depth (with the parent it is parsed in), name and text lengths.
constexpr size_t kMaxCompactedDepth = 200;
constexpr size_t kMaxCompactedName = 1000;
constexpr size_t kMaxCompactedText = 1000000;
constexpr size_t kMaxCompactedBytes = size_t{64} << 20;

// Whether `text` is UTF-8 of characters that XML 1.0 can hold, so that its serialisation reads
// back as the same text: no control character but tab, LF and CR, no U+FFFE or U+FFFF, no
// surrogate, no overlong or cut sequence.
bool ReadsBack(const xmlChar* text) {
    const size_t length = std::strlen(CharText(text));
    if (length > kMaxCompactedText) return false;
    const xmlChar* at = text;
    const xmlChar* const end = text + length;
    while (at < end) {
        // Eight printable ASCII characters at a time, the common case: no byte below 0x20 and
        // none from 0x80 on (a byte below 0x20 borrows, which sets its high bit).
        constexpr uint64_t kOnes = 0x0101010101010101u;
        constexpr uint64_t kHighs = 0x8080808080808080u;
        if (end - at >= 8) {
            uint64_t word;
            std::memcpy(&word, at, sizeof word);
            if ((((word - kOnes * 0x20) | word) & kHighs) == 0) {
                at += 8;
                continue;
            }
        }
        const unsigned lead = *at;
        if (lead < 0x80) {
            if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') return false;
            ++at;
            continue;
        }
        uint32_t value = 0;
        const size_t size = NonAsciiCharacter(at, static_cast<size_t>(end - at), value);
        if (size == 0) return false;
        at += size;
    }
    return true;
}

// A name that the serialisation writes and the parser reads back as the same name without a
// namespace: no prefix, and no namespace declaration for an attribute.
bool IsPlainName(const xmlChar* name, bool attribute) {
    const std::string_view text(CharText(name));
    return !text.empty() && text.size() <= kMaxCompactedName && text.find(':') == std::string_view::npos &&
           !(attribute && text == "xmlns");
}

// Whether an attribute's namespace reads back as it is: none, or, where `xmlNamespace` allows
// it, the XML namespace with its "xml" prefix (xml:space, xml:lang), which every element knows
// without a declaration. Parsed content needs it: the DTD's xml:space defaults are attributes of
// its elements.
bool IsPlainAttributeNamespace(const xmlNs* ns, bool xmlNamespace) {
    return ns == nullptr ||
           (xmlNamespace && ns->prefix != nullptr && xmlStrEqual(ns->prefix, reinterpret_cast<const xmlChar*>("xml")) &&
            xmlStrEqual(ns->href, XML_XML_NAMESPACE));
}

// The nesting depth of the elements in a compacted text. Markup is all that holds '<' or "/>":
// the serialisation writes them as references in texts and attribute values.
size_t CompactedDepth(const xmlNode* compacted) {
    size_t depth = 0;
    size_t deepest = 0;
    for (const xmlChar* at = compacted->content; *at != 0; ++at) {
        if (at[0] == '<') {
            if (at[1] == '/') {
                --depth;
            } else {
                deepest = std::max(deepest, ++depth);
            }
        } else if (at[0] == '/' && at[1] == '>') {
            --depth;
        }
    }
    return deepest;
}

// Whether `element` (the element itself, not its subtree) reads back from its tag and no handle
// holds it or its attributes: no namespace, plain names, each attribute value one text child.
bool IsPlainElement(const xmlNode* element, bool xmlNamespace) {
    if (IsHeld(element) || element->ns != nullptr || element->nsDef != nullptr || !IsPlainName(element->name, false)) {
        return false;
    }
    for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        const xmlNode* value = attribute->children;
        if (attribute->type != XML_ATTRIBUTE_NODE || IsHeld(reinterpret_cast<const xmlNode*>(attribute)) ||
            !IsPlainAttributeNamespace(attribute->ns, xmlNamespace) || !IsPlainName(attribute->name, true) ||
            value == nullptr || value->next != nullptr || !IsPlainText(value) || IsHeld(value) ||
            value->content == nullptr || !ReadsBack(value->content)) {
            return false;
        }
    }
    return true;
}

// Whether a child of an element at `depth` that is no element reads back as it stands: a
// compacted subtree (noted in `inner`: its text becomes part of the new one), or a non-empty text
// or CDATA section that no handle holds, next to no other node of its kind (the parser would join
// the two). A section must not hold a CR that the serialisation writes outside it (LosesCr); its
// CR LF pairs, which the parser reads as LF, are put back when it is expanded (ParseElementIn).
bool IsPlainLeaf(xmlNode* child, size_t depth, std::vector<xmlNode*>& inner) {
    if (IsCompactedText(child)) {
        if (depth + CompactedDepth(child) > kMaxCompactedDepth) return false;
        inner.push_back(child);
        return true;
    }
    const bool section = child->type == XML_CDATA_SECTION_NODE;
    if (!(section || IsPlainText(child)) || IsHeld(child) || child->content == nullptr || child->content[0] == 0 ||
        !ReadsBack(child->content)) {
        return false;
    }
    const xmlNode* previous = child->prev;
    if (previous != nullptr && (section ? previous->type == XML_CDATA_SECTION_NODE : IsPlainText(previous))) {
        return false;
    }
    return !(section && LosesCr(CharText(child->content)));
}

// Whether the subtree of `top` has at least kMinCompactedNodes nodes (an attribute with its value
// counts two): most candidates are leaf elements, which this tells without looking at their text.
bool IsLargeEnough(const xmlNode* top) {
    size_t nodes = 0;
    for (const xmlNode* node = top; node != nullptr; node = NextInSubtree(node, top)) {
        ++nodes;
        if (node->type == XML_ELEMENT_NODE) {
            for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
                nodes += 2;
            }
        }
        if (nodes >= kMinCompactedNodes) return true;
    }
    return false;
}

// Whether the subtree of `top` reads back exactly from its serialisation and nothing refers to
// any of its nodes: elements, attributes, texts and sections only (IsPlainElement, IsPlainLeaf),
// nested at most kMaxCompactedDepth deep. Walks the elements in document order without recursion.
bool SurveySubtree(xmlNode* top, std::vector<xmlNode*>& inner, bool xmlNamespace = false) {
    if (!IsPlainElement(top, xmlNamespace)) return false;
    xmlNode* element = top;
    size_t depth = 1;
    xmlNode* child = top->children;
    for (;;) {
        while (child != nullptr) {
            if (child->type == XML_ELEMENT_NODE) {
                if (depth == kMaxCompactedDepth || !IsPlainElement(child, xmlNamespace)) return false;
                ++depth;
                element = child;
                child = child->children;
                continue;
            }
            if (!IsPlainLeaf(child, depth, inner)) return false;
            child = child->next;
        }
        if (element == top) return true;
        child = element->next;
        element = element->parent;
        --depth;
    }
}

bool IsElement(const xmlNode* node) { return node != nullptr && node->type == XML_ELEMENT_NODE; }

}  // namespace

void DomTree::CompactLastLinked() noexcept {
    xmlNode* node = std::exchange(lastLinked_, nullptr);
    if (node == nullptr || !compactable_ || lists_.load(std::memory_order_acquire) != 0) return;
    if (!IsElement(node)) node = node->parent;  // a text: the element it was linked to
    // Elements on the way up that no handle holds, each standing under an element, form one
    // finished subtree; the highest one is compacted, or failing that the one linked.
    xmlNode* top = nullptr;
    for (xmlNode* walk = node; IsElement(walk) && !IsHeld(walk) && IsElement(walk->parent); walk = walk->parent) {
        top = walk;
    }
    if (top == nullptr) return;
    if (!Compact(top) && top != node) Compact(node);
}

bool DomTree::Compact(xmlNode* element) noexcept {
    try {
        std::vector<xmlNode*> inner;
        if (!IsLargeEnough(element) || !SurveySubtree(element, inner)) return false;
        // No section of a plain subtree loses a CR, so the text is the one NodeXml writes for it.
        const std::string_view text = writer_.Write(element);
        if (text.empty() || text.size() > kMaxCompactedBytes) return false;
        compacted_.Reserve();
        xmlNode* stand = xmlNewDocTextLen(document_.get(), reinterpret_cast<const xmlChar*>(text.data()),
                                          static_cast<int>(text.size()));
        if (stand == nullptr) return false;
        // The serialisation writes such a text as it is, without escaping it once more.
        stand->name = xmlStringTextNoenc;
        // Nothing below can fail. The subtree's nodes are freed: no handle holds one, no node list
        // names one, and the floating nodes name none once those inside the tree are dropped.
        if (floatingMayBeLinked_) {
            std::erase_if(floating_, [](const xmlNode* node) { return node->parent != nullptr; });
            floatingMayBeLinked_ = false;
        }
        for (xmlNode* compacted : inner) compacted_.Remove(compacted);
        xmlReplaceNode(element, stand);
        xmlFreeNode(element);
        compacted_.Add(stand);
        return true;
    } catch (...) {
        return false;  // the subtree stays as it is
    }
}

void CompactedTexts::Reserve() {
    if (nodes_.size() == nodes_.capacity()) nodes_.reserve(2 * nodes_.size() + 16);
}

void CompactedTexts::Add(xmlNode* text) noexcept {
    text->_private = reinterpret_cast<void*>(nodes_.size());
    nodes_.push_back(text);  // room was reserved
}

void CompactedTexts::Remove(xmlNode* text) noexcept {
    const size_t index = reinterpret_cast<size_t>(text->_private);
    xmlNode* last = nodes_.back();
    nodes_[index] = last;
    last->_private = reinterpret_cast<void*>(index);
    nodes_.pop_back();
    text->_private = nullptr;
}

bool ContentCompactor::CompactChildren(xmlNode* element) noexcept {
    try {
        xmlNode* const first = element->children;
        if (first == nullptr || !IsLargeEnough(element)) return false;
        inner_.clear();
        for (xmlNode* child = first; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE || !SurveySubtree(child, inner_, true)) return false;
        }
        // The parser makes no CDATA section with a CR, so no section of the content loses one and
        // the text is the one NodeXml writes for the children in turn.
        const std::string_view text = writer_.WriteChildren(element);
        if (text.empty() || text.size() > kMaxCompactedBytes) return false;
        texts_.Reserve();
        xmlNode* stand = xmlNewDocTextLen(element->doc, reinterpret_cast<const xmlChar*>(text.data()),
                                          static_cast<int>(text.size()));
        if (stand == nullptr) return false;
        stand->name = xmlStringTextNoenc;
        // Nothing below can fail; the parser refers to no node of the content any more.
        for (xmlNode* compacted : inner_) texts_.Remove(compacted);
        element->children = nullptr;
        element->last = nullptr;
        xmlFreeNodeList(first);
        LinkLast(element, stand);
        texts_.Add(stand);
        return true;
    } catch (...) {
        return false;  // the content stays as it is
    }
}

namespace {
// Puts the siblings from `first` to `last` (linked to each other, not yet to the tree) where the
// siblings from `oldFirst` to `oldLast` stand, which are left linked only to each other.
void ReplaceSiblings(xmlNode* oldFirst, xmlNode* oldLast, xmlNode* first, xmlNode* last) {
    xmlNode* const parent = oldFirst->parent;
    for (xmlNode* node = first;; node = node->next) {
        node->parent = parent;
        if (node == last) break;
    }
    first->prev = oldFirst->prev;
    last->next = oldLast->next;
    if (first->prev != nullptr) {
        first->prev->next = first;
    } else {
        parent->children = first;
    }
    if (last->next != nullptr) {
        last->next->prev = last;
    } else {
        parent->last = last;
    }
    oldFirst->prev = nullptr;
    oldLast->next = nullptr;
    for (xmlNode* node = oldFirst; node != nullptr; node = node->next) node->parent = nullptr;
}

// Whether a handle or a node list holds a node from `first` to `last` or below one of them.
bool HoldsAny(const xmlNode* first, const xmlNode* last) {
    for (const xmlNode* top = first;; top = top->next) {
        for (const xmlNode* node = top; node != nullptr; node = NextInSubtree(node, top)) {
            if (IsHeld(node)) return true;
            if (node->type != XML_ELEMENT_NODE) continue;
            for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
                if (IsHeld(reinterpret_cast<const xmlNode*>(attribute))) return true;
                for (const xmlNode* value = attribute->children; value != nullptr; value = value->next) {
                    if (IsHeld(value)) return true;
                }
            }
        }
        if (top == last) return false;
    }
}
}  // namespace

void DomTree::Expand(xmlNode* compacted, bool keep) {
    const char* text = CharText(compacted->content);
    xmlNode* const parent = compacted->parent;
    if (compactable_) {
        XmlNodeOwner element = ParseElementIn(parent, text);
        compacted_.Remove(compacted);
        xmlReplaceNode(compacted, element.release());
        xmlFreeNode(compacted);
        return;
    }
    XmlNodeListOwner content = ParseContentIn(parent, text);
    if (keep && expanded_.size() == expanded_.capacity()) expanded_.reserve(kMaxKeptExpanded);
    // Nothing below can fail. The content takes the text's place under its parent.
    xmlNode* const first = content.release();
    xmlNode* last = first;
    while (last->next != nullptr) last = last->next;
    compacted_.Remove(compacted);
    ReplaceSiblings(compacted, compacted, first, last);
    if (!keep) {
        xmlFreeNode(compacted);
        return;
    }
    if (expanded_.size() == kMaxKeptExpanded) {
        // The oldest content that is still held stays as nodes for good.
        xmlFreeNode(expanded_.front().text);
        expanded_.erase(expanded_.begin());
    }
    expanded_.push_back(ExpandedContent{first, last, compacted, changes_});
}

void DomTree::CollapseExpanded() noexcept {
    size_t kept = 0;
    for (ExpandedContent& content : expanded_) {
        if (content.changes != changes_) {
            xmlFreeNode(content.text);  // the content changed: its text no longer tells it
            continue;
        }
        if (HoldsAny(content.first, content.last)) {
            expanded_[kept++] = content;
            continue;
        }
        try {
            compacted_.Reserve();
        } catch (...) {
            expanded_[kept++] = content;
            continue;
        }
        ReplaceSiblings(content.first, content.last, content.text, content.text);
        xmlFreeNodeList(content.first);
        compacted_.Add(content.text);
    }
    expanded_.resize(kept);
}

void DomTree::DropExpanded() noexcept {
    for (const ExpandedContent& content : expanded_) xmlFreeNode(content.text);
    expanded_.clear();
}

void DomTree::ExpandBelow(xmlNode* node) {
    if (compacted_.Empty() || !(IsElement(node) || node->type == XML_DOCUMENT_NODE)) return;
    // Content expanded before this call may go back to its text once this call expands other
    // content (not before: a reader that looks into the same content again finds it as it left
    // it); what this call expands stays as nodes until a later call, for the reader that asked.
    bool collapse = true;
    // Walks the elements below the node in document order; expanded content holds no compacted
    // text, so the walk goes on past it.
    xmlNode* parent = node;
    xmlNode* child = node->children;
    for (;;) {
        while (child != nullptr) {
            xmlNode* next = child->next;
            if (IsCompactedText(child)) {
                ExpandMet(child, collapse);
            } else if (child->type == XML_ELEMENT_NODE && child->children != nullptr) {
                parent = child;
                next = child->children;
            }
            child = next;
        }
        if (parent == node || compacted_.Empty()) return;
        child = parent->next;
        parent = parent->parent;
    }
}

bool DomTree::IsCompacted(const xmlNode* node) { return IsCompactedText(node); }

xmlNode* DomTree::ExpandMet(xmlNode* compacted, bool& collapse) {
    // The reader stands at the compacted text's parent, which expanded content never holds (it
    // holds no compacted text): what goes back to text is not on the reader's way.
    if (collapse) {
        collapse = false;
        if (!expanded_.empty()) CollapseExpanded();
    }
    xmlNode* const previous = compacted->prev;
    xmlNode* const parent = compacted->parent;
    Expand(compacted, true);
    return previous != nullptr ? previous->next : parent->children;
}

void DomTree::ExpandAll() {
    // A reader that may go anywhere (an XPath evaluation) keeps raw nodes: nothing goes back.
    DropExpanded();
    while (!compacted_.Empty()) Expand(compacted_.Last(), false);
}

}  // namespace vqdom
