#include "domnode.h"

#include <oleauto.h>

#include <libxml/xpathInternals.h>

namespace vqdom {

namespace {

// The ids that each node interface answers besides IUnknown and IDispatch.
template <class Interface>
struct NodeInterfaceIds;
template <>
struct NodeInterfaceIds<IXMLDOMNode> {
    static constexpr const IID* ids[] = {&IID_IUnknown, &IID_IDispatch, &IID_IXMLDOMNode};
};
template <>
struct NodeInterfaceIds<IXMLDOMElement> {
    static constexpr const IID* ids[] = {&IID_IUnknown, &IID_IDispatch, &IID_IXMLDOMNode, &IID_IXMLDOMElement};
};
template <>
struct NodeInterfaceIds<IXMLDOMText> {
    static constexpr const IID* ids[] = {&IID_IUnknown, &IID_IDispatch, &IID_IXMLDOMNode, &IID_IXMLDOMCharacterData,
                                         &IID_IXMLDOMText};
};
template <>
struct NodeInterfaceIds<IXMLDOMCDATASection> {
    static constexpr const IID* ids[] = {&IID_IUnknown,       &IID_IDispatch,
                                         &IID_IXMLDOMNode,    &IID_IXMLDOMCharacterData,
                                         &IID_IXMLDOMText,    &IID_IXMLDOMCDATASection};
};
template <>
struct NodeInterfaceIds<IXMLDOMProcessingInstruction> {
    static constexpr const IID* ids[] = {&IID_IUnknown, &IID_IDispatch, &IID_IXMLDOMNode,
                                         &IID_IXMLDOMProcessingInstruction};
};

// A handle on one node of a tree, holding the tree and the owner document.
template <class Interface>
class NodeObject : public NodeMethods<Interface, NodeObject<Interface>>, protected RefCounted {
public:
    VQDOM_DELETES_ITSELF
    NodeObject(ComRef<IXMLDOMDocument> owner, NodeLocation location)
        : owner_(std::move(owner)), location_(std::move(location)) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (out != nullptr && IsEqualIID(riid, IID_DomNodeIdentity)) {
            AddRef();
            *out = static_cast<NodeIdentity*>(this);
            return S_OK;
        }
        return QueryFromTable(NodeInterfaceIds<Interface>::ids, riid, this, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefCount(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseCount(); }

    const ComRef<IXMLDOMDocument>& Owner() const { return owner_; }
    NodeLocation CurrentLocation() const { return location_; }

private:
    ComRef<IXMLDOMDocument> owner_;
    NodeLocation location_;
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
        case VT_BSTR:
            return TreeText(value.bstrVal);
        case VT_I4:
        case VT_INT:
            return std::to_string(value.lVal);
        case VT_I2:
            return std::to_string(value.iVal);
        case VT_UI1:
            return std::to_string(value.bVal);
        case VT_UI2:
            return std::to_string(value.uiVal);
        case VT_UI4:
        case VT_UINT:
            return std::to_string(value.ulVal);
        case VT_EMPTY:
        case VT_NULL:
            Fail(E_INVALIDARG);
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
    VQDOM_DELETES_ITSELF
    using NodeObject::NodeObject;

    STDMETHODIMP setAttribute(BSTR name, VARIANT value) override {
        try {
            const std::string attributeName = TreeText(name);
            RequireName(attributeName);
            const std::string text = AttributeText(value);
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
class NamedNodeMapObject : public DispatchStub<IXMLDOMNamedNodeMap>, protected RefCounted {
public:
    VQDOM_DELETES_ITSELF
    NamedNodeMapObject(ComRef<IXMLDOMDocument> owner, NodeLocation element)
        : owner_(std::move(owner)), element_(std::move(element)) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        static constexpr const IID* ids[] = {&IID_IUnknown, &IID_IDispatch, &IID_IXMLDOMNamedNodeMap};
        return QueryFromTable(ids, riid, this, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefCount(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseCount(); }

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
    ComRef<IXMLDOMDocument> owner_;
    NodeLocation element_;
};

class NodeListObject : public DispatchStub<IXMLDOMNodeList>, protected RefCounted {
public:
    VQDOM_DELETES_ITSELF
    NodeListObject(ComRef<IXMLDOMDocument> owner, std::shared_ptr<DomTree> tree, std::vector<xmlNode*> nodes)
        : owner_(std::move(owner)), tree_(std::move(tree)), nodes_(std::move(nodes)) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        static constexpr const IID* ids[] = {&IID_IUnknown, &IID_IDispatch, &IID_IXMLDOMNodeList};
        return QueryFromTable(ids, riid, this, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefCount(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseCount(); }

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
    ComRef<IXMLDOMDocument> owner_;
    std::shared_ptr<DomTree> tree_;
    std::vector<xmlNode*> nodes_;
};

template <class Object, class Interface>
ComRef<IXMLDOMNode> NewNodeObject(const ComRef<IXMLDOMDocument>& owner, const NodeLocation& location) {
    return ComRef<IXMLDOMNode>::Adopt(static_cast<Interface*>(new Object(owner, location)));
}

}  // namespace

ComRef<IXMLDOMNode> WrapNode(const ComRef<IXMLDOMDocument>& owner, const NodeLocation& location) {
    switch (location.node->type) {
        case XML_DOCUMENT_NODE:
            return ComRef<IXMLDOMNode>::Share(owner.Get());
        case XML_ELEMENT_NODE:
            return NewNodeObject<ElementObject, IXMLDOMElement>(owner, location);
        case XML_TEXT_NODE:
            return NewNodeObject<NodeObject<IXMLDOMText>, IXMLDOMText>(owner, location);
        case XML_CDATA_SECTION_NODE:
            return NewNodeObject<NodeObject<IXMLDOMCDATASection>, IXMLDOMCDATASection>(owner, location);
        case XML_PI_NODE:
            return NewNodeObject<NodeObject<IXMLDOMProcessingInstruction>, IXMLDOMProcessingInstruction>(owner,
                                                                                                         location);
        default:
            return NewNodeObject<NodeObject<IXMLDOMNode>, IXMLDOMNode>(owner, location);
    }
}

ComRef<IXMLDOMNamedNodeMap> NodeAttributes(const ComRef<IXMLDOMDocument>& owner, const NodeLocation& location) {
    if (location.node->type != XML_ELEMENT_NODE) return {};
    return ComRef<IXMLDOMNamedNodeMap>::Adopt(new NamedNodeMapObject(owner, location));
}

void AppendNode(const NodeLocation& parent, IXMLDOMNode* child) {
    NodeIdentity* identity = nullptr;
    if (FAILED(child->QueryInterface(IID_DomNodeIdentity, reinterpret_cast<void**>(&identity)))) {
        Fail(E_INVALIDARG);  // a node of another DOM implementation
    }
    const NodeLocation location = identity->Location();
    child->Release();  // the reference that QueryInterface added
    if (location.tree != parent.tree) Fail(E_INVALIDARG);
    parent.tree->AppendChild(parent.node, location.node);
}

std::vector<xmlNode*> SelectNodes(const NodeLocation& location, BSTR query) {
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

ComRef<IXMLDOMNodeList> NewNodeList(const ComRef<IXMLDOMDocument>& owner, std::shared_ptr<DomTree> tree,
                                    std::vector<xmlNode*> nodes) {
    return ComRef<IXMLDOMNodeList>::Adopt(new NodeListObject(owner, std::move(tree), std::move(nodes)));
}

}  // namespace vqdom
