// Node objects: light handles on one libxml2 node that keep its tree and their document alive.
// The document object and every node object share the IXMLDOMNode methods below.
#pragma once

#include <msxml.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comobject.h"
#include "domcontent.h"
#include "domtree.h"
#include "textconv.h"

namespace vqdom {

// A node and the tree that owns it.
struct NodeLocation {
    std::shared_ptr<DomTree> tree;
    xmlNode* node = nullptr;
};

// Answered by QueryInterface for IID_DomNodeIdentity on the component's own nodes only, so that
// appendChild can tell its own nodes from foreign ones.
DEFINE_GUID(IID_DomNodeIdentity, 0x6E1C2A55, 0x93B4, 0x4D0F, 0x8C, 0x21, 0x5A, 0x7E, 0x0B, 0x44, 0xD1, 0x93);
class IDomNodeIdentity : public IUnknown {
public:
    virtual const NodeLocation& Location() = 0;
};

// The object for `node`: the document for its document node, else a new handle of the
// interface that its type calls for (element, text, CDATA section, processing instruction, or
// plain node).
CComPtr<IXMLDOMNode> WrapNode(IXMLDOMDocument* owner, NodeLocation location);
// The new handle for a node of the named type (an element, a CDATA section, a processing
// instruction), written to `out` as that type's interface without a QueryInterface.
void WrapNodeAs(IXMLDOMDocument* owner, NodeLocation location, IXMLDOMElement** out);
void WrapNodeAs(IXMLDOMDocument* owner, NodeLocation location, IXMLDOMCDATASection** out);
void WrapNodeAs(IXMLDOMDocument* owner, NodeLocation location, IXMLDOMProcessingInstruction** out);

// The IXMLDOMNode operations, throwing DomFailure.
CComPtr<IXMLDOMNamedNodeMap> NodeAttributes(IXMLDOMDocument* owner, const NodeLocation& location);
void AppendNode(const NodeLocation& parent, IXMLDOMNode* child);
std::vector<xmlNode*> SelectNodes(const NodeLocation& location, BSTR query);
// The first node of the selection in document order, or NULL when it is empty.
xmlNode* SelectFirstNode(const NodeLocation& location, BSTR query);

// The IXMLDOMNode methods over the node that `Derived::Location()` names and the document that
// `Derived::Owner()` gives.
template <class Interface, class Derived>
class NodeMethods : public DispatchStub<Interface>, public IDomNodeIdentity {
public:
    STDMETHODIMP get_attributes(IXMLDOMNamedNodeMap** attributeMap) override {
        try {
            FailIfNull(attributeMap);
            *attributeMap = nullptr;
            return ReturnRef(NodeAttributes(Self().Owner(), Location()), attributeMap);
        }
        VQDOM_CATCH
    }
    STDMETHODIMP appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) override {
        try {
            if (outNewChild != nullptr) *outNewChild = nullptr;
            if (newChild == nullptr) Fail(E_INVALIDARG);
            AppendNode(Location(), newChild);
            if (outNewChild != nullptr) *outNewChild = CComPtr<IXMLDOMNode>(newChild).Detach();
            return S_OK;
        }
        VQDOM_CATCH
    }
    STDMETHODIMP get_ownerDocument(IXMLDOMDocument** DOMDocument) override {
        try {
            FailIfNull(DOMDocument);
            *DOMDocument = nullptr;
            if (Location().node->type == XML_DOCUMENT_NODE) return S_FALSE;  // a document has no owner
            return ReturnRef(CComPtr<IXMLDOMDocument>(Self().Owner()), DOMDocument);
        }
        VQDOM_CATCH
    }
    STDMETHODIMP get_text(BSTR* text) override {
        try {
            FailIfNull(text);
            *text = nullptr;
            const NodeLocation& location = Location();
            const xmlNode* node = location.node;
            location.tree->ExpandBelow(location.node);
            const std::optional<std::string_view> inPlace = NodeTextInPlace(node);
            *text = inPlace ? NewBstr(*inPlace) : NewBstr(NodeText(node));
            return S_OK;
        }
        VQDOM_CATCH
    }
    STDMETHODIMP put_text(BSTR text) override {
        try {
            const NodeLocation& location = Location();
            location.tree->SetText(location.node, TreeText(text));
            return S_OK;
        }
        VQDOM_CATCH
    }
    STDMETHODIMP get_xml(BSTR* xmlString) override {
        try {
            FailIfNull(xmlString);
            *xmlString = nullptr;
            const NodeLocation& location = Location();
            *xmlString = NewBstr(NodeXml(location.node, location.tree->MayLoseCr()));
            return S_OK;
        }
        VQDOM_CATCH
    }
    STDMETHODIMP selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) override;
    STDMETHODIMP selectSingleNode(BSTR queryString, IXMLDOMNode** resultNode) override {
        try {
            FailIfNull(resultNode);
            *resultNode = nullptr;
            const NodeLocation& location = Location();
            xmlNode* first = SelectFirstNode(location, queryString);
            if (first == nullptr) return S_FALSE;
            return ReturnRef(WrapNode(Self().Owner(), NodeLocation{location.tree, first}), resultNode);
        }
        VQDOM_CATCH
    }

    const NodeLocation& Location() override { return Self().CurrentLocation(); }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

// The node list of a selection: a snapshot in document order.
CComPtr<IXMLDOMNodeList> NewNodeList(IXMLDOMDocument* owner, std::shared_ptr<DomTree> tree,
                                     std::vector<xmlNode*> nodes);

template <class Interface, class Derived>
STDMETHODIMP NodeMethods<Interface, Derived>::selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) {
    try {
        FailIfNull(resultList);
        *resultList = nullptr;
        const NodeLocation& location = Location();
        *resultList = NewNodeList(Self().Owner(), location.tree, SelectNodes(location, queryString)).Detach();
        return S_OK;
    }
    VQDOM_CATCH
}

}  // namespace vqdom
