/*
 * Keeps one current tree and its document node in `location_`, which the methods here change only
 * through SetTree. The create methods build an unlinked libxml2 node for that tree, let the tree
 * adopt it and return a handle through ReturnNewNode. loadXML parses first, then replaces the tree
 * and the stored failure, which get_parseError hands out as a separate object. FinalConstruct has
 * to succeed before other methods run, since they use `location_.tree` without a check.
 */
#include "domdocument.h"

namespace vqdom {

// ATL calls this after the constructor, which could not return an HRESULT; a failure here makes
// the creation of the object fail.
HRESULT DomDocument::FinalConstruct() {
    try {
        SetTree(DomTree::CreateEmpty());
        return S_OK;
    }
    VQDOM_CATCH
}

DomDocument::~DomDocument() {
    // The node is still null when FinalConstruct failed before a tree was set; then nothing was
    // held.
    if (location_.node != nullptr) ReleaseNode(location_.node);
}

void DomDocument::SetTree(std::shared_ptr<DomTree> tree) {
    xmlNode* node = tree->DocumentNode();
    // The new node is held before the old one is released, so an exception here leaves the
    // document on its old tree. The old node is released while `location_` still keeps its tree
    // alive; the assignment below may drop the last reference to it.
    HoldNode(node);
    if (location_.node != nullptr) ReleaseNode(location_.node);
    location_ = NodeLocation{std::move(tree), node};
}

template <class Interface>
HRESULT DomDocument::ReturnNewNode(xmlNode* node, Interface** out) {
    // A node without a parent is not reached from the document, so the tree takes it over before a
    // handle is made.
    location_.tree->Adopt(node);
    WrapNodeAs(Owner(), NodeLocation{location_.tree, node}, out);
    return S_OK;
}

STDMETHODIMP DomDocument::get_documentElement(IXMLDOMElement** DOMElement) {
    try {
        FailIfNull(DOMElement);
        *DOMElement = nullptr;
        xmlNode* root = xmlDocGetRootElement(location_.tree->Document());
        // An empty tree, as after construction or a load that gave no document, has no root: the
        // caller gets S_FALSE and a null element.
        if (root == nullptr) return S_FALSE;
        WrapNodeAs(Owner(), NodeLocation{location_.tree, root}, DOMElement);
        return S_OK;
    }
    VQDOM_CATCH
}

STDMETHODIMP DomDocument::createElement(BSTR tagName, IXMLDOMElement** element) {
    try {
        FailIfNull(element);
        *element = nullptr;
        return ReturnNewNode(location_.tree->NewElement(BstrView(tagName)), element);
    }
    VQDOM_CATCH
}

STDMETHODIMP DomDocument::createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) {
    try {
        FailIfNull(cdata);
        *cdata = nullptr;
        // A "]]>" in the data is written as two adjacent sections, so the text survives.
        const std::string text = TreeText(data);
        xmlDoc* document = location_.tree->Document();
        // The length counts UTF-8 bytes, not characters.
        return ReturnNewNode(xmlNewCDataBlock(document, XmlText(text), static_cast<int>(text.size())), cdata);
    }
    VQDOM_CATCH
}

STDMETHODIMP DomDocument::createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) {
    try {
        FailIfNull(pi);
        *pi = nullptr;
        const std::string name = TreeText(target);
        const std::string text = TreeText(data);
        // xmlValidateName returns 0 for a valid name, and its second argument 0 permits no blanks
        // around it. Data with "?>" would end the instruction early when written: "a?>b" is
        // refused, "a?b" is accepted.
        if (name.empty() || xmlValidateName(XmlText(name), 0) != 0 || text.find("?>") != std::string::npos) {
            Fail(E_INVALIDARG);
        }
        return ReturnNewNode(xmlNewDocPI(location_.tree->Document(), XmlText(name), XmlText(text)), pi);
    }
    VQDOM_CATCH
}

STDMETHODIMP DomDocument::get_parseError(IXMLDOMParseError** errorObj) {
    try {
        FailIfNull(errorObj);
        *errorObj = nullptr;
        *errorObj = NewParseError(lastFailure_).Detach();
        return S_OK;
    }
    VQDOM_CATCH
}

namespace {
HRESULT GetFlag(VARIANT_BOOL flag, VARIANT_BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = flag;
    return S_OK;
}
HRESULT PutFlag(VARIANT_BOOL value, VARIANT_BOOL& flag) {
    // Any nonzero value is stored as VARIANT_TRUE, so a caller that puts 1 reads back -1.
    flag = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
}  // namespace

STDMETHODIMP DomDocument::get_async(VARIANT_BOOL* isAsync) { return GetFlag(async_, isAsync); }
// loadXML is synchronous whatever the property says; it is kept for callers that set it.
STDMETHODIMP DomDocument::put_async(VARIANT_BOOL isAsync) { return PutFlag(isAsync, async_); }
STDMETHODIMP DomDocument::get_validateOnParse(VARIANT_BOOL* isValidating) {
    return GetFlag(validateOnParse_, isValidating);
}
STDMETHODIMP DomDocument::put_validateOnParse(VARIANT_BOOL isValidating) {
    return PutFlag(isValidating, validateOnParse_);
}

STDMETHODIMP DomDocument::loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) {
    try {
        if (isSuccessful != nullptr) *isSuccessful = VARIANT_FALSE;
        // If parsing throws, the previous tree and `lastFailure_` both stay as they were.
        ParseResult result = ParseDocument(BstrView(bstrXML), validateOnParse_ != VARIANT_FALSE);
        // Handles into the previous tree keep it alive; the document moves on to the new one.
        SetTree(result.document ? std::make_shared<DomTree>(std::move(result.document), result.mayLoseCr,
                                                            std::move(result.compacted), result.textBytes)
                                : DomTree::CreateEmpty());
        // Set only after SetTree, which may throw, so the stored failure does not change without
        // the tree.
        lastFailure_ = std::move(result.failure);
        const bool loaded = lastFailure_.code == S_OK;
        if (isSuccessful != nullptr) *isSuccessful = loaded ? VARIANT_TRUE : VARIANT_FALSE;
        // S_FALSE passes SUCCEEDED(), so a caller must compare with S_OK or look at `isSuccessful`
        // to notice text that did not parse.
        return loaded ? S_OK : S_FALSE;
    }
    VQDOM_CATCH
}

namespace {
class ParseErrorObject : public DomObjectRoot, public DispatchStub<IXMLDOMParseError> {
public:
    BEGIN_COM_MAP(ParseErrorObject)
        COM_INTERFACE_ENTRY(IXMLDOMParseError)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    void Init(const ParseFailure& failure) { failure_ = failure; }

    STDMETHODIMP get_errorCode(LONG* errorCode) override { return Number(failure_.code, errorCode); }
    STDMETHODIMP get_reason(BSTR* reasonString) override { return Text(failure_.reason, reasonString); }
    STDMETHODIMP get_srcText(BSTR* sourceString) override { return Text(failure_.sourceText, sourceString); }
    STDMETHODIMP get_line(LONG* lineNumber) override { return Number(failure_.line, lineNumber); }
    STDMETHODIMP get_linepos(LONG* linePosition) override { return Number(failure_.linePosition, linePosition); }

private:
    static HRESULT Number(LONG value, LONG* out) {
        if (out == nullptr) return E_POINTER;
        *out = value;
        return S_OK;
    }
    // Every call allocates a new string that the caller must free; the allocation may throw, hence
    // the try block that Number does without.
    static HRESULT Text(const std::u16string& value, BSTR* out) {
        try {
            FailIfNull(out);
            *out = nullptr;
            *out = NewBstr(std::u16string_view(value));
            return S_OK;
        }
        VQDOM_CATCH
    }

    // A copy, so a later loadXML on the document does not alter an error object already handed
    // out.
    ParseFailure failure_;
};
}  // namespace

CComPtr<IXMLDOMParseError> NewParseError(const ParseFailure& failure) {
    return NewObject<IXMLDOMParseError, ParseErrorObject>(failure);
}

}  // namespace vqdom
