// The steps that the XML forms of both file classes take alike, above the value forms of
// xmldatatypes.h: finding a child element that the reader needs or may skip, reading a child's
// text or leading number, a DATE property as a date element and back, the cross-check of a total
// that the document gives, and loading a client's text against a DTD of the module.
//
// The DTDs leave every field child optional, while the readers need some of them: a needed child
// that is missing raises _com_error with E_POINTER, so the client gets that code without an error
// object of the system's own. Failing DOM calls raise _com_error with the DOM's HRESULT.
#pragma once

#include <windows.h>

#include <msxml_wrappers.h>

#include <optional>

#include "vqcombstring.h"

// The first node that the name selects under parent (an element name, or a path of them such as
// "Amount/VALUE"); NULL when there is none or when the selection fails (an optional child).
IXMLDOMNodePtr XmlFindChild(IXMLDOMNode* parent, const OLECHAR* name);
// The same for a child that the reader needs: a missing one raises E_POINTER, a failing selection
// its HRESULT.
IXMLDOMNodePtr XmlRequireChild(IXMLDOMNode* parent, const OLECHAR* name);

// The node's text as the DOM gives it.
vqCOM::BString XmlText(IXMLDOMNode* node);
// The value of the decimal digits at the start of the node's text, as the 32-bit property value;
// 0 when the text does not start with a digit (a sign or a blank in front is not recognised). A
// value beyond the 32-bit range raises the invalid-value error for the element name with the text.
LONG XmlLeadingNumber(IXMLDOMNode* node, const OLECHAR* name);

// Appends the element holding the calendar date of the value (XmlAddDateElement); nothing when the
// value has no calendar date. The time of day is not carried.
void XmlAddDateValue(IXMLDOMNode* parent, const OLECHAR* name, DATE value);
// The date of the "DATE" child of parent's child element name, at midnight; nothing when either
// element is missing. A "DATE" whose attributes form no calendar date (XmlReadCalendarDate) raises
// the invalid-value error for the element name with the "DATE" element's XML text.
std::optional<DATE> XmlFindDateValue(IXMLDOMNode* parent, const OLECHAR* name);

// Appends the element holding a "VALUE" of the amount with the currency text (XmlWriteValue), also
// for the amount 0, which XmlAddValueElement leaves out: a reader that needs the element can then
// load the document back.
void XmlAddAmountElement(IXMLDOMNode* parent, const OLECHAR* name, CURRENCY amount, const OLECHAR* currency);
// The text of the "CURRENCY" attribute of a "VALUE" element; a missing attribute raises E_POINTER.
vqCOM::BString XmlCurrencyText(IXMLDOMNode* value);

// Unless the given text equals the computed one (the case of A to Z ignored, an absent text equal to
// an empty one), raises the invalid-value error for fieldId with the given text.
void XmlCheckText(const char* fieldId, const vqCOM::BString& given, const vqCOM::BString& computed);

// The document element of xml after the two-pass validated load against the module's DTD resource
// dtdId (XmlLoadWithDtd); a text that does not parse or validate raises the parser's error.
IXMLDOMElementPtr XmlLoadDocumentElement(BSTR xml, WORD dtdId);
