// The steps that the XML forms of both file classes share.
#include "xmlform.h"

#include <atlbase.h>
#include <oleauto.h>

#include <cstdint>
#include <string>

#include "dtaushelper_invalidvalue.h"
#include "vqcomdate.h"
#include "vqcomexception.h"
#include "xmldatatypes.h"

IXMLDOMNodePtr XmlFindChild(IXMLDOMNode* parent, const OLECHAR* name) {
    if (parent == nullptr) return nullptr;
    IXMLDOMNode* found = nullptr;
    if (FAILED(parent->selectSingleNode(XmlCallText(name), &found))) return nullptr;
    return IXMLDOMNodePtr(found, false);
}

IXMLDOMNodePtr XmlRequireChild(IXMLDOMNode* parent, const OLECHAR* name) {
    if (parent == nullptr) _com_issue_error(E_POINTER);
    IXMLDOMNode* found = nullptr;
    const HRESULT result = parent->selectSingleNode(XmlCallText(name), &found);
    if (FAILED(result)) _com_issue_errorex(result, parent, __uuidof(IXMLDOMNode));
    IXMLDOMNodePtr child(found, false);
    if (child == nullptr) _com_issue_error(E_POINTER);
    return child;
}

vqCOM::BString XmlText(IXMLDOMNode* node) {
    if (node == nullptr) _com_issue_error(E_POINTER);
    vqCOM::BString text;
    VQCOM_THROW_IF_FAILED(node->get_text(text.GetAddress()));
    return text;
}

LONG XmlLeadingNumber(IXMLDOMNode* node, const OLECHAR* name) {
    // The digits are read here rather than by the string's own leading-number reader, which
    // wraps: a number beyond the property's range would become another, valid one.
    const vqCOM::BString text = XmlText(node);
    int64_t value = 0;
    for (const OLECHAR* at = text.c_str(); *at >= u'0' && *at <= u'9'; ++at) {
        value = value * 10 + (*at - u'0');
        if (value > INT32_MAX) ThrowInvalidValue(XmlFieldId(name).c_str(), text.c_str());
    }
    return static_cast<LONG>(value);
}

void XmlAddDateValue(IXMLDOMNode* parent, const OLECHAR* name, DATE value) {
    SYSTEMTIME date{};
    if (!VariantTimeToSystemTime(value, &date)) return;
    XmlAddDateElement(parent, name, date);
}

std::optional<DATE> XmlFindDateValue(IXMLDOMNode* parent, const OLECHAR* name) {
    const std::u16string path = std::u16string(name) + u"/DATE";
    IXMLDOMNodePtr date = XmlFindChild(parent, path.c_str());
    if (date == nullptr) return std::nullopt;
    // A date that is none would otherwise stand as the zero date, which means "no date".
    const std::optional<SYSTEMTIME> calendar = XmlReadCalendarDate(date);
    if (!calendar) {
        const _bstr_t shown = date->Getxml();
        ThrowInvalidValue(XmlFieldId(name).c_str(), shown.length() > 0 ? static_cast<const OLECHAR*>(shown) : u"");
    }
    return static_cast<DATE>(vqCOM::Date(*calendar));
}

void XmlAddAmountElement(IXMLDOMNode* parent, const OLECHAR* name, CURRENCY amount, const OLECHAR* currency) {
    IXMLDOMElementPtr element = IXMLDOMNodePtr(parent)->GetownerDocument()->createElement(_bstr_t(name));
    XmlWriteValue(element, currency, amount);
    XmlAppendChild(parent, element);
}

vqCOM::BString XmlCurrencyText(IXMLDOMNode* value) {
    IXMLDOMNodePtr currency = IXMLDOMNodePtr(value)->Getattributes()->getNamedItem(_bstr_t(u"CURRENCY"));
    if (currency == nullptr) _com_issue_error(E_POINTER);
    return XmlText(currency);
}

void XmlCheckText(const char* fieldId, const vqCOM::BString& given, const vqCOM::BString& computed) {
    if (given.CompareNoCase(computed) != 0) ThrowInvalidValue(fieldId, given.c_str());
}

IXMLDOMElementPtr XmlLoadDocumentElement(BSTR xml, WORD dtdId) {
    // The DTDs are resources of this module, which _Module knows from DllMain.
    IXMLDOMDocumentPtr document = XmlLoadClientText(xml, dtdId, _Module.GetResourceInstance());
    return document->GetdocumentElement();
}
