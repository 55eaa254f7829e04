// The XML value forms that both bank formats share in their XML documents, over the MSXML DOM
// through the compiler's COM support wrappers: new documents with their XML declaration, the
// text, whole-number, date and amount elements, and the two-pass load that validates a client's
// text against a DTD carried in the module's resources.
//
// A failing DOM call raises _com_error with the DOM's HRESULT (E_POINTER for a missing node or
// document); a text that does not parse or validate raises vqCOM::Error with the parser's code.
#pragma once

#include <windows.h>

#include <atlbase.h>

#include <msxml_wrappers.h>

#include <optional>
#include <string>

// Text, numbers and currency names in 8-bit form are converted with the ANSI code page.

// A new document, validating on parse, holding only the XML declaration
// <?xml version="1.0" encoding="<encoding>"?>; a failure to add the declaration is ignored.
IXMLDOMDocumentPtr XmlNewDocument(const char* encoding);

// A BSTR of the text for one DOM call: one allocation, where a _bstr_t takes two. NULL stays
// NULL; out of memory raises E_OUTOFMEMORY, as _bstr_t does.
CComBSTR XmlCallText(const OLECHAR* text);

// Appends child to parent as appendChild does, without asking for the child back.
void XmlAppendChild(IXMLDOMNode* parent, IXMLDOMNode* child);

// Appends an element holding the text: empty for a NULL or empty text, the text as content when it
// holds no line break, else one CDATA section holding the text unchanged.
void XmlAddTextElement(IXMLDOMNode* parent, const OLECHAR* name, const OLECHAR* text);
void XmlAddTextElement(IXMLDOMNode* parent, const char* name, const char* text);

// Appends an element holding the value in decimal.
void XmlAddNumberElement(IXMLDOMNode* parent, const OLECHAR* name, LONG value);
void XmlAddNumberElement(IXMLDOMNode* parent, const char* name, LONG value);

// Appends an element holding a "DATE" (see XmlWriteDate); nothing when year, month and day are 0.
void XmlAddDateElement(IXMLDOMNode* parent, const OLECHAR* name, const SYSTEMTIME& date);
// Appends <DATE YEAR=".." MONTH=".." DAY=".."/> to node.
void XmlWriteDate(IXMLDOMNode* node, const SYSTEMTIME& date);

// Appends an element holding a "VALUE" (see XmlWriteValue); nothing for the amount 0.
void XmlAddValueElement(IXMLDOMNode* parent, const OLECHAR* name, CURRENCY amount, const OLECHAR* currency);
// Appends <VALUE PREFIX="+|-" CURRENCY="..">magnitude</VALUE>: the magnitude in English notation
// without grouping or trailing zeros, the sign only in PREFIX.
void XmlWriteValue(IXMLDOMNode* node, const OLECHAR* currency, CURRENCY amount);
void XmlWriteValue(IXMLDOMNode* node, const char* currency, CURRENCY amount);

// The year, month and day of a "DATE" element's attributes (each read like the C library's atoi,
// saturating at the limits of long; a missing one is 0); every other field 0. A NULL element gives
// all fields 0.
SYSTEMTIME XmlReadDate(IXMLDOMNode* element);
// The same when each attribute is a whole number of at most 16 bits (digits only, blanks around
// them allowed) and together they form a calendar date; nothing otherwise. A NULL element raises
// E_POINTER.
std::optional<SYSTEMTIME> XmlReadCalendarDate(IXMLDOMNode* element);
// The amount of a "VALUE" element, negative when its PREFIX is "-"; a missing PREFIX raises
// E_POINTER. The text must have the form XmlWriteValue writes ("." as the decimal point, at most
// four decimals, no sign, grouping or blanks) and fit the range of CURRENCY; any other text raises
// the invalid-value error for the field id name (the element holding the "VALUE") with the text.
CURRENCY XmlReadValue(IXMLDOMNode* element, const OLECHAR* name);
// An element name as the field id of the invalid-value error (the names are ASCII).
std::string XmlFieldId(const OLECHAR* name);

// Loads xml into a new document, checking it is well-formed (and valid against its own document
// type declaration), then loads its root element again behind the DTD text (NULL puts nothing) and
// returns the document holding that second load. Nothing external is ever fetched.
IXMLDOMDocumentPtr XmlLoadValidated(const OLECHAR* xml, const OLECHAR* dtd);
IXMLDOMDocumentPtr XmlLoadValidated(const char* xml, const char* dtd);
// XmlLoadValidated with the DTD of the module's resource resourceId (type 23, else type "DTD");
// without either resource the text is only checked to be well-formed.
IXMLDOMDocumentPtr XmlLoadWithDtd(const OLECHAR* xml, WORD resourceId, HMODULE module);
// XmlLoadWithDtd of a client's BSTR (NULL is the empty text), read in place without a copy of its
// text; a BSTR with a NUL inside is read up to the NUL, as XmlLoadWithDtd reads it.
IXMLDOMDocumentPtr XmlLoadClientText(BSTR xml, WORD resourceId, HMODULE module);

// Appends "ACCOUNT" with "ACCOUNTID" (NAME only when not empty, CURRENCY) and "FI" (the bank code,
// NAME only when not empty, COUNTRY).
void XmlWriteAccount(IXMLDOMNode* parent, const char* accountId, const char* holderName, const char* currency,
                     LONG bankCode, const char* bankName, LONG country);
// Appends "ADDRESS" with NAME, a second NAME, STREET, CITY_CODE and CITY, each but the first NAME
// only when not empty (not 0).
void XmlWriteAddress(IXMLDOMNode* parent, const char* name, const char* secondName, const char* street, LONG cityCode,
                     const char* city);
