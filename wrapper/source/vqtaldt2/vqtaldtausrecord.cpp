// CTALDTAUSRecord: the checks of the record's properties and its setters and getters.
#include "vqtaldtausrecord.h"

#include <utility>

#include "vqtaldtausfile.h"
#include "vqtaldtausproperty.h"

namespace {

using dtaus::AmountRange;
using dtaus::DtausText;
using dtaus::NumberRange;
using dtaus::NumericText;
using dtaus::Unchecked;

// The check of each property: field id, then its limits. The payee's fields store their zeros as
// no text; the three that a new record inherits from its file do not, since a failed load tells
// by their empty text which ones it has not read yet (DtausFormat::InheritOnFailure).
constexpr NumericText kFirstBankCode{"C3", 0, 8, true};
constexpr NumericText kHisBankCode{"C4", 8, 8, false, true};
constexpr NumericText kHisAccountNumber{"C5", 1, 10, true, true};
constexpr NumericText kCustomerReferenceNumber{"C6", 0, 11, true, true};
constexpr NumberRange kTextKey{"C7a", 99};
constexpr NumberRange kTextKeyExtension{"C7b", 999};
// The amount's field id follows the record's currency at the moment it is set.
constexpr AmountRange kEuroAmount{"C12", dtaus::kMaxAmount};
constexpr AmountRange kDmAmount{"C9", dtaus::kMaxAmount};
constexpr NumericText kMyBankCode{"C10", 8, 8, false};
constexpr NumericText kMyAccountNumber{"C11", 1, 10, true};
constexpr DtausText kHisName{"C14a", 27, 2};
constexpr DtausText kMyName{"C15", 27, 2};
constexpr DtausText kPurpose{"C16", 27, 14};
constexpr DtausText kBankInternal{"C8", 1, 1};

}  // namespace

// The numeric fields start empty, which reads as their default of zeros (DigitsOf). The file gives
// a new record its defaults beyond those (CTALDTAUSFile::InsertRecord).
CTALDTAUSRecord::CTALDTAUSRecord() = default;

// Only the setters call it; inline, the mark costs a store.
inline void CTALDTAUSRecord::MarkOwnerChanged() noexcept {
    if (m_owner) m_owner->MarkChanged();
}

template <class Rule, class Value, class Field>
HRESULT CTALDTAUSRecord::Put(const Rule& rule, Value value, Field& field) {
    return dtaus::PutProperty(CLSID_TALDTAUSRecord, rule, value, field, [this] { MarkOwnerChanged(); });
}

template <class Field, class Out>
HRESULT CTALDTAUSRecord::Get(const Field& field, Out* out) const {
    return dtaus::GetProperty(CLSID_TALDTAUSRecord, field, out);
}

HRESULT CTALDTAUSRecord::GetDigits(const dtaus::NumericText& rule, const vqCOM::BString& field, BSTR* out) const {
    return dtaus::GetDigits(CLSID_TALDTAUSRecord, field, rule, out);
}

std::u16string_view CTALDTAUSRecord::Digits(const vqCOM::BString CTALDTAUSRecord::*field) const {
    static constexpr std::pair<const vqCOM::BString CTALDTAUSRecord::*, const NumericText*> kNumericFields[] = {
        {&CTALDTAUSRecord::m_FirstBankCode, &kFirstBankCode},
        {&CTALDTAUSRecord::m_HisBankCode, &kHisBankCode},
        {&CTALDTAUSRecord::m_HisAccountNumber, &kHisAccountNumber},
        {&CTALDTAUSRecord::m_CustomerReferenceNumber, &kCustomerReferenceNumber},
        {&CTALDTAUSRecord::m_MyBankCode, &kMyBankCode},
        {&CTALDTAUSRecord::m_MyAccountNumber, &kMyAccountNumber},
    };
    for (const auto& [member, rule] : kNumericFields)
        if (member == field) return dtaus::DigitsOf(this->*field, *rule);
    return std::u16string_view((this->*field).c_str(), (this->*field).Length());
}

STDMETHODIMP CTALDTAUSRecord::put_FirstBankCode(BSTR value) { return Put(kFirstBankCode, value, m_FirstBankCode); }
STDMETHODIMP CTALDTAUSRecord::get_FirstBankCode(BSTR* value) {
    return GetDigits(kFirstBankCode, m_FirstBankCode, value);
}
STDMETHODIMP CTALDTAUSRecord::put_HisBankCode(BSTR value) { return Put(kHisBankCode, value, m_HisBankCode); }
STDMETHODIMP CTALDTAUSRecord::get_HisBankCode(BSTR* value) { return GetDigits(kHisBankCode, m_HisBankCode, value); }
STDMETHODIMP CTALDTAUSRecord::put_HisAccountNumber(BSTR value) {
    return Put(kHisAccountNumber, value, m_HisAccountNumber);
}
STDMETHODIMP CTALDTAUSRecord::get_HisAccountNumber(BSTR* value) {
    return GetDigits(kHisAccountNumber, m_HisAccountNumber, value);
}
STDMETHODIMP CTALDTAUSRecord::put_CustomerReferenceNumber(BSTR value) {
    return Put(kCustomerReferenceNumber, value, m_CustomerReferenceNumber);
}
STDMETHODIMP CTALDTAUSRecord::get_CustomerReferenceNumber(BSTR* value) {
    return GetDigits(kCustomerReferenceNumber, m_CustomerReferenceNumber, value);
}
STDMETHODIMP CTALDTAUSRecord::put_TextKey(LONG value) { return Put(kTextKey, value, m_TextKey); }
STDMETHODIMP CTALDTAUSRecord::get_TextKey(LONG* value) { return Get(m_TextKey, value); }
STDMETHODIMP CTALDTAUSRecord::put_TextKeyExtension(LONG value) {
    return Put(kTextKeyExtension, value, m_TextKeyExtension);
}
STDMETHODIMP CTALDTAUSRecord::get_TextKeyExtension(LONG* value) { return Get(m_TextKeyExtension, value); }
STDMETHODIMP CTALDTAUSRecord::put_Amount(CURRENCY value) {
    return Put(m_EuroCurrency == VARIANT_TRUE ? kEuroAmount : kDmAmount, value, m_Amount);
}
STDMETHODIMP CTALDTAUSRecord::get_Amount(CURRENCY* value) { return Get(m_Amount, value); }
STDMETHODIMP CTALDTAUSRecord::put_MyBankCode(BSTR value) { return Put(kMyBankCode, value, m_MyBankCode); }
STDMETHODIMP CTALDTAUSRecord::get_MyBankCode(BSTR* value) { return GetDigits(kMyBankCode, m_MyBankCode, value); }
STDMETHODIMP CTALDTAUSRecord::put_MyAccountNumber(BSTR value) {
    return Put(kMyAccountNumber, value, m_MyAccountNumber);
}
STDMETHODIMP CTALDTAUSRecord::get_MyAccountNumber(BSTR* value) {
    return GetDigits(kMyAccountNumber, m_MyAccountNumber, value);
}
STDMETHODIMP CTALDTAUSRecord::put_HisName(BSTR value) { return Put(kHisName, value, m_HisName); }
STDMETHODIMP CTALDTAUSRecord::get_HisName(BSTR* value) { return Get(m_HisName, value); }
STDMETHODIMP CTALDTAUSRecord::put_MyName(BSTR value) { return Put(kMyName, value, m_MyName); }
STDMETHODIMP CTALDTAUSRecord::get_MyName(BSTR* value) { return Get(m_MyName, value); }
STDMETHODIMP CTALDTAUSRecord::put_Purpose(BSTR value) { return Put(kPurpose, value, m_Purpose); }
STDMETHODIMP CTALDTAUSRecord::get_Purpose(BSTR* value) { return Get(m_Purpose, value); }
STDMETHODIMP CTALDTAUSRecord::put_EuroCurrency(VARIANT_BOOL value) { return Put(Unchecked{}, value, m_EuroCurrency); }
STDMETHODIMP CTALDTAUSRecord::get_EuroCurrency(VARIANT_BOOL* value) { return Get(m_EuroCurrency, value); }
STDMETHODIMP CTALDTAUSRecord::put_BankInternal(BSTR value) { return Put(kBankInternal, value, m_BankInternal); }
STDMETHODIMP CTALDTAUSRecord::get_BankInternal(BSTR* value) { return Get(m_BankInternal, value); }
