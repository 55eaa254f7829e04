// The XML DOM interfaces of the platform's DOM component (class DOMDocument, ProgID
// "MSXML.DOMDocument"): the dual interfaces that the module calls, with their documented ids and
// the members it uses, in their documented relative order. Their IDispatch parts answer
// GetTypeInfoCount with 0 and E_NOTIMPL for the rest: every caller binds through the vtable.
//
// Behaviour that clients of this component rely on:
//
// - Text and white space. On load, a text node that holds only white space (blank, tab, LF)
//   is dropped unless xml:space="preserve" is in effect for it (given in the document or as a DTD
//   default); CDATA sections are always kept. Any other text is kept exactly as parsed: `text`
//   never trims. The `text` of an element or of the document is the concatenation of all its
//   descendant text and CDATA content in document order; of an attribute its value; of a text,
//   CDATA section or processing instruction its content. So an element "<N> 5</N>" has the text
//   " 5", "<N>  </N>" has the empty text, and "<N><![CDATA[ ]]></N>" the text " ".
//   Line ends are normalised to LF by the parser, as XML requires; text set through `text`
//   keeps its CR characters, which the serialisation writes as character references. So a CR
//   in a loaded tree comes from a reference and is content, never dropped as white space. A
//   CDATA section, which cannot hold a reference, is written with its CR LF pairs as they are
//   (they read back as LF) and with every other CR as a reference between two sections: a
//   document that the DOM writes reads back with the same lines.
// - Parsing never fetches anything: no external entity, no external DTD subset, no network or
//   file access, no catalogue. A document that refers to an external entity or, while being
//   validated, to an external DTD subset fails with XML_E_EXTERNALREFUSED. Entity expansion and
//   element nesting are bounded (an expansion bomb fails with XML_E_ENTITY, nesting deeper than
//   256 with XML_E_LIMIT).
// - Validation on parse (validateOnParse, on by default): a text with a document type
//   declaration must be valid against its internal subset; a text without one only has to be
//   well-formed. Attribute defaults of the DTD appear in the tree either way.
// - loadXML returns S_FALSE with VARIANT_FALSE when the text does not parse or validate; the
//   document is then empty and parseError describes the first error: one of the codes below, a
//   reason that ends in CR LF, the text of the line (srcText), the 1-based line and position.
// - The serialisation (`xml`) writes no declaration of its own; the XML declaration of a loaded
//   text, and one made with createProcessingInstruction("xml", ...), is the processing
//   instruction "xml" at the head of the document and appears once. Each top-level node of a
//   document is followed by CR LF; nothing else is added (no indentation). The `xml` of the
//   document element carries no declaration.
// - appendChild moves the node to the end of the parent's children; it refuses with E_INVALIDARG
//   what the parent cannot hold (a node of another document or implementation, the parent or an
//   ancestor of it, a document, attribute or DTD node, a second document element, text at
//   document level, any child of a node that holds only text). Setting `text` on the document
//   fails with E_FAIL; texts with a NUL character, which XML cannot carry, and names that are no
//   XML names fail with E_INVALIDARG.
// - `selectSingleNode` and `selectNodes` take XPath 1.0 expressions relative to the node, such as
//   "CreationDate/DATE"; selectSingleNode answers S_FALSE and NULL when nothing matches, and
//   both fail with E_INVALIDARG for an expression that is no XPath or selects no nodes. The
//   ownerDocument of the document itself is NULL (S_FALSE), as the DOM defines it.
// - A document is used by one thread at a time (reference counts are thread-safe).
#pragma once

#include <oaidl.h>

// ---- parse error codes -----------------------------------------------------------------------
// Negative codes in the range that MSXML uses for its parser, one per kind of error, so that a
// caller that hands the code on gives its client a useful HRESULT.
// Not well-formed:
#define XML_E_NOTWELLFORMED _HRESULT_TYPEDEF_(0xC00CE500L)    // any other syntax error
#define XML_E_BADCHARACTER _HRESULT_TYPEDEF_(0xC00CE501L)     // a character or encoding error
#define XML_E_TAGMISMATCH _HRESULT_TYPEDEF_(0xC00CE502L)      // end tag does not match its start tag
#define XML_E_ENTITY _HRESULT_TYPEDEF_(0xC00CE503L)           // undeclared, looping or too large entity
#define XML_E_EXTERNALREFUSED _HRESULT_TYPEDEF_(0xC00CE504L)  // external entity or DTD, never fetched
#define XML_E_LIMIT _HRESULT_TYPEDEF_(0xC00CE505L)            // nesting depth or size beyond the limit
#define XML_E_MISSINGROOT _HRESULT_TYPEDEF_(0xC00CE558L)      // no document element (empty text)
// Not valid against the document type declaration:
#define XML_E_INVALID _HRESULT_TYPEDEF_(0xC00CE010L)              // any other validity error
#define XML_E_INVALIDCONTENT _HRESULT_TYPEDEF_(0xC00CE011L)       // content breaks the content model
#define XML_E_UNDECLAREDELEMENT _HRESULT_TYPEDEF_(0xC00CE012L)    // element not declared
#define XML_E_ROOTNAME _HRESULT_TYPEDEF_(0xC00CE013L)             // root differs from the DOCTYPE name
#define XML_E_MISSINGATTRIBUTE _HRESULT_TYPEDEF_(0xC00CE014L)     // #REQUIRED attribute missing
#define XML_E_ATTRIBUTEVALUE _HRESULT_TYPEDEF_(0xC00CE015L)       // value not in the list, or not #FIXED's
#define XML_E_UNDECLAREDATTRIBUTE _HRESULT_TYPEDEF_(0xC00CE016L)  // attribute not declared

// ---- interface and class ids -----------------------------------------------------------------
DEFINE_GUID(IID_IXMLDOMNode, 0x2933BF80, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMDocument, 0x2933BF81, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMNodeList, 0x2933BF82, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMNamedNodeMap, 0x2933BF83, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMCharacterData, 0x2933BF84, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMElement, 0x2933BF86, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMText, 0x2933BF87, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMProcessingInstruction, 0x2933BF89, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E,
            0x60);
DEFINE_GUID(IID_IXMLDOMCDATASection, 0x2933BF8A, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMParseError, 0x3EFAA426, 0x272F, 0x11D2, 0x83, 0x6F, 0x00, 0x00, 0xF8, 0x7A, 0x77, 0x82);
DEFINE_GUID(CLSID_DOMDocument, 0x2933BF90, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);

struct IXMLDOMNode;
struct IXMLDOMDocument;
struct IXMLDOMElement;
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMParseError;
struct IXMLDOMCDATASection;
struct IXMLDOMProcessingInstruction;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// Any node of a document, the document included.
struct IXMLDOMNode : public IDispatch {
    STDMETHOD(get_attributes)(IXMLDOMNamedNodeMap** attributeMap) PURE;
    STDMETHOD(appendChild)(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) PURE;
    STDMETHOD(get_ownerDocument)(IXMLDOMDocument** DOMDocument) PURE;
    STDMETHOD(get_text)(BSTR* text) PURE;
    STDMETHOD(put_text)(BSTR text) PURE;
    STDMETHOD(get_xml)(BSTR* xmlString) PURE;
    STDMETHOD(selectNodes)(BSTR queryString, IXMLDOMNodeList** resultList) PURE;
    STDMETHOD(selectSingleNode)(BSTR queryString, IXMLDOMNode** resultNode) PURE;
};

// The nodes that hold character data.
struct IXMLDOMCharacterData : public IXMLDOMNode {};
struct IXMLDOMText : public IXMLDOMCharacterData {};
struct IXMLDOMCDATASection : public IXMLDOMText {};
struct IXMLDOMProcessingInstruction : public IXMLDOMNode {};

// An element.
struct IXMLDOMElement : public IXMLDOMNode {
    // value: VT_BSTR text, or a number (VT_I4, VT_I2 ...) written in decimal.
    STDMETHOD(setAttribute)(BSTR name, VARIANT value) PURE;
};

// The attributes of an element.
struct IXMLDOMNamedNodeMap : public IDispatch {
    // S_FALSE and NULL when there is no attribute of that name.
    STDMETHOD(getNamedItem)(BSTR name, IXMLDOMNode** namedItem) PURE;
};

// The result of selectNodes, a snapshot in document order.
struct IXMLDOMNodeList : public IDispatch {
    // S_FALSE and NULL for an index outside 0 to length - 1.
    STDMETHOD(get_item)(LONG index, IXMLDOMNode** listItem) PURE;
    STDMETHOD(get_length)(LONG* listLength) PURE;
};

// The outcome of the last load: errorCode 0 after a successful one.
struct IXMLDOMParseError : public IDispatch {
    STDMETHOD(get_errorCode)(LONG* errorCode) PURE;
    STDMETHOD(get_reason)(BSTR* reasonString) PURE;
    STDMETHOD(get_srcText)(BSTR* sourceString) PURE;
    STDMETHOD(get_line)(LONG* lineNumber) PURE;
    STDMETHOD(get_linepos)(LONG* linePosition) PURE;
};

// The document: the root of the tree, the factory of its nodes and the parser.
struct IXMLDOMDocument : public IXMLDOMNode {
    STDMETHOD(get_documentElement)(IXMLDOMElement** DOMElement) PURE;
    STDMETHOD(createElement)(BSTR tagName, IXMLDOMElement** element) PURE;
    STDMETHOD(createCDATASection)(BSTR data, IXMLDOMCDATASection** cdata) PURE;
    STDMETHOD(createProcessingInstruction)(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) PURE;
    STDMETHOD(get_parseError)(IXMLDOMParseError** errorObj) PURE;
    STDMETHOD(get_async)(VARIANT_BOOL* isAsync) PURE;
    STDMETHOD(put_async)(VARIANT_BOOL isAsync) PURE;
    // Always synchronous; S_FALSE with VARIANT_FALSE when the text does not parse or validate.
    STDMETHOD(loadXML)(BSTR bstrXML, VARIANT_BOOL* isSuccessful) PURE;
    STDMETHOD(get_validateOnParse)(VARIANT_BOOL* isValidating) PURE;
    STDMETHOD(put_validateOnParse)(VARIANT_BOOL isValidating) PURE;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

DECLARE_UUIDOF(IXMLDOMNode, IID_IXMLDOMNode);
DECLARE_UUIDOF(IXMLDOMDocument, IID_IXMLDOMDocument);
DECLARE_UUIDOF(IXMLDOMNodeList, IID_IXMLDOMNodeList);
DECLARE_UUIDOF(IXMLDOMNamedNodeMap, IID_IXMLDOMNamedNodeMap);
DECLARE_UUIDOF(IXMLDOMCharacterData, IID_IXMLDOMCharacterData);
DECLARE_UUIDOF(IXMLDOMElement, IID_IXMLDOMElement);
DECLARE_UUIDOF(IXMLDOMText, IID_IXMLDOMText);
DECLARE_UUIDOF(IXMLDOMProcessingInstruction, IID_IXMLDOMProcessingInstruction);
DECLARE_UUIDOF(IXMLDOMCDATASection, IID_IXMLDOMCDATASection);
DECLARE_UUIDOF(IXMLDOMParseError, IID_IXMLDOMParseError);
