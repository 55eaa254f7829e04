// The document object of class DOMDocument: owns the current tree, builds nodes for it and
// loads text into it.
#pragma once

#include "domnode.h"
#include "domparser.h"

namespace vqdom {

class DomDocument : public DomObjectRoot,
                    public CComCoClass<DomDocument, &CLSID_DOMDocument>,
                    public NodeMethods<IXMLDOMDocument, DomDocument> {
public:
    DECLARE_NOT_AGGREGATABLE(DomDocument)
    BEGIN_COM_MAP(DomDocument)
        COM_INTERFACE_ENTRY(IXMLDOMDocument)
        COM_INTERFACE_ENTRY(IXMLDOMNode)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY_IID(IID_DomNodeIdentity, IDomNodeIdentity)
    END_COM_MAP()

    ~DomDocument();
    // The empty tree; E_OUTOFMEMORY when it cannot be had.
    HRESULT FinalConstruct();
    // Writes or removes the class's registry keys (module.cpp).
    static HRESULT WINAPI UpdateRegistry(BOOL registering);

    STDMETHODIMP get_documentElement(IXMLDOMElement** DOMElement) override;
    STDMETHODIMP createElement(BSTR tagName, IXMLDOMElement** element) override;
    STDMETHODIMP createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) override;
    STDMETHODIMP createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) override;
    STDMETHODIMP get_parseError(IXMLDOMParseError** errorObj) override;
    STDMETHODIMP get_async(VARIANT_BOOL* isAsync) override;
    STDMETHODIMP put_async(VARIANT_BOOL isAsync) override;
    STDMETHODIMP loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) override;
    STDMETHODIMP get_validateOnParse(VARIANT_BOOL* isValidating) override;
    STDMETHODIMP put_validateOnParse(VARIANT_BOOL isValidating) override;

    IXMLDOMDocument* Owner() { return this; }
    const NodeLocation& CurrentLocation() const { return location_; }

private:
    // A new node of the current tree, adopted by it, as the interface `Interface`.
    template <class Interface>
    HRESULT ReturnNewNode(xmlNode* node, Interface** out);

    // The document makes `tree` its current tree.
    void SetTree(std::shared_ptr<DomTree> tree);

    // The current tree and its document node.
    NodeLocation location_;
    ParseFailure lastFailure_;
    VARIANT_BOOL async_ = VARIANT_TRUE;
    VARIANT_BOOL validateOnParse_ = VARIANT_TRUE;
};

// The parse error object: a snapshot of the outcome of the last load.
CComPtr<IXMLDOMParseError> NewParseError(const ParseFailure& failure);

}  // namespace vqdom
