// The XML value forms of the bank formats.
#include "xmldatatypes.h"

#include <atlbase.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "dtaushelper_invalidvalue.h"
#include "vqcomexception.h"

namespace {

// English (locale id 9), no user overrides: "." as decimal point, no grouping.
constexpr LCID kEnglish = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL), SORT_DEFAULT);

// `length` bytes of 8-bit text in the system's ANSI code page as UTF-16.
std::u16string FromAnsi(const char* bytes, size_t length) {
    std::u16string text;
    const int units = length > 0 ? MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), nullptr, 0) : 0;
    if (units <= 0) return text;
    text.resize(static_cast<size_t>(units));
    MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), text.data(), units);
    return text;
}

// A NUL-terminated 8-bit text as UTF-16; NULL stays NULL (an empty holder).
class AnsiText {
public:
    explicit AnsiText(const char* text) : m_null(text == nullptr) {
        if (!m_null) m_text = FromAnsi(text, std::strlen(text));
    }
    const OLECHAR* get() const { return m_null ? nullptr : m_text.c_str(); }

private:
    bool m_null;
    std::u16string m_text;
};

std::u16string Decimal(int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::u16string(digits, result.ptr);
}

bool IsEmpty(const OLECHAR* text) { return text == nullptr || *text == 0; }

bool HasLineBreak(const OLECHAR* text) {
    for (; *text != 0; ++text)
        if (*text == u'\r' || *text == u'\n') return true;
    return false;
}

IXMLDOMDocumentPtr OwnerOf(IXMLDOMNode* node) {
    if (node == nullptr) _com_issue_error(E_POINTER);
    IXMLDOMDocumentPtr document = IXMLDOMNodePtr(node)->GetownerDocument();
    if (document == nullptr) _com_issue_error(E_POINTER);
    return document;
}

CComBSTR CallText(const OLECHAR* text) { return XmlCallText(text); }

// The DOM calls that the element helpers make for every element, raising a failure as the
// wrappers do.
IXMLDOMElementPtr CreateElement(const IXMLDOMDocumentPtr& document, const OLECHAR* name) {
    IXMLDOMElement* element = nullptr;
    const HRESULT result = document->raw_createElement(CallText(name), &element);
    if (FAILED(result)) _com_issue_errorex(result, document, __uuidof(IXMLDOMDocument));
    return IXMLDOMElementPtr(element, false);
}

void PutText(IXMLDOMElement* element, const OLECHAR* text) {
    const HRESULT result = element->put_text(CallText(text));
    if (FAILED(result)) _com_issue_errorex(result, element, __uuidof(IXMLDOMElement));
}

void SetAttribute(IXMLDOMElement* element, const OLECHAR* name, const OLECHAR* text) {
    CComBSTR value = CallText(text);
    VARIANT variant;
    variant.vt = VT_BSTR;
    variant.bstrVal = value;
    const HRESULT result = element->setAttribute(CallText(name), variant);
    if (FAILED(result)) _com_issue_errorex(result, element, __uuidof(IXMLDOMElement));
}

IXMLDOMElementPtr NewElement(IXMLDOMNode* node, const OLECHAR* name) { return CreateElement(OwnerOf(node), name); }

// The text of the named attribute, or an empty holder when the element has none.
_bstr_t AttributeText(IXMLDOMNode* element, const OLECHAR* name) {
    IXMLDOMNodePtr attribute = IXMLDOMNodePtr(element)->Getattributes()->getNamedItem(_bstr_t(name));
    return attribute != nullptr ? attribute->Gettext() : _bstr_t();
}

// The C library's atoi on UTF-16: leading white space, one sign, digits up to the first other
// unit; no digits give 0. The value saturates at the limits of long instead of overflowing.
long ParseCInteger(const OLECHAR* text) {
    if (text == nullptr) return 0;
    while (*text == u' ' || (*text >= u'\t' && *text <= u'\r')) ++text;
    const bool negative = *text == u'-';
    if (*text == u'-' || *text == u'+') ++text;
    // The magnitude stops at the first value beyond the range, so no count of digits overflows it.
    constexpr unsigned long long kLimit = static_cast<unsigned long long>(LONG_MAX) + 1;
    unsigned long long magnitude = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        const unsigned digit = static_cast<unsigned>(*text - u'0');
        magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
    }
    if (negative) return magnitude >= kLimit ? LONG_MIN : -static_cast<long>(magnitude);
    return magnitude >= kLimit ? LONG_MAX : static_cast<long>(magnitude);
}

// The unsigned decimal number that the whole text spells, blanks around it allowed; nothing for
// any other text or a value above limit.
std::optional<unsigned long long> ParseWholeNumber(std::u16string_view text, unsigned long long limit) {
    auto blank = [](OLECHAR unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    unsigned long long value = 0;
    for (const OLECHAR unit : text) {
        if (unit < u'0' || unit > u'9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(unit - u'0');
        if (value > limit) return std::nullopt;
    }
    return value;
}

std::u16string_view ViewOf(const _bstr_t& text) {
    return text.length() > 0 ? std::u16string_view(static_cast<const OLECHAR*>(text), text.length())
                             : std::u16string_view();
}

// The count of 1/10000 that a VALUE text spells in the form XmlWriteValue writes: digits, then
// optionally "." and one to four digits. Nothing for any other text, and for a magnitude above
// limit.
std::optional<uint64_t> ParseMagnitude(std::u16string_view text, uint64_t limit) {
    const size_t point = text.find(u'.');
    const std::u16string_view whole = text.substr(0, point);
    const bool hasPoint = point != std::u16string_view::npos;
    const std::u16string_view fraction = hasPoint ? text.substr(point + 1) : std::u16string_view();
    if (whole.empty() || (hasPoint && (fraction.empty() || fraction.size() > 4))) return std::nullopt;
    auto digit = [](OLECHAR unit) { return unit >= u'0' && unit <= u'9'; };
    if (!std::all_of(whole.begin(), whole.end(), digit) || !std::all_of(fraction.begin(), fraction.end(), digit))
        return std::nullopt;
    uint64_t units = 0;
    for (const OLECHAR unit : whole) {
        units = units * 10 + static_cast<unsigned>(unit - u'0');
        if (units > limit / 10000) return std::nullopt;
    }
    units *= 10000;
    uint64_t scale = 1000;
    for (const OLECHAR unit : fraction) {
        units += static_cast<unsigned>(unit - u'0') * scale;
        scale /= 10;
    }
    if (units > limit) return std::nullopt;
    return units;
}

// The parser's error as vqCOM::Error, the line number only for the client's own text.
void ThrowIfParseFailed(const IXMLDOMDocumentPtr& document, bool withLine,
                        const std::source_location& where = std::source_location::current()) {
    IXMLDOMParseErrorPtr parseError = document->GetparseError();
    const LONG code = parseError->GeterrorCode();
    if (code >= 0) return;
    const _bstr_t reason = parseError->Getreason();
    const _bstr_t source = parseError->GetsrcText();
    std::u16string text;
    if (reason.length() > 0) text.append(static_cast<const OLECHAR*>(reason), reason.length());
    text.append(u"Source: ");
    // Only a window of the source line around the error position goes into the message, each cut
    // end marked with "...": a document on one line, as GetXML writes it, would otherwise put all
    // of itself into the message. The parse error's own srcText keeps the whole line.
    constexpr size_t kSourceWindow = 40;
    const std::u16string_view sourceLine(source.length() > 0 ? static_cast<const OLECHAR*>(source) : u"",
                                         source.length());
    const LONG position = parseError->Getlinepos();
    const size_t at = std::min(sourceLine.size(), position > 0 ? static_cast<size_t>(position - 1) : size_t{0});
    size_t first = at > kSourceWindow ? at - kSourceWindow : 0;
    size_t last = std::min(sourceLine.size(), at + kSourceWindow);
    // Never cut between the two halves of a surrogate pair.
    if (first > 0 && sourceLine[first] >= 0xDC00 && sourceLine[first] <= 0xDFFF) --first;
    if (last < sourceLine.size() && sourceLine[last] >= 0xDC00 && sourceLine[last] <= 0xDFFF) ++last;
    if (first > 0) text.append(u"...");
    text.append(sourceLine.substr(first, last - first));
    if (last < sourceLine.size()) text.append(u"...");
    if (withLine) text.append(u"\r\nLine: ").append(Decimal(parseError->Getline()));
    text.append(u"\r\nPos: ").append(Decimal(parseError->Getlinepos()));
    throw vqCOM::Error(code, text.c_str(), VQCOM_LOCATION_OF(where));
}

}  // namespace

CComBSTR XmlCallText(const OLECHAR* text) {
    CComBSTR result(text);
    if (text != nullptr && result.m_str == nullptr) _com_issue_error(E_OUTOFMEMORY);
    return result;
}

void XmlAppendChild(IXMLDOMNode* parent, IXMLDOMNode* child) {
    if (parent == nullptr) _com_issue_error(E_POINTER);
    const HRESULT result = parent->appendChild(child, nullptr);
    if (FAILED(result)) _com_issue_errorex(result, parent, __uuidof(IXMLDOMNode));
}

IXMLDOMDocumentPtr XmlNewDocument(const char* encoding) {
    IXMLDOMDocumentPtr document;
    document.CreateInstance(u"MSXML.DOMDocument");
    document->PutvalidateOnParse(VARIANT_TRUE);
    std::u16string data = u"version=\"1.0\" encoding=\"";
    const AnsiText name(encoding);
    if (name.get() != nullptr) data.append(name.get());
    data.append(u"\"");
    try {
        document->appendChild(document->createProcessingInstruction(_bstr_t(u"xml"), _bstr_t(data.c_str())));
    } catch (const _com_error&) {
        // Without its declaration the document is still usable; its text then has none.
    }
    return document;
}

void XmlAddTextElement(IXMLDOMNode* parent, const OLECHAR* name, const OLECHAR* text) {
    const IXMLDOMDocumentPtr document = OwnerOf(parent);
    IXMLDOMElementPtr element = CreateElement(document, name);
    if (!IsEmpty(text)) {
        if (HasLineBreak(text))
            XmlAppendChild(element, document->createCDATASection(_bstr_t(text)));
        else
            PutText(element, text);
    }
    XmlAppendChild(parent, element);
}

void XmlAddTextElement(IXMLDOMNode* parent, const char* name, const char* text) {
    XmlAddTextElement(parent, AnsiText(name).get(), AnsiText(text).get());
}

void XmlAddNumberElement(IXMLDOMNode* parent, const OLECHAR* name, LONG value) {
    XmlAddTextElement(parent, name, Decimal(value).c_str());
}

void XmlAddNumberElement(IXMLDOMNode* parent, const char* name, LONG value) {
    XmlAddNumberElement(parent, AnsiText(name).get(), value);
}

void XmlAddDateElement(IXMLDOMNode* parent, const OLECHAR* name, const SYSTEMTIME& date) {
    if (date.wYear == 0 && date.wMonth == 0 && date.wDay == 0) return;
    IXMLDOMElementPtr element = NewElement(parent, name);
    XmlWriteDate(element, date);
    XmlAppendChild(parent, element);
}

void XmlWriteDate(IXMLDOMNode* node, const SYSTEMTIME& date) {
    IXMLDOMElementPtr element = NewElement(node, u"DATE");
    SetAttribute(element, u"YEAR", Decimal(date.wYear).c_str());
    SetAttribute(element, u"MONTH", Decimal(date.wMonth).c_str());
    SetAttribute(element, u"DAY", Decimal(date.wDay).c_str());
    XmlAppendChild(node, element);
}

void XmlAddValueElement(IXMLDOMNode* parent, const OLECHAR* name, CURRENCY amount, const OLECHAR* currency) {
    if (amount.int64 == 0) return;
    IXMLDOMElementPtr element = NewElement(parent, name);
    XmlWriteValue(element, currency, amount);
    XmlAppendChild(parent, element);
}

void XmlWriteValue(IXMLDOMNode* node, const OLECHAR* currency, CURRENCY amount) {
    IXMLDOMElementPtr element = NewElement(node, u"VALUE");
    // The magnitude of the smallest amount has no CURRENCY of its own: its text is formed from
    // the amount itself with the sign taken off.
    const bool smallest = amount.int64 == INT64_MIN;
    CURRENCY magnitude = amount;
    if (!smallest && magnitude.int64 < 0) magnitude.int64 = -magnitude.int64;
    BSTR converted = nullptr;
    vqCOM::ThrowIfFailed(VarBstrFromCy(magnitude, kEnglish, LOCALE_NOUSEROVERRIDE, &converted), VQCOM_LOCATION);
    _bstr_t text(converted, false);
    const OLECHAR* digits = text;
    if (smallest && digits != nullptr && *digits == u'-') ++digits;
    element->put_text(CallText(digits));  // a text that cannot be set leaves the element without one
    SetAttribute(element, u"PREFIX", amount.int64 < 0 ? u"-" : u"+");
    SetAttribute(element, u"CURRENCY", currency != nullptr ? currency : u"");
    XmlAppendChild(node, element);
}

void XmlWriteValue(IXMLDOMNode* node, const char* currency, CURRENCY amount) {
    XmlWriteValue(node, AnsiText(currency).get(), amount);
}

SYSTEMTIME XmlReadDate(IXMLDOMNode* element) {
    SYSTEMTIME date{};
    if (element == nullptr) return date;
    date.wYear = static_cast<WORD>(ParseCInteger(AttributeText(element, u"YEAR")));
    date.wMonth = static_cast<WORD>(ParseCInteger(AttributeText(element, u"MONTH")));
    date.wDay = static_cast<WORD>(ParseCInteger(AttributeText(element, u"DAY")));
    return date;
}

std::optional<SYSTEMTIME> XmlReadCalendarDate(IXMLDOMNode* element) {
    if (element == nullptr) _com_issue_error(E_POINTER);
    SYSTEMTIME date{};
    for (const auto& [name, field] :
         {std::pair{u"YEAR", &date.wYear}, std::pair{u"MONTH", &date.wMonth}, std::pair{u"DAY", &date.wDay}}) {
        const std::optional<unsigned long long> value = ParseWholeNumber(ViewOf(AttributeText(element, name)), 0xFFFF);
        if (!value) return std::nullopt;
        *field = static_cast<WORD>(*value);
    }
    DOUBLE converted = 0;
    SYSTEMTIME copy = date;
    if (!SystemTimeToVariantTime(&copy, &converted)) return std::nullopt;
    return date;
}

CURRENCY XmlReadValue(IXMLDOMNode* element, const OLECHAR* name) {
    if (element == nullptr) _com_issue_error(E_POINTER);
    const IXMLDOMNodePtr value(element);
    const _bstr_t text = value->Gettext();
    IXMLDOMNodePtr prefix = value->Getattributes()->getNamedItem(_bstr_t(u"PREFIX"));
    if (prefix == nullptr) _com_issue_error(E_POINTER);
    const _bstr_t sign = prefix->Gettext();
    const bool negative = sign.length() == 1 && static_cast<const OLECHAR*>(sign)[0] == u'-';
    // Only the form that XmlWriteValue writes: a grouping comma, a sign or an exponent in the text
    // would otherwise change the amount without an error. A negative amount reaches one unit
    // further than a positive one (the smallest CURRENCY), and is formed without negating it.
    constexpr uint64_t kMaxPositive = static_cast<uint64_t>(INT64_MAX);
    const std::optional<uint64_t> units = ParseMagnitude(ViewOf(text), negative ? kMaxPositive + 1 : kMaxPositive);
    if (!units) ThrowInvalidValue(XmlFieldId(name).c_str(), ViewOf(text));
    CURRENCY amount{};
    amount.int64 = negative ? static_cast<int64_t>(0 - *units) : static_cast<int64_t>(*units);
    return amount;
}

std::string XmlFieldId(const OLECHAR* name) {
    std::string id;
    for (; name != nullptr && *name != 0; ++name) id.push_back(static_cast<char>(*name));
    return id;
}

namespace {

IXMLDOMDocumentPtr NewValidatingDocument() {
    IXMLDOMDocumentPtr document;
    document.CreateInstance(u"MSXML.DOMDocument");
    document->PutvalidateOnParse(VARIANT_TRUE);
    document->Putasync(VARIANT_FALSE);
    return document;
}

// Loads the BSTR as it is (to its length) into the document; a failing call raises its HRESULT.
void LoadText(const IXMLDOMDocumentPtr& document, BSTR text) {
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT result = document->raw_loadXML(text, &loaded);
    if (FAILED(result)) _com_issue_errorex(result, document, __uuidof(IXMLDOMDocument));
}

// XmlLoadValidated of the text of a BSTR, which it reads to the BSTR's length.
IXMLDOMDocumentPtr LoadValidated(BSTR xml, const OLECHAR* dtd) {
    // First pass: the client's own text, well-formed and valid against its own declaration.
    _bstr_t validated;
    {
        _bstr_t rootText;
        {
            IXMLDOMDocumentPtr document = NewValidatingDocument();
            LoadText(document, xml);
            ThrowIfParseFailed(document, true);
            IXMLDOMElementPtr root = document->GetdocumentElement();
            if (root == nullptr) _com_issue_error(E_POINTER);
            rootText = root->Getxml();
        }
        // The text of the second pass: the module's DTD and the root element, made in one piece
        // after the first tree is gone, and before the second is parsed.
        const size_t dtdLength = dtd != nullptr ? std::char_traits<OLECHAR>::length(dtd) : 0;
        const size_t total = dtdLength + rootText.length();
        if (total > std::numeric_limits<UINT>::max() / 2 - 16) _com_issue_error(E_OUTOFMEMORY);
        BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(total));
        if (text == nullptr) _com_issue_error(E_OUTOFMEMORY);
        validated = _bstr_t(text, false);
        std::char_traits<OLECHAR>::copy(text, dtd != nullptr ? dtd : u"", dtdLength);
        if (rootText.length() > 0)
            std::char_traits<OLECHAR>::copy(text + dtdLength, static_cast<const OLECHAR*>(rootText), rootText.length());
    }

    // Second pass: only the root element, behind the module's DTD, so that whatever the client
    // declared, the module's document type is the one checked.
    IXMLDOMDocumentPtr document = NewValidatingDocument();
    LoadText(document, validated);
    ThrowIfParseFailed(document, false);
    return document;
}

// The DTD text of the module's resource resourceId (type 23, else type "DTD"); nothing when the
// module has neither.
std::optional<std::u16string> ResourceDtd(WORD resourceId, HMODULE module) {
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(resourceId), MAKEINTRESOURCEA(23));
    if (resource == nullptr) resource = FindResourceA(module, MAKEINTRESOURCEA(resourceId), "DTD");
    if (resource == nullptr) return std::nullopt;

    const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    const DWORD size = bytes != nullptr ? SizeofResource(module, resource) : 0;
    DWORD length = 0;
    while (length < size && bytes[length] != 0) ++length;
    return FromAnsi(bytes, length);
}

// Whether a NUL stands among the first `length` units of `text`: the least unit of each block of
// units, a loop that the compiler vectorises, where a search unit by unit would not be.
bool HoldsNul(const OLECHAR* text, size_t length) {
    constexpr size_t kBlock = 64;
    size_t at = 0;
    for (; length - at >= kBlock; at += kBlock) {
        OLECHAR least = 0xFFFF;
        for (size_t i = 0; i < kBlock; ++i) least = std::min(least, text[at + i]);
        if (least == 0) return true;
    }
    return std::char_traits<OLECHAR>::find(text + at, length - at, 0) != nullptr;
}

}  // namespace

IXMLDOMDocumentPtr XmlLoadValidated(const OLECHAR* xml, const OLECHAR* dtd) { return LoadValidated(_bstr_t(xml), dtd); }

IXMLDOMDocumentPtr XmlLoadValidated(const char* xml, const char* dtd) {
    return XmlLoadValidated(AnsiText(xml).get(), AnsiText(dtd).get());
}

IXMLDOMDocumentPtr XmlLoadWithDtd(const OLECHAR* xml, WORD resourceId, HMODULE module) {
    const std::optional<std::u16string> dtd = ResourceDtd(resourceId, module);
    return XmlLoadValidated(xml, dtd ? dtd->c_str() : nullptr);
}

IXMLDOMDocumentPtr XmlLoadClientText(BSTR xml, WORD resourceId, HMODULE module) {
    const OLECHAR* const text = xml != nullptr ? xml : u"";
    // A text with a NUL inside is read to the NUL, as from a plain string; only then is it copied.
    if (HoldsNul(text, SysStringLen(xml))) return XmlLoadWithDtd(text, resourceId, module);
    const std::optional<std::u16string> dtd = ResourceDtd(resourceId, module);
    return LoadValidated(xml, dtd ? dtd->c_str() : nullptr);
}

void XmlWriteAccount(IXMLDOMNode* parent, const char* accountId, const char* holderName, const char* currency,
                     LONG bankCode, const char* bankName, LONG country) {
    IXMLDOMElementPtr account = NewElement(parent, u"ACCOUNT");
    IXMLDOMElementPtr accountIdElement = NewElement(parent, u"ACCOUNTID");
    const AnsiText id(accountId);
    if (!IsEmpty(id.get())) accountIdElement->Puttext(_bstr_t(id.get()));
    const AnsiText holder(holderName);
    if (!IsEmpty(holder.get())) accountIdElement->setAttribute(_bstr_t(u"NAME"), _variant_t(holder.get()));
    const AnsiText currencyText(currency);
    accountIdElement->setAttribute(_bstr_t(u"CURRENCY"),
                                   _variant_t(currencyText.get() != nullptr ? currencyText.get() : u""));
    XmlAppendChild(account, accountIdElement);

    IXMLDOMElementPtr bank = NewElement(parent, u"FI");
    bank->Puttext(_bstr_t(Decimal(bankCode).c_str()));
    const AnsiText bankNameText(bankName);
    if (!IsEmpty(bankNameText.get())) bank->setAttribute(_bstr_t(u"NAME"), _variant_t(bankNameText.get()));
    bank->setAttribute(_bstr_t(u"COUNTRY"), _variant_t(Decimal(country).c_str()));
    XmlAppendChild(account, bank);
    XmlAppendChild(parent, account);
}

void XmlWriteAddress(IXMLDOMNode* parent, const char* name, const char* secondName, const char* street, LONG cityCode,
                     const char* city) {
    IXMLDOMElementPtr address = NewElement(parent, u"ADDRESS");
    XmlAddTextElement(address, "NAME", name);
    if (!IsEmpty(AnsiText(secondName).get())) XmlAddTextElement(address, "NAME", secondName);
    if (!IsEmpty(AnsiText(street).get())) XmlAddTextElement(address, "STREET", street);
    if (cityCode != 0) XmlAddNumberElement(address, u"CITY_CODE", cityCode);
    if (!IsEmpty(AnsiText(city).get())) XmlAddTextElement(address, "CITY", city);
    XmlAppendChild(parent, address);
}
