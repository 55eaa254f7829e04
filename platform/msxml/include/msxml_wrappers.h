// Smart pointers for the DOM interfaces in the form that the compiler's type-library import gives
// them (IXMLDOMDocumentPtr, IXMLDOMNodePtr ...): through `->` they offer the throwing wrappers
// (loadXML(_bstr_t) -> VARIANT_BOOL, GetdocumentElement(), Gettext(), Puttext(_bstr_t),
// selectSingleNode(_bstr_t) -> IXMLDOMNodePtr ...) and the raw forms (raw_loadXML, raw_createElement
// ...; properties as get_X and put_X), which return the HRESULT. A wrapper raises _com_error with
// the HRESULT of a failing call; S_FALSE is no failure, so a selection that finds nothing gives a
// NULL pointer and a load that fails gives VARIANT_FALSE. `->` on a NULL pointer raises E_POINTER.
//
// The wrappers sit in the pointers rather than in redeclared interfaces, so every call goes
// through the interfaces of msxml.h that the component implements. Link comsupp.
#pragma once

#include <comdef.h>
#include <msxml.h>

namespace msxml_wrappers {

// Raises a failed HRESULT with the error object that the interface `iid` of `object` left.
inline HRESULT Check(HRESULT hr, IUnknown* object, REFIID iid) {
    // Only codes with the failure bit set raise. S_FALSE passes this test and is returned, so the
    // callers must be ready for a call that succeeded and delivered nothing.
    if (FAILED(hr)) _com_issue_errorex(hr, object, iid);
    return hr;
}

// A counted interface pointer whose `->` yields the wrapper calls `Calls` for the interface.
template <class Interface, const IID* InterfaceId, class Calls>
class DomPtr : public _com_ptr_t<_com_IIID<Interface, InterfaceId>> {
    using Base = _com_ptr_t<_com_IIID<Interface, InterfaceId>>;

public:
    using Base::Base;
    using Base::operator=;
    // Inherited constructors leave out the base's own copy and move constructors, so this one and
    // the next are spelled out. They let a plain Base pointer turn into a DomPtr.
    DomPtr(const Base& other) : Base(other) {}
    DomPtr(Base&& other) noexcept : Base(std::move(other)) {}

    // The result is a small object by value, and the language applies `->` again to it. So
    // `node->Gettext()` runs this check, builds the calls object, goes through its own `->` and
    // then calls Gettext. That temporary lives to the end of the full expression and holds no
    // reference of its own.
    Calls operator->() const {
        if (this->GetInterfacePtr() == nullptr) _com_issue_error(E_POINTER);
        return Calls(this->GetInterfacePtr());
    }
};

// The pointer aliases below name these classes as template arguments, while the classes return
// those same pointers. Declaring them first breaks the circle: a class has to be complete only
// where `->` is really used, because the body of a template member is instantiated on use.
class NodeCallsFinal;
class ElementCalls;
class DocumentCalls;
class CDATASectionCalls;
class ProcessingInstructionCalls;
class NamedNodeMapCalls;
class NodeListCalls;
class ParseErrorCalls;

}  // namespace msxml_wrappers

using IXMLDOMNodePtr = msxml_wrappers::DomPtr<IXMLDOMNode, &IID_IXMLDOMNode, msxml_wrappers::NodeCallsFinal>;
using IXMLDOMElementPtr = msxml_wrappers::DomPtr<IXMLDOMElement, &IID_IXMLDOMElement, msxml_wrappers::ElementCalls>;
using IXMLDOMDocumentPtr = msxml_wrappers::DomPtr<IXMLDOMDocument, &IID_IXMLDOMDocument, msxml_wrappers::DocumentCalls>;
using IXMLDOMCDATASectionPtr =
    msxml_wrappers::DomPtr<IXMLDOMCDATASection, &IID_IXMLDOMCDATASection, msxml_wrappers::CDATASectionCalls>;
using IXMLDOMProcessingInstructionPtr =
    msxml_wrappers::DomPtr<IXMLDOMProcessingInstruction, &IID_IXMLDOMProcessingInstruction,
                           msxml_wrappers::ProcessingInstructionCalls>;
using IXMLDOMNamedNodeMapPtr =
    msxml_wrappers::DomPtr<IXMLDOMNamedNodeMap, &IID_IXMLDOMNamedNodeMap, msxml_wrappers::NamedNodeMapCalls>;
using IXMLDOMNodeListPtr = msxml_wrappers::DomPtr<IXMLDOMNodeList, &IID_IXMLDOMNodeList, msxml_wrappers::NodeListCalls>;
using IXMLDOMParseErrorPtr =
    msxml_wrappers::DomPtr<IXMLDOMParseError, &IID_IXMLDOMParseError, msxml_wrappers::ParseErrorCalls>;

namespace msxml_wrappers {

// The calls of one interface pointer; `->` on it gives itself, so that `pointer->call()` works.
template <class Interface, const IID* InterfaceId, class Self>
class CallsBase {
public:
    // The pointer is borrowed without AddRef. The smart pointer that made this object must outlive
    // it, so do not store a calls object.
    explicit CallsBase(Interface* pointer) : p_(pointer) {}
    // The cast holds because Self is the class that derives from this base and passes itself as
    // the argument.
    Self* operator->() { return static_cast<Self*>(this); }

protected:
    // This name hides the free function, hence the qualified call. It adds the interface pointer
    // and its id, which the error object look-up needs.
    HRESULT Check(HRESULT hr) const { return msxml_wrappers::Check(hr, p_, *InterfaceId); }
    // The out-parameter of `call(&result)` as a smart pointer, a _bstr_t or a plain value.
    template <class Ptr, class Call>
    Ptr FetchPointer(Call call) {
        // The callee hands over a reference with the out-parameter, so `false` tells the smart
        // pointer to adopt it without another AddRef; with `true` the object would leak. A failing
        // call throws before anything is wrapped. S_FALSE with NULL gives an empty pointer.
        typename Ptr::Interface* result = nullptr;
        Check(call(&result));
        return Ptr(result, false);
    }
    template <class Call>
    _bstr_t FetchText(Call call) {
        // As with the pointers, `false` makes the _bstr_t take over the string it was given and
        // free it later, without a copy.
        BSTR result = nullptr;
        Check(call(&result));
        return _bstr_t(result, false);
    }
    template <class Value, class Call>
    Value FetchValue(Call call) {
        // The value starts at zero and is also returned on S_FALSE. That is how VARIANT_FALSE from
        // a failed load reaches the caller instead of an exception.
        Value result{};
        Check(call(&result));
        return result;
    }
    Interface* p_;
};

// The calls shared by every kind of node. Interface is the concrete interface, so inherited
// methods are reached through its own vtable with no QueryInterface. Each throwing call goes
// through the raw form of the same class and adds the check and the ownership. `this->` is needed
// because the base depends on the template parameters, and `template` marks FetchPointer as a
// template for the parser.
template <class Interface, const IID* InterfaceId, class Self>
class NodeCalls : public CallsBase<Interface, InterfaceId, Self> {
    using Base = CallsBase<Interface, InterfaceId, Self>;

public:
    using Base::Base;

    // The lambda's `auto` becomes the address type of the local variable in FetchPointer, here
    // IXMLDOMNamedNodeMap**.
    IXMLDOMNamedNodeMapPtr Getattributes() {
        return this->template FetchPointer<IXMLDOMNamedNodeMapPtr>([&](auto out) { return get_attributes(out); });
    }
    // newChild is only lent for the call. A child that the parent cannot hold raises _com_error
    // with E_INVALIDARG.
    IXMLDOMNodePtr appendChild(IXMLDOMNode* newChild) {
        return this->template FetchPointer<IXMLDOMNodePtr>([&](auto out) { return raw_appendChild(newChild, out); });
    }
    // Empty when called on the document itself, since that answer is S_FALSE with NULL.
    IXMLDOMDocumentPtr GetownerDocument() {
        return this->template FetchPointer<IXMLDOMDocumentPtr>([&](auto out) { return get_ownerDocument(out); });
    }
    _bstr_t Gettext() {
        return this->FetchText([&](BSTR* out) { return get_text(out); });
    }
    // The by-value _bstr_t owns the string for the length of the call and converts to the BSTR
    // that the raw form takes.
    void Puttext(_bstr_t text) { this->Check(put_text(text)); }
    _bstr_t Getxml() {
        return this->FetchText([&](BSTR* out) { return get_xml(out); });
    }
    IXMLDOMNodeListPtr selectNodes(_bstr_t queryString) {
        return this->template FetchPointer<IXMLDOMNodeListPtr>(
            [&](auto out) { return raw_selectNodes(queryString, out); });
    }
    // Test the result before using it. If "A/B" matches nothing,
    // `node->selectSingleNode("A/B")->Gettext()` raises E_POINTER at the second arrow.
    IXMLDOMNodePtr selectSingleNode(_bstr_t queryString) {
        return this->template FetchPointer<IXMLDOMNodePtr>(
            [&](auto out) { return raw_selectSingleNode(queryString, out); });
    }

    // From here on come the raw forms. They never check the result, so a caller sees S_FALSE and
    // failures alike, and must itself release the pointers and free the strings it receives.
    HRESULT get_attributes(IXMLDOMNamedNodeMap** attributeMap) { return this->p_->get_attributes(attributeMap); }
    HRESULT raw_appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) {
        return this->p_->appendChild(newChild, outNewChild);
    }
    HRESULT get_ownerDocument(IXMLDOMDocument** document) { return this->p_->get_ownerDocument(document); }
    HRESULT get_text(BSTR* text) { return this->p_->get_text(text); }
    HRESULT put_text(BSTR text) { return this->p_->put_text(text); }
    HRESULT get_xml(BSTR* xmlString) { return this->p_->get_xml(xmlString); }
    HRESULT raw_selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) {
        return this->p_->selectNodes(queryString, resultList);
    }
    HRESULT raw_selectSingleNode(BSTR queryString, IXMLDOMNode** resultNode) {
        return this->p_->selectSingleNode(queryString, resultNode);
    }
};

// Adds no calls. It exists because NodeCalls needs a class to name as Self, and plain nodes have
// no calls beyond the shared ones.
class NodeCallsFinal : public NodeCalls<IXMLDOMNode, &IID_IXMLDOMNode, NodeCallsFinal> {
public:
    using NodeCalls::NodeCalls;
};

class CDATASectionCalls : public NodeCalls<IXMLDOMCDATASection, &IID_IXMLDOMCDATASection, CDATASectionCalls> {
public:
    using NodeCalls::NodeCalls;
};

class ProcessingInstructionCalls
    : public NodeCalls<IXMLDOMProcessingInstruction, &IID_IXMLDOMProcessingInstruction, ProcessingInstructionCalls> {
public:
    using NodeCalls::NodeCalls;
};

// Here the base is a fixed specialisation, not a dependent one, so p_, Check and FetchPointer are
// found without `this->`.
class ElementCalls : public NodeCalls<IXMLDOMElement, &IID_IXMLDOMElement, ElementCalls> {
public:
    using NodeCalls::NodeCalls;

    // The VARIANT passed on is a bitwise copy of the caller's value, and the caller's _variant_t
    // still owns and clears the content. The returned code can only be a success code.
    HRESULT setAttribute(_bstr_t name, const _variant_t& value) { return Check(raw_setAttribute(name, value)); }
    HRESULT raw_setAttribute(BSTR name, VARIANT value) { return p_->setAttribute(name, value); }
};

class DocumentCalls : public NodeCalls<IXMLDOMDocument, &IID_IXMLDOMDocument, DocumentCalls> {
public:
    using NodeCalls::NodeCalls;

    // Empty when the call succeeds without delivering an element, so test it before using `->`.
    IXMLDOMElementPtr GetdocumentElement() {
        return FetchPointer<IXMLDOMElementPtr>([&](auto out) { return get_documentElement(out); });
    }
    // The new element still has to be put into the tree with appendChild.
    IXMLDOMElementPtr createElement(_bstr_t tagName) {
        return FetchPointer<IXMLDOMElementPtr>([&](auto out) { return raw_createElement(tagName, out); });
    }
    IXMLDOMCDATASectionPtr createCDATASection(_bstr_t data) {
        return FetchPointer<IXMLDOMCDATASectionPtr>([&](auto out) { return raw_createCDATASection(data, out); });
    }
    IXMLDOMProcessingInstructionPtr createProcessingInstruction(_bstr_t target, _bstr_t data) {
        return FetchPointer<IXMLDOMProcessingInstructionPtr>(
            [&](auto out) { return raw_createProcessingInstruction(target, data, out); });
    }
    IXMLDOMParseErrorPtr GetparseError() {
        return FetchPointer<IXMLDOMParseErrorPtr>([&](auto out) { return get_parseError(out); });
    }
    VARIANT_BOOL Getasync() {
        return FetchValue<VARIANT_BOOL>([&](auto out) { return get_async(out); });
    }
    void Putasync(VARIANT_BOOL isAsync) { Check(put_async(isAsync)); }
    // Text that does not parse raises nothing, so the return value must be tested. Compare with
    // VARIANT_FALSE: VARIANT_TRUE is -1, not 1. Failures of the call itself still raise.
    VARIANT_BOOL loadXML(_bstr_t bstrXML) {
        return FetchValue<VARIANT_BOOL>([&](auto out) { return raw_loadXML(bstrXML, out); });
    }
    VARIANT_BOOL GetvalidateOnParse() {
        return FetchValue<VARIANT_BOOL>([&](auto out) { return get_validateOnParse(out); });
    }
    // Takes effect when text is parsed, so set it before loadXML.
    void PutvalidateOnParse(VARIANT_BOOL isValidating) { Check(put_validateOnParse(isValidating)); }

    HRESULT get_documentElement(IXMLDOMElement** element) { return p_->get_documentElement(element); }
    HRESULT raw_createElement(BSTR tagName, IXMLDOMElement** element) { return p_->createElement(tagName, element); }
    HRESULT raw_createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) {
        return p_->createCDATASection(data, cdata);
    }
    HRESULT raw_createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) {
        return p_->createProcessingInstruction(target, data, pi);
    }
    HRESULT get_parseError(IXMLDOMParseError** errorObj) { return p_->get_parseError(errorObj); }
    HRESULT get_async(VARIANT_BOOL* isAsync) { return p_->get_async(isAsync); }
    HRESULT put_async(VARIANT_BOOL isAsync) { return p_->put_async(isAsync); }
    HRESULT raw_loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) { return p_->loadXML(bstrXML, isSuccessful); }
    HRESULT get_validateOnParse(VARIANT_BOOL* isValidating) { return p_->get_validateOnParse(isValidating); }
    HRESULT put_validateOnParse(VARIANT_BOOL isValidating) { return p_->put_validateOnParse(isValidating); }
};

class NamedNodeMapCalls : public CallsBase<IXMLDOMNamedNodeMap, &IID_IXMLDOMNamedNodeMap, NamedNodeMapCalls> {
public:
    using CallsBase::CallsBase;

    // An absent attribute gives an empty pointer, while one with an empty value gives a node whose
    // text is empty.
    IXMLDOMNodePtr getNamedItem(_bstr_t name) {
        return FetchPointer<IXMLDOMNodePtr>([&](auto out) { return raw_getNamedItem(name, out); });
    }
    HRESULT raw_getNamedItem(BSTR name, IXMLDOMNode** namedItem) { return p_->getNamedItem(name, namedItem); }
};

class NodeListCalls : public CallsBase<IXMLDOMNodeList, &IID_IXMLDOMNodeList, NodeListCalls> {
public:
    using CallsBase::CallsBase;

    // Valid indexes run from 0 to Getlength() - 1. Any other gives an empty pointer and no
    // exception.
    IXMLDOMNodePtr Getitem(LONG index) {
        return FetchPointer<IXMLDOMNodePtr>([&](auto out) { return get_item(index, out); });
    }
    LONG Getlength() {
        return FetchValue<LONG>([&](auto out) { return get_length(out); });
    }
    HRESULT get_item(LONG index, IXMLDOMNode** listItem) { return p_->get_item(index, listItem); }
    HRESULT get_length(LONG* listLength) { return p_->get_length(listLength); }
};

// Reads the outcome of a load through the same fetch helpers, so even these calls can raise if a
// property cannot be fetched.
class ParseErrorCalls : public CallsBase<IXMLDOMParseError, &IID_IXMLDOMParseError, ParseErrorCalls> {
public:
    using CallsBase::CallsBase;

    // This is the parser's code delivered as a value, not the HRESULT of the call. A negative
    // value here does not raise by itself.
    LONG GeterrorCode() {
        return FetchValue<LONG>([&](auto out) { return get_errorCode(out); });
    }
    _bstr_t Getreason() {
        return FetchText([&](BSTR* out) { return get_reason(out); });
    }
    _bstr_t GetsrcText() {
        return FetchText([&](BSTR* out) { return get_srcText(out); });
    }
    LONG Getline() {
        return FetchValue<LONG>([&](auto out) { return get_line(out); });
    }
    LONG Getlinepos() {
        return FetchValue<LONG>([&](auto out) { return get_linepos(out); });
    }

    HRESULT get_errorCode(LONG* errorCode) { return p_->get_errorCode(errorCode); }
    HRESULT get_reason(BSTR* reasonString) { return p_->get_reason(reasonString); }
    HRESULT get_srcText(BSTR* sourceString) { return p_->get_srcText(sourceString); }
    HRESULT get_line(LONG* lineNumber) { return p_->get_line(lineNumber); }
    HRESULT get_linepos(LONG* linePosition) { return p_->get_linepos(linePosition); }
};

}  // namespace msxml_wrappers
