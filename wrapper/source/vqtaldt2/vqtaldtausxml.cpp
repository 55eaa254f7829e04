// CTALDTAUSFile's XML form (ITALTransmogrify): GetXML writes the file-level values and one
// "TALDTAUSRecord" element per record under "OBJECT" FORMAT="DTAUS"; PutXML loads a document
// validated against the module's DTAUS DTD and stores every value through the object's own setters,
// so that a value from XML passes exactly the check of a value that a client sets.
//
// Every document that GetXML writes loads back through PutXML to the same file: the amount
// children are written also for the amount 0 (a record's "Amount" is required when read, and the
// file's "TotalAmount" carries the file's currency, which would otherwise be taken from the first
// record), and the DTD admits a file without records.
#include <atlbase.h>

#include <msxml_wrappers.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "dtaushelper_invalidvalue.h"
#include "resource.h"
#include "vqcomexception.h"
#include "vqtaldtausfile.h"
#include "xmldatatypes.h"
#include "xmlform.h"

namespace {

// A child of "OBJECT" that a property of ITALDTAUSFile reads and writes: a text or a date.
struct FileChild {
    const OLECHAR* name;
    bool required;
    HRESULT (STDMETHODCALLTYPE ITALDTAUSFile::*getText)(BSTR*);
    HRESULT (STDMETHODCALLTYPE ITALDTAUSFile::*putText)(BSTR);
    HRESULT (STDMETHODCALLTYPE ITALDTAUSFile::*getDate)(DATE*);
    HRESULT (STDMETHODCALLTYPE ITALDTAUSFile::*putDate)(DATE);
};

// The file-level children before the totals, in the order the DTD requires.
constexpr FileChild kFileChildren[] = {
    {u"Type", true, &ITALDTAUSFile::get_Type, &ITALDTAUSFile::put_Type, nullptr, nullptr},
    {u"MyBankCode", true, &ITALDTAUSFile::get_MyBankCode, &ITALDTAUSFile::put_MyBankCode, nullptr, nullptr},
    {u"MyName", true, &ITALDTAUSFile::get_MyName, &ITALDTAUSFile::put_MyName, nullptr, nullptr},
    {u"CreationDate", false, nullptr, nullptr, &ITALDTAUSFile::get_CreationDate, &ITALDTAUSFile::put_CreationDate},
    {u"MyAccountNumber", true, &ITALDTAUSFile::get_MyAccountNumber, &ITALDTAUSFile::put_MyAccountNumber, nullptr,
     nullptr},
    {u"ReferenceNumber", false, &ITALDTAUSFile::get_ReferenceNumber, &ITALDTAUSFile::put_ReferenceNumber, nullptr,
     nullptr},
    {u"ExecutionDate", false, nullptr, nullptr, &ITALDTAUSFile::get_ExecutionDate, &ITALDTAUSFile::put_ExecutionDate},
};

// The child of that name: required, a missing one raises E_POINTER; else NULL when missing.
IXMLDOMNodePtr Child(IXMLDOMNode* parent, const OLECHAR* name, bool required) {
    return required ? XmlRequireChild(parent, name) : XmlFindChild(parent, name);
}

// Only the flag VARIANT_TRUE is Euro; every other value, a non-standard true included, is DM.
const OLECHAR* CurrencyText(VARIANT_BOOL euro) { return euro == VARIANT_TRUE ? u"EUR" : u"DEM"; }

// The flag that the CURRENCY of a "VALUE" element stands for: "DEM" in any letter case is DM,
// every other text Euro. A "VALUE" without CURRENCY raises E_POINTER.
VARIANT_BOOL CurrencyFlag(IXMLDOMNode* value) { return XmlCurrencyText(value) == "DEM" ? VARIANT_FALSE : VARIANT_TRUE; }

void WriteFileChild(ITALDTAUSFile* file, IXMLDOMNode* parent, const FileChild& child) {
    if (child.getText != nullptr) {
        vqCOM::BString text;
        VQCOM_THROW_IF_FAILED((file->*child.getText)(text.GetAddress()));
        XmlAddTextElement(parent, child.name, text.c_str());
    } else {
        DATE date = 0.0;
        VQCOM_THROW_IF_FAILED((file->*child.getDate)(&date));
        XmlAddDateValue(parent, child.name, date);
    }
}

void ReadFileChild(ITALDTAUSFile* file, IXMLDOMNode* parent, const FileChild& child) {
    if (child.putText != nullptr) {
        IXMLDOMNodePtr element = Child(parent, child.name, child.required);
        if (element != nullptr) VQCOM_THROW_IF_FAILED((file->*child.putText)(XmlText(element).Get()));
    } else if (const std::optional<DATE> date = XmlFindDateValue(parent, child.name)) {
        VQCOM_THROW_IF_FAILED((file->*child.putDate)(*date));
    }
}

// Appends a check-sum child with the getter's 17-digit text.
void WriteCheckSum(ITALDTAUSFile* file, IXMLDOMNode* parent, const OLECHAR* name,
                   HRESULT (STDMETHODCALLTYPE ITALDTAUSFile::*get)(BSTR*)) {
    vqCOM::BString computed;
    VQCOM_THROW_IF_FAILED((file->*get)(computed.GetAddress()));
    XmlAddTextElement(parent, name, computed.c_str());
}

// Compares a check-sum child, when the document gives one, with the getter's text.
void CheckCheckSum(ITALDTAUSFile* file, IXMLDOMNode* parent, const OLECHAR* name, const char* fieldId,
                   HRESULT (STDMETHODCALLTYPE ITALDTAUSFile::*get)(BSTR*)) {
    IXMLDOMNodePtr given = XmlFindChild(parent, name);
    if (given == nullptr) return;
    vqCOM::BString computed;
    VQCOM_THROW_IF_FAILED((file->*get)(computed.GetAddress()));
    XmlCheckText(fieldId, XmlText(given), computed);
}

}  // namespace

// How a record child is written and read.
struct CTALDTAUSFile::XmlRecordChild {
    enum Form { kText, kPurpose, kNumber, kAmount };
    const OLECHAR* name;
    Form form;
    bool required;
    vqCOM::BString CTALDTAUSRecord::*text;
    HRESULT (STDMETHODCALLTYPE ITALDTAUSRecord::*putText)(BSTR);
    LONG CTALDTAUSRecord::*number;
    HRESULT (STDMETHODCALLTYPE ITALDTAUSRecord::*putNumber)(LONG);
};

const CTALDTAUSFile::XmlRecordChild CTALDTAUSFile::kXmlRecordChildren[12] = {
    {u"FirstBankCode", XmlRecordChild::kText, false, &CTALDTAUSRecord::m_FirstBankCode,
     &ITALDTAUSRecord::put_FirstBankCode, nullptr, nullptr},
    {u"HisBankCode", XmlRecordChild::kText, true, &CTALDTAUSRecord::m_HisBankCode, &ITALDTAUSRecord::put_HisBankCode,
     nullptr, nullptr},
    {u"HisAccountNumber", XmlRecordChild::kText, true, &CTALDTAUSRecord::m_HisAccountNumber,
     &ITALDTAUSRecord::put_HisAccountNumber, nullptr, nullptr},
    {u"CustomerReferenceNumber", XmlRecordChild::kText, false, &CTALDTAUSRecord::m_CustomerReferenceNumber,
     &ITALDTAUSRecord::put_CustomerReferenceNumber, nullptr, nullptr},
    {u"TextKey", XmlRecordChild::kNumber, true, nullptr, nullptr, &CTALDTAUSRecord::m_TextKey,
     &ITALDTAUSRecord::put_TextKey},
    {u"TextKeyExtension", XmlRecordChild::kNumber, true, nullptr, nullptr, &CTALDTAUSRecord::m_TextKeyExtension,
     &ITALDTAUSRecord::put_TextKeyExtension},
    {u"Amount", XmlRecordChild::kAmount, true, nullptr, nullptr, nullptr, nullptr},
    {u"MyBankCode", XmlRecordChild::kText, true, &CTALDTAUSRecord::m_MyBankCode, &ITALDTAUSRecord::put_MyBankCode,
     nullptr, nullptr},
    {u"MyAccountNumber", XmlRecordChild::kText, true, &CTALDTAUSRecord::m_MyAccountNumber,
     &ITALDTAUSRecord::put_MyAccountNumber, nullptr, nullptr},
    {u"HisName", XmlRecordChild::kText, true, &CTALDTAUSRecord::m_HisName, &ITALDTAUSRecord::put_HisName, nullptr,
     nullptr},
    {u"MyName", XmlRecordChild::kText, true, &CTALDTAUSRecord::m_MyName, &ITALDTAUSRecord::put_MyName, nullptr,
     nullptr},
    {u"Purpose", XmlRecordChild::kPurpose, true, &CTALDTAUSRecord::m_Purpose, &ITALDTAUSRecord::put_Purpose, nullptr,
     nullptr},
};

STDMETHODIMP CTALDTAUSFile::GetXML(BSTR* xml){VQCOM_TRY{if (!xml) return E_POINTER;
*xml = nullptr;
ITALDTAUSFile* const self = this;
IXMLDOMDocumentPtr document = XmlNewDocument("UTF-16");
IXMLDOMElementPtr root = document->createElement(_bstr_t(u"OBJECT"));
root->setAttribute(_bstr_t(u"FORMAT"), _variant_t(u"DTAUS"));

for (const FileChild& child : kFileChildren) WriteFileChild(self, root, child);
const CURRENCY total = XmlTotal();
VARIANT_BOOL euro = VARIANT_TRUE;
VQCOM_THROW_IF_FAILED(self->get_EuroCurrency(&euro));
XmlAddAmountElement(root, u"TotalAmount", total, CurrencyText(euro));
WriteCheckSum(self, root, u"AccountNumberCheckSum", &ITALDTAUSFile::get_AccountNumberCheckSum);
WriteCheckSum(self, root, u"BankCodeCheckSum", &ITALDTAUSFile::get_BankCodeCheckSum);
for (const auto& record : m_records.Snapshot()) RecordToXml(root, *record);

document->appendChild(root);
*xml = document->Getxml().Detach();
return S_OK;
}
VQCOM_CATCH(CLSID_TALDTAUSFile)
}

STDMETHODIMP CTALDTAUSFile::PutXML(BSTR xml){VQCOM_TRY{Reset();
ITALDTAUSFile* const self = this;
IXMLDOMElementPtr root = XmlLoadDocumentElement(xml, IDR_DTAUS_DTD);

for (const FileChild& child : kFileChildren) ReadFileChild(self, root, child);
IXMLDOMNodeListPtr records = root->selectNodes(_bstr_t(u"TALDTAUSRecord"));
const LONG count = records->Getlength();
for (LONG index = 0; index < count; ++index) RecordFromXml(records->Getitem(index));

// The records are loaded: the cross-checks of what the document says about them.
if (IXMLDOMNodePtr value = XmlFindChild(root, u"TotalAmount/VALUE")) {
    VQCOM_THROW_IF_FAILED(self->put_EuroCurrency(CurrencyFlag(value)));
    const CURRENCY given = XmlReadValue(value, u"TotalAmount");
    CURRENCY computed{};
    VQCOM_THROW_IF_FAILED(self->get_TotalAmount(&computed));
    if (given.int64 != computed.int64) ThrowInvalidValue("TotalAmount", XmlText(value).c_str());
} else if (!m_records.empty()) {
    // Without a total the file takes the first record's currency; without records the
    // reset value stays.
    VQCOM_THROW_IF_FAILED(self->put_EuroCurrency(m_records.front()->m_EuroCurrency));
}
CheckCheckSum(self, root, u"AccountNumberCheckSum", "AccountNumberCheckSum", &ITALDTAUSFile::get_AccountNumberCheckSum);
CheckCheckSum(self, root, u"BankCodeCheckSum", "BankCodeCheckSum", &ITALDTAUSFile::get_BankCodeCheckSum);
return S_OK;
}
VQCOM_CATCH(CLSID_TALDTAUSFile)
}

CURRENCY CTALDTAUSFile::XmlTotal() const {
    RecordSums sums;
    try {
        for (const Record::Ptr& record : m_records) AddAmount(sums, *record, Counted::kInXml);
    } catch (const std::overflow_error&) {
        // As from a failing TotalAmount: E_FAIL, and an error object with the system's text.
        throw vqCOM::Exception(E_FAIL, VQCOM_LOCATION);
    }
    return sums.Total();
}

void CTALDTAUSFile::RecordToXml(IXMLDOMElement* parent, const CTALDTAUSRecord& record) {
    IXMLDOMElementPtr element = IXMLDOMNodePtr(parent)->GetownerDocument()->createElement(_bstr_t(u"TALDTAUSRecord"));
    for (const XmlRecordChild& child : kXmlRecordChildren) {
        switch (child.form) {
            case XmlRecordChild::kText:
            case XmlRecordChild::kPurpose:
                // Digits: a numeric field that was never set holds no text and reads as its zeros.
                XmlAddTextElement(element, child.name, std::u16string(record.Digits(child.text)).c_str());
                break;
            case XmlRecordChild::kNumber: XmlAddNumberElement(element, child.name, record.*child.number); break;
            case XmlRecordChild::kAmount:
                XmlAddAmountElement(element, child.name, record.m_Amount, CurrencyText(record.m_EuroCurrency));
                break;
        }
    }
    IXMLDOMNodePtr(parent)->appendChild(element);
}

void CTALDTAUSFile::RecordFromXml(IXMLDOMNode* element) {
    CComPtr<ITALDTAUSRecord> record;
    VQCOM_THROW_IF_FAILED(RecordAdd(-1, &record));
    for (const XmlRecordChild& child : kXmlRecordChildren) {
        IXMLDOMNodePtr node = Child(element, child.name, child.required);
        if (node == nullptr) continue;
        switch (child.form) {
            case XmlRecordChild::kText: VQCOM_THROW_IF_FAILED((record->*child.putText)(XmlText(node).Get())); break;
            case XmlRecordChild::kPurpose: {
                vqCOM::BString purpose = XmlText(node);
                purpose.TrimRight();
                purpose.TrimLeft();
                VQCOM_THROW_IF_FAILED((record->*child.putText)(purpose.Get()));
                break;
            }
            case XmlRecordChild::kNumber:
                VQCOM_THROW_IF_FAILED((record->*child.putNumber)(XmlLeadingNumber(node, child.name)));
                break;
            case XmlRecordChild::kAmount: {
                // The currency first, so that a refused amount names the field of the document's
                // currency for this record ("C12" Euro, "C9" DM).
                IXMLDOMNodePtr value = XmlRequireChild(node, u"VALUE");
                VQCOM_THROW_IF_FAILED(record->put_EuroCurrency(CurrencyFlag(value)));
                VQCOM_THROW_IF_FAILED(record->put_Amount(XmlReadValue(value, child.name)));
                break;
            }
        }
    }
}
