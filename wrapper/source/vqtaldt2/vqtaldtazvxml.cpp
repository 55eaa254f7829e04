// The XML form of a DTAZV file: ITALTransmogrify on CTALDTAZVFile. GetXML writes the "OBJECT"
// element with the file-level children, one "TALDTAZVRecord" per payment and inside it one
// "ReportRecordW" or "ReportRecordV" per reporting record; PutXML empties the file, loads a text
// validated against the module's DTAZV DTD and stores every value through the objects' own
// setters, so a value from XML passes exactly the checks of client input. Each element level is
// one table that the writer and the reader walk.
#include <atlbase.h>
#include <oleauto.h>

#include <array>
#include <climits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dtaushelper_invalidvalue.h"
#include "resource.h"
#include "vqcomexception.h"
#include "vqtaldtazv_v_record.h"
#include "vqtaldtazv_w_record.h"
#include "vqtaldtazvfile.h"
#include "xmldatatypes.h"
#include "xmlform.h"

namespace {

// How a child element is written and read.
enum class Form : uint8_t {
    Text,          // text element; read: the element's text
    Number,        // decimal number; read: the leading digits
    FileDate,      // "DATE" child of the file's date; read in any case (missing: the zero date)
    RecordDate,    // "DATE" child of the payment's own stored date; read only when present
    FileFlag,      // "J" for -1, else "N"; read: "J" or "Y" in either case give -1
    RecordAmount,  // "VALUE" with the payment's Currency as its "CURRENCY"; always written
    ReportText,    // text element; read: ReadXmlText (missing: the empty text)
    ReportNumber,  // decimal number; read: ReadXmlLong (sign and blanks allowed, missing: 0)
    ReportAmount,  // "VALUE" with an empty "CURRENCY", always written
    ReportPrice,   // the same, left out for 0; read only when present
    ReportFlag,    // "J" for not 0, else "N"; read: "J" or "Y" in upper case only give -1
};

// One child element of a table: its name, form, whether the reader needs it (the DTD leaves
// every field child optional), and the property methods of the interface that carries it.
template <class Interface>
struct Child {
    const OLECHAR* name;
    Form form;
    bool required = false;
    HRESULT (Interface::*getText)(BSTR*) = nullptr;
    HRESULT (Interface::*putText)(BSTR) = nullptr;
    HRESULT (Interface::*getNumber)(LONG*) = nullptr;
    HRESULT (Interface::*putNumber)(LONG) = nullptr;
    HRESULT (Interface::*getDate)(DATE*) = nullptr;
    HRESULT (Interface::*putDate)(DATE) = nullptr;
    HRESULT (Interface::*getAmount)(CURRENCY*) = nullptr;
    HRESULT (Interface::*putAmount)(CURRENCY) = nullptr;
    HRESULT (Interface::*getFlag)(VARIANT_BOOL*) = nullptr;
    HRESULT (Interface::*putFlag)(VARIANT_BOOL) = nullptr;
};

// One entry of a table: the getter and setter go to the members of their value type.
template <class Interface, class Value>
constexpr Child<Interface> MakeChild(const OLECHAR* name, Form form, bool required, HRESULT (Interface::*get)(Value*),
                                     HRESULT (Interface::*put)(Value)) {
    Child<Interface> child{name, form, required};
    if constexpr (std::is_same_v<Value, BSTR>) {
        child.getText = get;
        child.putText = put;
    } else if constexpr (std::is_same_v<Value, LONG>) {
        child.getNumber = get;
        child.putNumber = put;
    } else if constexpr (std::is_same_v<Value, DATE>) {
        child.getDate = get;
        child.putDate = put;
    } else if constexpr (std::is_same_v<Value, CURRENCY>) {
        child.getAmount = get;
        child.putAmount = put;
    } else {
        static_assert(std::is_same_v<Value, VARIANT_BOOL>);
        child.getFlag = get;
        child.putFlag = put;
    }
    return child;
}

// An entry named like its property.
#define XML_CHILD(I, name, form, required) MakeChild<I>(u"" #name, Form::form, required, &I::get_##name, &I::put_##name)

using IF = ITALDTAZVFile;
using IR = ITALDTAZVRecord;
using IW = ITALDTAZV_W_Record;
using IV = ITALDTAZV_V_Record;

// The file-level children of "OBJECT" that carry properties, in document order; "AmountCheckSum"
// and "RecordCount" follow them and are only compared.
constexpr std::array<Child<IF>, 9> kFileChildren = {{
    XML_CHILD(IF, FirstBankCode, Text, true),
    XML_CHILD(IF, MyNumber, Text, true),
    XML_CHILD(IF, MyAddress, Text, true),
    XML_CHILD(IF, CreationDate, FileDate, false),
    XML_CHILD(IF, DailySerialNumber, Number, true),
    XML_CHILD(IF, ExecutionDate, FileDate, false),
    XML_CHILD(IF, ForwardingToAuthority, FileFlag, true),
    XML_CHILD(IF, TerritoryId, Number, false),
    XML_CHILD(IF, CompanyId, Text, false),
}};

// The payment's "Amount": Currency through the text methods, then Amount.
constexpr Child<IR> RecordAmountChild() {
    Child<IR> child = XML_CHILD(IR, Amount, RecordAmount, true);
    child.getText = &IR::get_Currency;
    child.putText = &IR::put_Currency;
    return child;
}

// The field children of "TALDTAZVRecord", in document order; the reporting records follow them.
// "ExecutionDate" is the payment's own stored date (the getter falls back to the file's), and
// "Amount" carries Currency (text methods) before Amount.
constexpr std::array<Child<IR>, 26> kRecordChildren = {{
    XML_CHILD(IR, MyBankCode, Text, true),
    XML_CHILD(IR, MyAccountCurrency, Text, true),
    XML_CHILD(IR, MyAccountNumber, Text, true),
    MakeChild<IR, DATE>(u"ExecutionDate", Form::RecordDate, false, nullptr, &IR::put_ExecutionDate),
    XML_CHILD(IR, MyBankCodeEx, Text, false),
    XML_CHILD(IR, MyAccountCurrencyEx, Text, false),
    XML_CHILD(IR, MyAccountNumberEx, Text, false),
    XML_CHILD(IR, HisBankCode, Text, false),
    XML_CHILD(IR, HisBankCountryCode, Text, false),
    XML_CHILD(IR, HisBankAddress, Text, false),
    XML_CHILD(IR, HisCountryCode, Text, true),
    XML_CHILD(IR, HisAddress, Text, true),
    XML_CHILD(IR, OrderRemark, Text, false),
    XML_CHILD(IR, HisAccountNumber, Text, false),
    RecordAmountChild(),
    XML_CHILD(IR, Purpose, Text, false),
    XML_CHILD(IR, InstructionCode1, Number, false),
    XML_CHILD(IR, InstructionCode2, Number, false),
    XML_CHILD(IR, InstructionCode3, Number, false),
    XML_CHILD(IR, InstructionCode4, Number, false),
    XML_CHILD(IR, InstructionInformation, Text, false),
    XML_CHILD(IR, CostChargingKey, Number, true),
    XML_CHILD(IR, PaymentType, Number, true),
    XML_CHILD(IR, MyReferenceText, Text, false),
    XML_CHILD(IR, ContactPerson, Text, false),
    XML_CHILD(IR, ReportingKey, Number, false),
}};

// The children of "ReportRecordW" and "ReportRecordV", in document order.
constexpr std::array<Child<IW>, 8> kWChildren = {{
    XML_CHILD(IW, TransactionType, ReportNumber, false),
    XML_CHILD(IW, CodeNumber, ReportNumber, false),
    XML_CHILD(IW, Country, ReportText, false),
    XML_CHILD(IW, CountryCodeIsoAlpha2, ReportText, false),
    XML_CHILD(IW, InvestmentCountry, ReportText, false),
    XML_CHILD(IW, InvestmentCountryCodeIsoAlpha2, ReportText, false),
    XML_CHILD(IW, Amount, ReportAmount, false),
    XML_CHILD(IW, Info, ReportText, false),
}};

constexpr std::array<Child<IV>, 15> kVChildren = {{
    XML_CHILD(IV, GoodsPurchased, ReportText, false),
    XML_CHILD(IV, GoodsChapter, ReportNumber, false),
    XML_CHILD(IV, Country, ReportText, false),
    XML_CHILD(IV, CountryCodeIsoAlpha2, ReportText, false),
    XML_CHILD(IV, Price, ReportAmount, false),
    XML_CHILD(IV, DirectMerchanting, ReportFlag, false),
    XML_CHILD(IV, IndirectMerchanting, ReportFlag, false),
    XML_CHILD(IV, MerchantingGoodsNotSold, ReportFlag, false),
    XML_CHILD(IV, MerchantingGoodsDesignation, ReportText, false),
    XML_CHILD(IV, MerchantingGoodsChapter, ReportNumber, false),
    XML_CHILD(IV, MerchantingSalesDueDate, ReportText, false),
    XML_CHILD(IV, MerchantingCountry, ReportText, false),
    XML_CHILD(IV, MerchantingCountryCodeIsoAlpha2, ReportText, false),
    XML_CHILD(IV, MerchantingSellingPrice, ReportPrice, false),
    XML_CHILD(IV, MerchantingInfo, ReportText, false),
}};

#undef XML_CHILD

// ---- the read functions of the reporting records --------------------------------------------

// The text of the first node that name selects under the element; NULL when nothing is selected.
// A failing selection is thrown with the DOM's error object.
vqCOM::BString GetChildText(IXMLDOMElement* element, const char* name) {
    const int count = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    std::u16string wide(count > 0 ? static_cast<size_t>(count) : 1, u'\0');
    if (count > 0) MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), count);
    IXMLDOMNode* found = nullptr;
    VQCOM_THROW_IF_FAILED(element->selectSingleNode(_bstr_t(wide.c_str()), &found));
    IXMLDOMNodePtr node(found, false);
    vqCOM::BString text;
    if (node != nullptr) node->get_text(text.GetAddress());
    return text;
}

// GetChildText of the node as an element; a node that is no element gives the empty text.
vqCOM::BString ReadXmlText(IXMLDOMNode* node, const char* name) {
    IXMLDOMElementPtr element(node);
    if (element == nullptr) return vqCOM::BString();
    return GetChildText(element, name);
}

// The decimal integer at the start of the text (leading white space and one sign allowed); 0 when
// the element is missing or holds no digits. A value beyond the 32-bit range raises the
// invalid-value error for the element name with the text.
LONG ReadXmlLong(IXMLDOMNode* node, const char* name) {
    const vqCOM::BString text = ReadXmlText(node, name);
    const OLECHAR* at = text.c_str();
    while (*at == u' ' || (*at >= u'\t' && *at <= u'\r')) ++at;
    const bool negative = *at == u'-';
    if (*at == u'-' || *at == u'+') ++at;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long value = 0;
    for (; *at >= u'0' && *at <= u'9'; ++at) {
        value = value * 10 + (*at - u'0');
        if (value > limit) ThrowInvalidValue(name, text.c_str());
    }
    return static_cast<LONG>(negative ? -value : value);
}

// ---- element helpers ------------------------------------------------------------------------

std::string Narrow(const OLECHAR* name) {
    std::string narrow;
    for (; *name != 0; ++name) narrow.push_back(static_cast<char>(*name));
    return narrow;
}

// A new element of the parent's document.
IXMLDOMElementPtr NewElement(IXMLDOMNode* parent, const OLECHAR* name) {
    return IXMLDOMNodePtr(parent)->GetownerDocument()->createElement(_bstr_t(name));
}

// "J" or "Y" exactly, upper case only, by the OLE comparison with the user's locale.
bool IsUpperCaseYes(const vqCOM::BString& text) {
    for (const OLECHAR* yes : {u"J", u"Y"}) {
        if (VarBstrCmp(text.Get(), _bstr_t(yes), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ) return true;
    }
    return false;
}

// Appends the child for one property, read through the object's getter.
template <class Interface>
void WriteChild(IXMLDOMNode* parent, Interface* object, const Child<Interface>& child) {
    switch (child.form) {
        case Form::Text:
        case Form::ReportText: {
            vqCOM::BString text;
            VQCOM_THROW_IF_FAILED((object->*child.getText)(text.GetAddress()));
            XmlAddTextElement(parent, child.name, text.Get());
            break;
        }
        case Form::Number:
        case Form::ReportNumber: {
            LONG value = 0;
            VQCOM_THROW_IF_FAILED((object->*child.getNumber)(&value));
            XmlAddNumberElement(parent, child.name, value);
            break;
        }
        case Form::FileDate: {
            DATE value = 0.0;
            VQCOM_THROW_IF_FAILED((object->*child.getDate)(&value));
            XmlAddDateValue(parent, child.name, value);
            break;
        }
        case Form::FileFlag:
        case Form::ReportFlag: {
            VARIANT_BOOL value = VARIANT_FALSE;
            VQCOM_THROW_IF_FAILED((object->*child.getFlag)(&value));
            const bool yes = child.form == Form::FileFlag ? value == VARIANT_TRUE : value != VARIANT_FALSE;
            XmlAddTextElement(parent, child.name, yes ? u"J" : u"N");
            break;
        }
        case Form::RecordAmount: {
            // Written also for the amount 0, with its currency, so that the text loads back.
            CURRENCY amount{};
            vqCOM::BString currency;
            VQCOM_THROW_IF_FAILED((object->*child.getAmount)(&amount));
            VQCOM_THROW_IF_FAILED((object->*child.getText)(currency.GetAddress()));
            XmlAddAmountElement(parent, child.name, amount, currency.c_str());
            break;
        }
        case Form::ReportAmount:
        case Form::ReportPrice: {
            CURRENCY amount{};
            VQCOM_THROW_IF_FAILED((object->*child.getAmount)(&amount));
            if (child.form == Form::ReportAmount)
                XmlAddAmountElement(parent, child.name, amount, u"");
            else
                XmlAddValueElement(parent, child.name, amount, u"");
            break;
        }
        case Form::RecordDate: break;  // the stored date, written by RecordToXml
    }
}

// Stores one child's value through the object's setter; a child that the reader needs and the
// document lacks raises E_POINTER, an optional one that is missing sets nothing.
template <class Interface>
void ReadChild(IXMLDOMNode* parent, Interface* object, const Child<Interface>& child) {
    switch (child.form) {
        case Form::Text:
        case Form::Number:
        case Form::FileFlag: {
            IXMLDOMNodePtr node =
                child.required ? XmlRequireChild(parent, child.name) : XmlFindChild(parent, child.name);
            if (node == nullptr) return;
            if (child.form == Form::Number) {
                VQCOM_THROW_IF_FAILED((object->*child.putNumber)(XmlLeadingNumber(node, child.name)));
            } else if (child.form == Form::Text) {
                VQCOM_THROW_IF_FAILED((object->*child.putText)(XmlText(node).Get()));
            } else {
                const vqCOM::BString text = XmlText(node);
                const bool yes = text == "J" || text == "Y";
                VQCOM_THROW_IF_FAILED((object->*child.putFlag)(yes ? VARIANT_TRUE : VARIANT_FALSE));
            }
            return;
        }
        case Form::FileDate:
            VQCOM_THROW_IF_FAILED((object->*child.putDate)(XmlFindDateValue(parent, child.name).value_or(0.0)));
            return;
        case Form::RecordDate:
            if (const auto date = XmlFindDateValue(parent, child.name))
                VQCOM_THROW_IF_FAILED((object->*child.putDate)(*date));
            return;
        case Form::RecordAmount: {
            IXMLDOMNodePtr value = XmlRequireChild(parent, (std::u16string(child.name) + u"/VALUE").c_str());
            VQCOM_THROW_IF_FAILED((object->*child.putText)(XmlCurrencyText(value).Get()));
            VQCOM_THROW_IF_FAILED((object->*child.putAmount)(XmlReadValue(value, child.name)));
            return;
        }
        case Form::ReportText:
            VQCOM_THROW_IF_FAILED((object->*child.putText)(ReadXmlText(parent, Narrow(child.name).c_str()).Get()));
            return;
        case Form::ReportNumber:
            VQCOM_THROW_IF_FAILED((object->*child.putNumber)(ReadXmlLong(parent, Narrow(child.name).c_str())));
            return;
        case Form::ReportFlag: {
            const bool yes = IsUpperCaseYes(ReadXmlText(parent, Narrow(child.name).c_str()));
            VQCOM_THROW_IF_FAILED((object->*child.putFlag)(yes ? VARIANT_TRUE : VARIANT_FALSE));
            return;
        }
        case Form::ReportAmount:
        case Form::ReportPrice: {
            const std::u16string path = std::u16string(child.name) + u"/VALUE";
            IXMLDOMNode* found = nullptr;
            VQCOM_THROW_IF_FAILED(parent->selectSingleNode(_bstr_t(path.c_str()), &found));
            IXMLDOMNodePtr value(found, false);
            // The price is optional; the DTD requires the amount, so only a price may be missing.
            if (value == nullptr && child.form == Form::ReportPrice) return;
            VQCOM_THROW_IF_FAILED((object->*child.putAmount)(XmlReadValue(value, child.name)));
            return;
        }
    }
}

template <class Interface, size_t N>
void WriteChildren(IXMLDOMNode* parent, Interface* object, const std::array<Child<Interface>, N>& children) {
    for (const Child<Interface>& child : children) WriteChild(parent, object, child);
}

template <class Interface, size_t N>
void ReadChildren(IXMLDOMNode* parent, Interface* object, const std::array<Child<Interface>, N>& children) {
    for (const Child<Interface>& child : children) ReadChild(parent, object, child);
}

// Appends one reporting-record element with the children of the table.
template <class IRecord, size_t N>
void ReportingRecordToXml(IXMLDOMNode* parent, const OLECHAR* name, IRecord* record,
                          const std::array<Child<IRecord>, N>& children) {
    IXMLDOMElementPtr element = NewElement(parent, name);
    WriteChildren<IRecord>(element, record, children);
    IXMLDOMNodePtr(parent)->appendChild(element);
}

// Creates a reporting record from its element and appends it to the payment's collection; a
// failure leaves the collection as it was. The record class's object is taken once per document,
// in-process only, so that a document being read never starts a server that the registry names
// for another context.
template <class IRecords, class IRecord, size_t N>
void ReportingRecordFromXml(ITALDTAZVRecord* payment, HRESULT (ITALDTAZVRecord::*collectionOf)(IDispatch**),
                            CComPtr<IClassFactory>& factory, REFCLSID clsid, IXMLDOMNode* element,
                            const std::array<Child<IRecord>, N>& children) {
    if (!factory)
        VQCOM_THROW_IF_FAILED(::CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                                 reinterpret_cast<void**>(&factory)));
    CComPtr<IRecord> record;
    VQCOM_THROW_IF_FAILED(factory->CreateInstance(nullptr, __uuidof(IRecord), reinterpret_cast<void**>(&record)));
    ReadChildren<IRecord>(element, record, children);
    CComPtr<IDispatch> dispatch;
    VQCOM_THROW_IF_FAILED((payment->*collectionOf)(&dispatch));
    CComQIPtr<IRecords> collection(dispatch);
    if (!collection) VQCOM_THROW_IF_FAILED(E_NOINTERFACE);
    VQCOM_THROW_IF_FAILED(collection->Add(record, -1));
}

// The children of element that name selects, in document order, the count taken afresh before
// each pass.
template <class Each>
void ForEachChild(IXMLDOMNode* element, const OLECHAR* name, Each each) {
    IXMLDOMNodeListPtr children = IXMLDOMNodePtr(element)->selectNodes(_bstr_t(name));
    for (LONG index = 0; index < children->Getlength(); ++index) each(children->Getitem(index));
}

}  // namespace

// ---- the reporting records ------------------------------------------------------------------

void CTALDTAZVFile::WRecordToXml(IXMLDOMNode* parent, ITALDTAZV_W_Record* record) {
    ReportingRecordToXml(parent, u"ReportRecordW", record, kWChildren);
}

void CTALDTAZVFile::VRecordToXml(IXMLDOMNode* parent, ITALDTAZV_V_Record* record) {
    ReportingRecordToXml(parent, u"ReportRecordV", record, kVChildren);
}

void CTALDTAZVFile::WRecordFromXml(ITALDTAZVRecord* payment, IXMLDOMNode* element) {
    ReportingRecordFromXml<ITALDTAZV_W_Records>(payment, &ITALDTAZVRecord::get_ReportingRecordsW, m_wFactory,
                                                CLSID_TALDTAZV_W_Record, element, kWChildren);
}

void CTALDTAZVFile::VRecordFromXml(ITALDTAZVRecord* payment, IXMLDOMNode* element) {
    ReportingRecordFromXml<ITALDTAZV_V_Records>(payment, &ITALDTAZVRecord::get_ReportingRecordsV, m_vFactory,
                                                CLSID_TALDTAZV_V_Record, element, kVChildren);
}

// ---- the payment records --------------------------------------------------------------------

CComPtr<IXMLDOMNode> CTALDTAZVFile::RecordToXml(IXMLDOMNode* parent, Record& payment) {
    IXMLDOMElementPtr element = NewElement(parent, u"TALDTAZVRecord");
    for (const Child<IR>& child : kRecordChildren) {
        if (child.form == Form::RecordDate)
            XmlAddDateValue(element, child.name, payment.m_ExecutionDate);
        else
            WriteChild<IR>(element, &payment, child);
    }
    IXMLDOMNodePtr(parent)->appendChild(element);
    return CComPtr<IXMLDOMNode>(IXMLDOMNodePtr(element).GetInterfacePtr());
}

void CTALDTAZVFile::ReportingRecordsToXml(IXMLDOMNode* element,
                                          const CTALDTAZVRecord::ReportingRecords& reportingRecords) {
    for (const auto& record : reportingRecords.w) WRecordToXml(element, record);
    for (const auto& record : reportingRecords.v) VRecordToXml(element, record);
}

void CTALDTAZVFile::RecordFromXml(IXMLDOMNode* element) {
    CComPtr<ITALDTAZVRecord> payment;
    VQCOM_THROW_IF_FAILED(RecordAdd(-1, &payment));
    ReadChildren<IR>(element, payment, kRecordChildren);
    // Only the element's own children: "ReportRecordW" selects children, not descendants.
    ForEachChild(element, u"ReportRecordW", [&](const IXMLDOMNodePtr& child) { WRecordFromXml(payment, child); });
    ForEachChild(element, u"ReportRecordV", [&](const IXMLDOMNodePtr& child) { VRecordFromXml(payment, child); });
}

// ---- ITALTransmogrify -----------------------------------------------------------------------

STDMETHODIMP CTALDTAZVFile::GetXML(BSTR* xml){VQCOM_TRY{if (!xml) return E_POINTER;
*xml = nullptr;
// The document only creates the elements: the text is that of "OBJECT" alone.
IXMLDOMDocumentPtr document = XmlNewDocument("UTF-16");
IXMLDOMElementPtr root = document->createElement(_bstr_t(u"OBJECT"));
root->setAttribute(_bstr_t(u"FORMAT"), _variant_t(u"DTAZV"));
ITALDTAZVFile* self = this;
WriteChildren<IF>(root, self, kFileChildren);
vqCOM::BString checkSum;
VQCOM_THROW_IF_FAILED(get_AmountCheckSum(checkSum.GetAddress()));
XmlAddTextElement(root, u"AmountCheckSum", checkSum.Get());
LONG count = 0;
VQCOM_THROW_IF_FAILED(get_RecordCount(&count));
XmlAddNumberElement(root, u"RecordCount", count);
// The getters of a client's reporting records may change the file: the payments and their
// reporting records are held by counted references, and the payments' own elements are
// formed before the first such call, so the text is that of the file as it stood.
const auto payments = m_records.Snapshot();
std::vector<std::pair<CComPtr<IXMLDOMNode>, CTALDTAZVRecord::ReportingRecords>> elements;
elements.reserve(payments.size());
for (const auto& payment : payments)
    elements.emplace_back(RecordToXml(root, *payment), payment->SnapshotReportingRecords());
for (const auto& [element, reportingRecords] : elements) ReportingRecordsToXml(element, reportingRecords);
*xml = root->Getxml().Detach();
return S_OK;
}
VQCOM_CATCH(CLSID_TALDTAZVFile)
}

STDMETHODIMP CTALDTAZVFile::PutXML(BSTR xml) {
    VQCOM_TRY {
        // The class objects serve this one document only.
        FactoryRelease release{*this};
        Reset();
        IXMLDOMElementPtr root = XmlLoadDocumentElement(xml, IDR_DTAZV_DTD);
        ITALDTAZVFile* self = this;
        ReadChildren<IF>(root, self, kFileChildren);
        ForEachChild(root, u"TALDTAZVRecord", [&](const IXMLDOMNodePtr& child) { RecordFromXml(child); });

        // The totals that the document gives must be those of what was read.
        if (IXMLDOMNodePtr given = XmlFindChild(root, u"AmountCheckSum")) {
            vqCOM::BString checkSum;
            VQCOM_THROW_IF_FAILED(get_AmountCheckSum(checkSum.GetAddress()));
            XmlCheckText("AmountCheckSum", XmlText(given), checkSum);
        }
        if (IXMLDOMNodePtr given = XmlFindChild(root, u"RecordCount")) {
            if (XmlLeadingNumber(given, u"RecordCount") != static_cast<LONG>(m_records.size()))
                ThrowInvalidValue("RecordCount", XmlText(given).c_str());
        }
        return S_OK;
    }
    VQCOM_CATCH(CLSID_TALDTAZVFile)
}
