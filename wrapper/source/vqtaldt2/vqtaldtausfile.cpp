// CTALDTAUSFile: the header properties, the record list, the totals and check sums, and Validate.
// The reader and writer are in vqtaldtausformat.cpp.
#include "vqtaldtausfile.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "dtaushelper.h"
#include "dtaushelper_text.h"
#include "listmethods.h"
#include "newenumhelper.h"
#include "vqcomdate.h"
#include "vqtaldtausproperty.h"

namespace {

using dtaus::DtausText;
using dtaus::NumericText;
using dtaus::Unchecked;

// The check of each header property: field id, then its limits.
constexpr DtausText kType{"A3", 2, 1};
constexpr NumericText kMyBankCode{"A4", 8, 8, false};
constexpr DtausText kMyName{"A6", 27, 1};
constexpr NumericText kMyAccountNumber{"A9", 1, 10, true};
constexpr NumericText kReferenceNumber{"A10", 0, 10, true};

// The width of the E record's check sums.
constexpr int32_t kCheckSumDigits = 17;

// Whether a bank code names no bank: the first digit 0 or 9.
bool IsImpossibleBankCode(std::u16string_view bankCode) {
    return !bankCode.empty() && (bankCode[0] == u'0' || bankCode[0] == u'9');
}

// The number a numeric text reads as.
uint64_t NumberOf(std::u16string_view digits, const char* fieldId) {
    return ParseNumericText(digits.data(), static_cast<uint32_t>(digits.size()), fieldId);
}

// Whether a numeric text reads as the number 0.
bool IsZero(std::u16string_view digits, const char* fieldId) { return NumberOf(digits, fieldId) == 0; }

// A numeric field's digits as NUL-terminated text for the invalid-value message.
// Whether a name is empty once blanks (and trailing NUL units) are trimmed at both ends.
bool IsBlank(const vqCOM::BString& name) { return TrimBlanks(UnitsOf(name)).empty(); }

bool IsTextKeyAllowed(LONG textKey, bool lastschriftFile) {
    if (lastschriftFile) return textKey == 4 || textKey == 5;
    return (textKey >= 51 && textKey <= 59) || (textKey >= 67 && textKey <= 69);
}

}  // namespace

CTALDTAUSFile::CTALDTAUSFile() { Reset(); }

CTALDTAUSFile::~CTALDTAUSFile() { Reset(); }

void CTALDTAUSFile::Reset() {
    m_Type = "  ";
    m_MyBankCode = "00000000";
    m_MyAccountNumber = "0000000000";
    m_ReferenceNumber = "0000000000";
    m_EuroCurrency = VARIANT_TRUE;
    m_CreationDate = vqCOM::Date(vqCOM::Date::kNow);
    m_ExecutionDate = 0.0;
    m_records.Clear();
}

template <class Rule, class Value, class Field>
HRESULT CTALDTAUSFile::Put(const Rule& rule, Value value, Field& field) {
    return dtaus::PutProperty(CLSID_TALDTAUSFile, rule, value, field, [this] { MarkChanged(); });
}

template <class Field, class Out>
HRESULT CTALDTAUSFile::Get(const Field& field, Out* out) const {
    return dtaus::GetProperty(CLSID_TALDTAUSFile, field, out);
}

STDMETHODIMP CTALDTAUSFile::put_Type(BSTR value) { return Put(kType, value, m_Type); }
STDMETHODIMP CTALDTAUSFile::get_Type(BSTR* value) { return Get(m_Type, value); }
STDMETHODIMP CTALDTAUSFile::put_MyBankCode(BSTR value) { return Put(kMyBankCode, value, m_MyBankCode); }
STDMETHODIMP CTALDTAUSFile::get_MyBankCode(BSTR* value) { return Get(m_MyBankCode, value); }
STDMETHODIMP CTALDTAUSFile::put_MyName(BSTR value) { return Put(kMyName, value, m_MyName); }
STDMETHODIMP CTALDTAUSFile::get_MyName(BSTR* value) { return Get(m_MyName, value); }
STDMETHODIMP CTALDTAUSFile::put_CreationDate(DATE value) { return Put(Unchecked{}, value, m_CreationDate); }
STDMETHODIMP CTALDTAUSFile::get_CreationDate(DATE* value) { return Get(m_CreationDate, value); }
STDMETHODIMP CTALDTAUSFile::put_MyAccountNumber(BSTR value) { return Put(kMyAccountNumber, value, m_MyAccountNumber); }
STDMETHODIMP CTALDTAUSFile::get_MyAccountNumber(BSTR* value) { return Get(m_MyAccountNumber, value); }
STDMETHODIMP CTALDTAUSFile::put_ReferenceNumber(BSTR value) { return Put(kReferenceNumber, value, m_ReferenceNumber); }
STDMETHODIMP CTALDTAUSFile::get_ReferenceNumber(BSTR* value) { return Get(m_ReferenceNumber, value); }
STDMETHODIMP CTALDTAUSFile::put_ExecutionDate(DATE value) { return Put(Unchecked{}, value, m_ExecutionDate); }
STDMETHODIMP CTALDTAUSFile::get_ExecutionDate(DATE* value) { return Get(m_ExecutionDate, value); }
STDMETHODIMP CTALDTAUSFile::put_EuroCurrency(VARIANT_BOOL value) { return Put(Unchecked{}, value, m_EuroCurrency); }
STDMETHODIMP CTALDTAUSFile::get_EuroCurrency(VARIANT_BOOL* value) { return Get(m_EuroCurrency, value); }

// ---- the record list ----------------------------------------------------------------------------

STDMETHODIMP CTALDTAUSFile::get__NewEnum(IUnknown** enumerator) {
    return listmethods::NewEnum(CLSID_TALDTAUSFile, m_records, enumerator);
}
STDMETHODIMP CTALDTAUSFile::get_RecordCount(LONG* count) { return listmethods::Count(m_records, count); }
STDMETHODIMP CTALDTAUSFile::get_RecordItem(LONG index, ITALDTAUSRecord** record) {
    return listmethods::Item(CLSID_TALDTAUSFile, m_records, index, record, listmethods::ItemOnFailure::kLeftAsGiven);
}

STDMETHODIMP CTALDTAUSFile::RecordAdd(LONG beforeIndex,
                                      ITALDTAUSRecord** record){VQCOM_TRY{if (record) * record = nullptr;
const size_t position = m_records.InsertPosition(beforeIndex);

Record* added = InsertRecord(position, true);
if (record) {
    *record = added;
    added->AddRef();
}
return S_OK;
}
VQCOM_CATCH(CLSID_TALDTAUSFile)
}

CTALDTAUSFile::Record* CTALDTAUSFile::InsertRecord(size_t position, bool inherit) {
    Record::Ptr created = Record::Create(GetUnknown());
    created->m_EuroCurrency = m_EuroCurrency;
    created->m_owner = this;
    if (inherit) {
        created->m_BankInternal = kBankInternalDefault;
        Inherit(*created);
    }
    Record* added = created.get();
    m_records.Insert(position, std::move(created));
    return added;
}

void CTALDTAUSFile::Inherit(CTALDTAUSRecord& record) const {
    // Plain copies: the record keeps its values when the file's fields change later.
    record.m_MyAccountNumber = m_MyAccountNumber;
    record.m_MyBankCode = m_MyBankCode;
    record.m_FirstBankCode = m_MyBankCode;
    record.m_MyName = m_MyName;
}

STDMETHODIMP CTALDTAUSFile::RecordRemove(LONG index) {
    return listmethods::Remove(CLSID_TALDTAUSFile, m_records, index);
}
STDMETHODIMP CTALDTAUSFile::RecordClear() { return listmethods::Clear(CLSID_TALDTAUSFile, m_records); }

STDMETHODIMP CTALDTAUSFile::RecordSort() {
    VQCOM_TRY {
        // Both fields hold digits of fixed width, so the text order is the numeric order (and letter
        // case, which the comparison could ignore, does not arise).
        std::sort(m_records.begin(), m_records.end(), [](const Record::Ptr& left, const Record::Ptr& right) {
            const int byBank =
                left->Digits(&CTALDTAUSRecord::m_HisBankCode).compare(right->Digits(&CTALDTAUSRecord::m_HisBankCode));
            if (byBank != 0) return byBank < 0;
            return left->Digits(&CTALDTAUSRecord::m_HisAccountNumber)
                       .compare(right->Digits(&CTALDTAUSRecord::m_HisAccountNumber)) < 0;
        });
        return S_OK;
    }
    VQCOM_CATCH(CLSID_TALDTAUSFile)
}

// ---- totals and check sums -------------------------------------------------------------------

void CTALDTAUSFile::AddAmount(RecordSums& sums, const CTALDTAUSRecord& record, Counted counted) const {
    if (sums.currencyDiffers) return;
    CURRENCY amount = record.m_Amount;
    if (counted == Counted::kInFile) amount.int64 -= amount.int64 % 100;
    sums.amount += amount;
    if (counted == Counted::kAsStored) {
        // 16-bit values compared for equality: a non-standard true differs from -1, and from 0.
        if (record.m_EuroCurrency != m_EuroCurrency) sums.currencyDiffers = true;
    } else if ((record.m_EuroCurrency == VARIANT_TRUE) != (m_EuroCurrency == VARIANT_TRUE)) {
        // A document writes a non-standard true as DM, for the file as for its records, so its
        // reader finds the currencies equal wherever both are DM; the total it carries must agree.
        sums.currencyDiffers = true;
    }
}

void CTALDTAUSFile::AddCheckSums(RecordSums& sums, const CTALDTAUSRecord& record) {
    sums.accountNumbers += NumberOf(record.Digits(&CTALDTAUSRecord::m_HisAccountNumber), "C5");
    sums.bankCodes += NumberOf(record.Digits(&CTALDTAUSRecord::m_HisBankCode), "C4");
}

vqCOM::BString CTALDTAUSFile::CheckSumText(uint64_t sum) {
    vqCOM::BString text(std::to_string(sum).c_str());
    PadLeftZeros(text, kCheckSumDigits - static_cast<int32_t>(text.Length()));
    return text;
}

STDMETHODIMP CTALDTAUSFile::get_TotalAmount(CURRENCY* total){VQCOM_TRY{if (!total) return E_POINTER;
RecordSums sums;
for (const Record::Ptr& record : m_records) AddAmount(sums, *record, false);
*total = sums.Total();
return S_OK;
}
VQCOM_CATCH(CLSID_TALDTAUSFile)
}

HRESULT CTALDTAUSFile::GetCheckSum(vqCOM::BString CTALDTAUSRecord::*field, const char* fieldId,
                                   BSTR* out) const {VQCOM_TRY{if (!out) return E_POINTER;
uint64_t sum = 0;
for (const Record::Ptr& record : m_records) sum += NumberOf(record->Digits(field), fieldId);
*out = CheckSumText(sum).Detach();
return S_OK;
}
VQCOM_CATCH(CLSID_TALDTAUSFile)
}

STDMETHODIMP CTALDTAUSFile::get_AccountNumberCheckSum(BSTR* checkSum) {
    return GetCheckSum(&CTALDTAUSRecord::m_HisAccountNumber, "C5", checkSum);
}

STDMETHODIMP CTALDTAUSFile::get_BankCodeCheckSum(BSTR* checkSum) {
    return GetCheckSum(&CTALDTAUSRecord::m_HisBankCode, "C4", checkSum);
}

// ---- validation --------------------------------------------------------------------------------

STDMETHODIMP CTALDTAUSFile::Validate() {
    VQCOM_TRY {
        const bool lastschriftFile = m_Type.c_str()[0] == u'L';
        const bool euroFile = m_EuroCurrency == VARIANT_TRUE;
        // The rules in their order; the first one that a record fails ends the call.
        for (const Record::Ptr& record : m_records) {
            const CTALDTAUSRecord& r = *record;
            const std::u16string_view hisBankCode = r.Digits(&CTALDTAUSRecord::m_HisBankCode);
            const std::u16string_view hisAccountNumber = r.Digits(&CTALDTAUSRecord::m_HisAccountNumber);
            const std::u16string_view myBankCode = r.Digits(&CTALDTAUSRecord::m_MyBankCode);
            const std::u16string_view myAccountNumber = r.Digits(&CTALDTAUSRecord::m_MyAccountNumber);
            if (IsImpossibleBankCode(hisBankCode)) ThrowInvalidValue("C4", hisBankCode);
            if (IsZero(hisAccountNumber, "C5")) ThrowInvalidValue("C5", hisAccountNumber);
            if (!IsTextKeyAllowed(r.m_TextKey, lastschriftFile))
                ThrowInvalidValue("C7a", static_cast<int64_t>(r.m_TextKey));
            const bool euroRecord = r.m_EuroCurrency == VARIANT_TRUE;
            // The value shown for a currency mismatch is the C17a byte the record would be written with.
            if (euroFile && !euroRecord) ThrowInvalidValue("C17a", " ");
            if (!euroFile && euroRecord) ThrowInvalidValue("C17a", "1");
            // The amount as the C record carries it: whole hundredths, the rest dropped.
            if (r.m_Amount.int64 / 100 == 0) ThrowInvalidValue(euroFile ? "C12" : "C9", "00000000000");
            if (IsImpossibleBankCode(myBankCode)) ThrowInvalidValue("C10", myBankCode);
            if (IsZero(myAccountNumber, "C11")) ThrowInvalidValue("C11", myAccountNumber);
            if (IsBlank(r.m_MyName)) ThrowInvalidValue("C15", r.m_MyName.c_str());
            if (IsBlank(r.m_HisName)) ThrowInvalidValue("C14a", r.m_HisName.c_str());
        }
        return S_OK;
    }
    VQCOM_CATCH(CLSID_TALDTAUSFile)
}
