#include "domtree.h"

#include <algorithm>
#include <new>

#include "comobject.h"
#include "domcontent.h"

namespace vqdom {

namespace {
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
    return std::make_shared<DomTree>(XmlDocOwner(document), false);
}

DomTree::DomTree(XmlDocOwner document, bool mayLoseCr) : document_(std::move(document)), mayLoseCr_(mayLoseCr) {}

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

xmlNode* DomTree::Adopt(xmlNode* node) {
    if (node == nullptr) throw std::bad_alloc();
    XmlNodeOwner owner(node);
    floating_.push_back(node);
    if (node->type == XML_CDATA_SECTION_NODE && node->content != nullptr) {
        NoteSectionText(node, CharText(node->content));
    }
    return owner.release();
}

void DomTree::AppendChild(xmlNode* parent, xmlNode* child) {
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
    // A node linked right after it was made (the usual way of building a tree) no longer needs a
    // place among the floating nodes: its parent's root, the document or a floating node, frees
    // it. Should it leave the tree again, DetachChildren keeps it once more.
    if (!floating_.empty() && floating_.back() == child) floating_.pop_back();
}

void DomTree::DetachChildren(xmlNode* node) {
    while (node->children != nullptr) {
        xmlNode* child = node->children;
        floating_.push_back(child);  // before unlinking: a failed push leaves the tree intact
        xmlUnlinkNode(child);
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

}  // namespace vqdom
