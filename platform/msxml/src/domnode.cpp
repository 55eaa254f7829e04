#include "domnode.h"

#include <oleauto.h>

#include <libxml/xpathInternals.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vqdom {

namespace {

// A handle on one node of a tree, holding the tree and the owner document. Each node class
// below names its interfaces in its own map.
template <class Interface>
class NodeObject : public DomObjectRoot, public NodeMethods<Interface, NodeObject<Interface>> {
public:
    ~NodeObject() {
        if (location_.node != nullptr) ReleaseNode(location_.node);
    }
    void Init(IXMLDOMDocument* owner, NodeLocation location) {
        owner_ = owner;
        location_ = std::move(location);
        HoldNode(location_.node);
    }

    IXMLDOMDocument* Owner() const { return owner_; }
    const NodeLocation& CurrentLocation() const { return location_; }

private:
    CComPtr<IXMLDOMDocument> owner_;
    NodeLocation location_;
};

// The entries that every node class ends its map with.
#define VQDOM_NODE_ENTRIES           \
    COM_INTERFACE_ENTRY(IXMLDOMNode) \
    COM_INTERFACE_ENTRY(IDispatch)   \
    COM_INTERFACE_ENTRY_IID(IID_DomNodeIdentity, IDomNodeIdentity)

class PlainNodeObject : public NodeObject<IXMLDOMNode> {
public:
    BEGIN_COM_MAP(PlainNodeObject)
        VQDOM_NODE_ENTRIES
    END_COM_MAP()
};

class TextObject : public NodeObject<IXMLDOMText> {
public:
    BEGIN_COM_MAP(TextObject)
        COM_INTERFACE_ENTRY(IXMLDOMText)
        COM_INTERFACE_ENTRY(IXMLDOMCharacterData)
        VQDOM_NODE_ENTRIES
    END_COM_MAP()
};

class CDataSectionObject : public NodeObject<IXMLDOMCDATASection> {
public:
    BEGIN_COM_MAP(CDataSectionObject)
        COM_INTERFACE_ENTRY(IXMLDOMCDATASection)
        COM_INTERFACE_ENTRY(IXMLDOMText)
        COM_INTERFACE_ENTRY(IXMLDOMCharacterData)
        VQDOM_NODE_ENTRIES
    END_COM_MAP()
};

class ProcessingInstructionObject : public NodeObject<IXMLDOMProcessingInstruction> {
public:
    BEGIN_COM_MAP(ProcessingInstructionObject)
        COM_INTERFACE_ENTRY(IXMLDOMProcessingInstruction)
        VQDOM_NODE_ENTRIES
    END_COM_MAP()
};

// An owned VARIANT.
class VariantValue {
public:
    VariantValue() { VariantInit(&value_); }
    ~VariantValue() { VariantClear(&value_); }
    VariantValue(const VariantValue&) = delete;
    VariantValue& operator=(const VariantValue&) = delete;
    VARIANT* Get() { return &value_; }

private:
    VARIANT value_;
};

// An attribute value: text as it is, whole numbers in decimal, other values converted to text
// by the OLE Automation rules.
std::string AttributeText(const VARIANT& value) {
    switch (value.vt) {
        case VT_BSTR: return TreeText(value.bstrVal);
        case VT_I4:
        case VT_INT: return std::to_string(value.lVal);
        case VT_I2: return std::to_string(value.iVal);
        case VT_UI1: return std::to_string(value.bVal);
        case VT_UI2: return std::to_string(value.uiVal);
        case VT_UI4:
        case VT_UINT: return std::to_string(value.ulVal);
        case VT_EMPTY:
        case VT_NULL: Fail(E_INVALIDARG);
        default: {
            VariantValue text;
            const HRESULT result = VariantChangeType(text.Get(), &value, 0, VT_BSTR);
            if (FAILED(result)) Fail(result);
            return TreeText(text.Get()->bstrVal);
        }
    }
}

void RequireName(const std::string& name) {
    if (name.empty() || xmlValidateName(XmlText(name), 0) != 0) Fail(E_INVALIDARG);
}

class ElementObject : public NodeObject<IXMLDOMElement> {
public:
    BEGIN_COM_MAP(ElementObject)
        COM_INTERFACE_ENTRY(IXMLDOMElement)
        VQDOM_NODE_ENTRIES
    END_COM_MAP()

    STDMETHODIMP setAttribute(BSTR name, VARIANT value) override {
        try {
            const std::string attributeName = TreeText(name);
            RequireName(attributeName);
            const std::string text = AttributeText(value);
            CurrentLocation().tree->NoteChange();
            if (xmlSetProp(CurrentLocation().node, XmlText(attributeName), XmlText(text)) == nullptr) {
                Fail(E_INVALIDARG);  // libxml2 refuses only a prefix that no namespace declares
            }
            return S_OK;
        }
        VQDOM_CATCH
    }
};

// The name of an attribute as written: prefix:name.
std::string QualifiedName(const xmlAttr* attribute) {
    std::string name = CharText(attribute->name);
    if (attribute->ns != nullptr && attribute->ns->prefix != nullptr) {
        name = std::string(CharText(attribute->ns->prefix)) + ":" + name;
    }
    return name;
}

// The attributes of one element.
class NamedNodeMapObject : public DomObjectRoot, public DispatchStub<IXMLDOMNamedNodeMap> {
public:
    BEGIN_COM_MAP(NamedNodeMapObject)
        COM_INTERFACE_ENTRY(IXMLDOMNamedNodeMap)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    ~NamedNodeMapObject() {
        if (element_.node != nullptr) ReleaseNode(element_.node);
    }
    void Init(IXMLDOMDocument* owner, NodeLocation element) {
        owner_ = owner;
        element_ = std::move(element);
        HoldNode(element_.node);
    }

    STDMETHODIMP getNamedItem(BSTR name, IXMLDOMNode** namedItem) override {
        try {
            FailIfNull(namedItem);
            *namedItem = nullptr;
            const std::string wanted = TreeText(name);
            for (xmlAttr* attribute = element_.node->properties; attribute != nullptr; attribute = attribute->next) {
                if (QualifiedName(attribute) == wanted) {
                    return ReturnRef(
                        WrapNode(owner_, NodeLocation{element_.tree, reinterpret_cast<xmlNode*>(attribute)}),
                        namedItem);
                }
            }
            return S_FALSE;
        }
        VQDOM_CATCH
    }

private:
    CComPtr<IXMLDOMDocument> owner_;
    NodeLocation element_;
};

class NodeListObject : public DomObjectRoot, public DispatchStub<IXMLDOMNodeList> {
public:
    BEGIN_COM_MAP(NodeListObject)
        COM_INTERFACE_ENTRY(IXMLDOMNodeList)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    ~NodeListObject() {
        for (xmlNode* node : nodes_) ReleaseNode(node);
        if (tree_) tree_->ReleaseList();
    }
    // The list holds each of its nodes as a handle does, so that no expanded content with one of
    // them goes back to its text.
    void Init(IXMLDOMDocument* owner, std::shared_ptr<DomTree> tree, std::vector<xmlNode*> nodes) {
        owner_ = owner;
        tree_ = std::move(tree);
        nodes_ = std::move(nodes);
        for (xmlNode* node : nodes_) HoldNode(node);
        tree_->HoldList();
    }

    STDMETHODIMP get_item(LONG index, IXMLDOMNode** listItem) override {
        try {
            FailIfNull(listItem);
            *listItem = nullptr;
            if (index < 0 || static_cast<size_t>(index) >= nodes_.size()) return S_FALSE;
            return ReturnRef(WrapNode(owner_, NodeLocation{tree_, nodes_[static_cast<size_t>(index)]}), listItem);
        }
        VQDOM_CATCH
    }
    STDMETHODIMP get_length(LONG* listLength) override {
        if (listLength == nullptr) return E_POINTER;
        *listLength = static_cast<LONG>(nodes_.size());
        return S_OK;
    }

private:
    CComPtr<IXMLDOMDocument> owner_;
    std::shared_ptr<DomTree> tree_;
    std::vector<xmlNode*> nodes_;
};

}  // namespace

// Every object of a document's tree holds the document, which holds the module's lock.
CComPtr<IXMLDOMNode> WrapNode(IXMLDOMDocument* owner, NodeLocation location) {
    switch (location.node->type) {
        case XML_DOCUMENT_NODE: return CComPtr<IXMLDOMNode>(owner);
        case XML_ELEMENT_NODE: return NewDocumentPart<IXMLDOMNode, ElementObject>(owner, std::move(location));
        case XML_TEXT_NODE: return NewDocumentPart<IXMLDOMNode, TextObject>(owner, std::move(location));
        case XML_CDATA_SECTION_NODE:
            return NewDocumentPart<IXMLDOMNode, CDataSectionObject>(owner, std::move(location));
        case XML_PI_NODE: return NewDocumentPart<IXMLDOMNode, ProcessingInstructionObject>(owner, std::move(location));
        default: return NewDocumentPart<IXMLDOMNode, PlainNodeObject>(owner, std::move(location));
    }
}

void WrapNodeAs(IXMLDOMDocument* owner, NodeLocation location, IXMLDOMElement** out) {
    *out = NewDocumentPart<IXMLDOMElement, ElementObject>(owner, std::move(location)).Detach();
}

void WrapNodeAs(IXMLDOMDocument* owner, NodeLocation location, IXMLDOMCDATASection** out) {
    *out = NewDocumentPart<IXMLDOMCDATASection, CDataSectionObject>(owner, std::move(location)).Detach();
}

void WrapNodeAs(IXMLDOMDocument* owner, NodeLocation location, IXMLDOMProcessingInstruction** out) {
    *out =
        NewDocumentPart<IXMLDOMProcessingInstruction, ProcessingInstructionObject>(owner, std::move(location)).Detach();
}

CComPtr<IXMLDOMNamedNodeMap> NodeAttributes(IXMLDOMDocument* owner, const NodeLocation& location) {
    if (location.node->type != XML_ELEMENT_NODE) return {};
    return NewDocumentPart<IXMLDOMNamedNodeMap, NamedNodeMapObject>(owner, location);
}

void AppendNode(const NodeLocation& parent, IXMLDOMNode* child) {
    CComPtr<IDomNodeIdentity> identity;
    if (FAILED(child->QueryInterface(IID_DomNodeIdentity, reinterpret_cast<void**>(&identity)))) {
        Fail(E_INVALIDARG);  // a node of another DOM implementation
    }
    const NodeLocation& location = identity->Location();
    if (location.tree != parent.tree) Fail(E_INVALIDARG);
    parent.tree->AppendChild(parent.node, location.node);
}

namespace {

// The element names of a query that only steps down to child elements by name, such as "Amount"
// or "Amount/VALUE" (plain ASCII names without a prefix, at most kMaxSteps of them), as views into
// the query; nothing for any other query, which XPath evaluates. Such a query is the common one,
// and walking the children answers it without setting up an XPath evaluation for each look-up.
constexpr size_t kMaxSteps = 8;
struct ChildSteps {
    std::array<std::u16string_view, kMaxSteps> names;
    size_t count = 0;
};

std::optional<ChildSteps> ChildPath(BSTR query) {
    const std::u16string_view text = BstrView(query);
    ChildSteps steps;
    size_t start = 0;
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == u'/') {
            if (at == start || steps.count == kMaxSteps) return std::nullopt;
            steps.names[steps.count++] = text.substr(start, at - start);
            start = at + 1;
            continue;
        }
        const char16_t c = text[at];
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool other = (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
        if (!letter && !(other && at > start)) return std::nullopt;
    }
    return steps;
}

// Whether the node's name is the ASCII name of a step.
bool NameIs(const xmlChar* name, std::u16string_view step) {
    for (char16_t c : step) {
        if (*name != c) return false;
        ++name;
    }
    return *name == 0;
}

// Visits, in document order, the elements that `steps[depth...]` select below `node`: each step
// the child elements without a namespace whose name is the step's, as XPath's name test selects
// them. A compacted subtree on the way is expanded as the walk meets it (see
// DomTree::ExpandMet for `collapse`), so only what the path leads to is. Stops when `visit`
// returns false; returns false then.
template <class Visit>
bool WalkChildPath(DomTree& tree, xmlNode* node, const ChildSteps& steps, size_t depth, Visit& visit, bool& collapse) {
    const std::u16string_view name = steps.names[depth];
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (DomTree::IsCompacted(child)) child = tree.ExpandMet(child, collapse);
        if (child->type != XML_ELEMENT_NODE || child->ns != nullptr || !NameIs(child->name, name)) continue;
        if (depth + 1 == steps.count ? !visit(child) : !WalkChildPath(tree, child, steps, depth + 1, visit, collapse)) {
            return false;
        }
    }
    return true;
}

// Children of these nodes are what XPath's child axis walks; other nodes (attributes, texts)
// have no element children.
bool WalksChildren(const xmlNode* node) { return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE; }

std::vector<xmlNode*> EvaluateXPath(const NodeLocation& location, BSTR query) {
    const std::string expression = TreeText(query);
    XmlXPathContextOwner context(xmlXPathNewContext(location.tree->Document()));
    if (!context) throw std::bad_alloc();
    context->node = location.node;
    // XPath reports syntax errors through libxml2's generic error channel; keep them quiet.
    context->error = [](void*, xmlErrorPtr) {};
    XmlXPathObjectOwner result(xmlXPathEvalExpression(XmlText(expression), context.get()));
    if (!result || result->type != XPATH_NODESET) Fail(E_INVALIDARG);
    std::vector<xmlNode*> nodes;
    if (result->nodesetval != nullptr) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNode* node = result->nodesetval->nodeTab[i];
            if (node != nullptr && node->type != XML_NAMESPACE_DECL) nodes.push_back(node);
        }
    }
    return nodes;
}

}  // namespace

std::vector<xmlNode*> SelectNodes(const NodeLocation& location, BSTR query) {
    const std::optional<ChildSteps> steps = ChildPath(query);
    if (!steps) {
        location.tree->ExpandAll();
        return EvaluateXPath(location, query);
    }
    std::vector<xmlNode*> nodes;
    auto collect = [&](xmlNode* node) {
        nodes.push_back(node);
        return true;
    };
    // The nodes collected are not held until their list is made: nothing goes back to text.
    bool collapse = false;
    if (WalksChildren(location.node)) WalkChildPath(*location.tree, location.node, *steps, 0, collect, collapse);
    return nodes;
}

xmlNode* SelectFirstNode(const NodeLocation& location, BSTR query) {
    const std::optional<ChildSteps> steps = ChildPath(query);
    if (!steps) {
        location.tree->ExpandAll();
        const std::vector<xmlNode*> nodes = EvaluateXPath(location, query);
        return nodes.empty() ? nullptr : nodes.front();
    }
    xmlNode* first = nullptr;
    auto take = [&](xmlNode* node) {
        first = node;
        return false;
    };
    bool collapse = true;
    if (WalksChildren(location.node)) WalkChildPath(*location.tree, location.node, *steps, 0, take, collapse);
    return first;
}

CComPtr<IXMLDOMNodeList> NewNodeList(IXMLDOMDocument* owner, std::shared_ptr<DomTree> tree,
                                     std::vector<xmlNode*> nodes) {
    return NewDocumentPart<IXMLDOMNodeList, NodeListObject>(owner, std::move(tree), std::move(nodes));
}

}  // namespace vqdom
