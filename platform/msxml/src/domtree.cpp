#include "domtree.h"

#include <libxml/parserInternals.h>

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

// Links without xmlAddChild, which merges adjacent text nodes and frees the one it merged:
// a handle to it would dangle.
void LinkLast(xmlNode* parent, xmlNode* child) {
    xmlUnlinkNode(child);
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last != nullptr) {
        parent->last->next = child;
    } else {
        parent->children = child;
    }
    parent->last = child;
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

DomTree::DomTree(XmlDocOwner document, bool mayLoseCr)
    : document_(std::move(document)), mayLoseCr_(mayLoseCr), compactable_(false) {}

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
        if (IsCompactedText(child)) ForgetCompacted(child);
    }
}

void DomTree::SetText(xmlNode* node, const std::string& text) {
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
        size_t size = 0;
        unsigned value = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            size = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            size = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            size = 4;
            value = lead & 0x07;
        } else {
            return false;
        }
        if (static_cast<size_t>(end - at) < size) return false;
        for (size_t i = 1; i < size; ++i) {
            if ((at[i] & 0xC0) != 0x80) return false;
            value = (value << 6) | (at[i] & 0x3F);
        }
        constexpr unsigned kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[size] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE ||
            value == 0xFFFF) {
            return false;
        }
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
bool IsPlainElement(const xmlNode* element) {
    if (IsHeld(element) || element->ns != nullptr || element->nsDef != nullptr || !IsPlainName(element->name, false)) {
        return false;
    }
    for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        const xmlNode* value = attribute->children;
        if (attribute->type != XML_ATTRIBUTE_NODE || IsHeld(reinterpret_cast<const xmlNode*>(attribute)) ||
            attribute->ns != nullptr || !IsPlainName(attribute->name, true) || value == nullptr ||
            value->next != nullptr || !IsPlainText(value) || IsHeld(value) || value->content == nullptr ||
            !ReadsBack(value->content)) {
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
bool SurveySubtree(xmlNode* top, std::vector<xmlNode*>& inner) {
    if (!IsPlainElement(top)) return false;
    xmlNode* element = top;
    size_t depth = 1;
    xmlNode* child = top->children;
    for (;;) {
        while (child != nullptr) {
            if (child->type == XML_ELEMENT_NODE) {
                if (depth == kMaxCompactedDepth || !IsPlainElement(child)) return false;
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
        if (compacted_.size() == compacted_.capacity()) compacted_.reserve(2 * compacted_.size() + 16);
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
        for (xmlNode* compacted : inner) ForgetCompacted(compacted);
        xmlReplaceNode(element, stand);
        xmlFreeNode(element);
        RememberCompacted(stand);
        return true;
    } catch (...) {
        return false;  // the subtree stays as it is
    }
}

void DomTree::RememberCompacted(xmlNode* compacted) noexcept {
    compacted->_private = reinterpret_cast<void*>(compacted_.size());
    compacted_.push_back(compacted);  // room was reserved
}

void DomTree::ForgetCompacted(xmlNode* compacted) noexcept {
    const size_t index = reinterpret_cast<size_t>(compacted->_private);
    xmlNode* last = compacted_.back();
    compacted_[index] = last;
    last->_private = reinterpret_cast<void*>(index);
    compacted_.pop_back();
    compacted->_private = nullptr;
}

void DomTree::Expand(xmlNode* compacted) {
    const char* text = CharText(compacted->content);
    XmlNodeOwner element = ParseElementIn(compacted->parent, text);
    ForgetCompacted(compacted);
    xmlReplaceNode(compacted, element.release());
    xmlFreeNode(compacted);
}

void DomTree::ExpandBelow(xmlNode* node, size_t levels) {
    if (compacted_.empty() || levels == 0 || !(IsElement(node) || node->type == XML_DOCUMENT_NODE)) return;
    // Walks the elements of the levels in document order; an expanded subtree holds no compacted
    // one, so the walk goes on past it.
    xmlNode* parent = node;
    size_t depth = 1;
    xmlNode* child = node->children;
    for (;;) {
        while (child != nullptr) {
            xmlNode* next = child->next;
            if (IsCompactedText(child)) {
                Expand(child);
            } else if (child->type == XML_ELEMENT_NODE && depth < levels && child->children != nullptr) {
                parent = child;
                ++depth;
                next = child->children;
            }
            child = next;
        }
        if (parent == node || compacted_.empty()) return;
        child = parent->next;
        parent = parent->parent;
        --depth;
    }
}

void DomTree::ExpandAll() {
    while (!compacted_.empty()) Expand(compacted_.back());
}

}  // namespace vqdom
