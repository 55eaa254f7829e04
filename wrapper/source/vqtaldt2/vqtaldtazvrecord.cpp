// CTALDTAZVRecord: the payment's properties with their checks, the execution date that falls back
// to the file's, and the reporting-record collections.
#include "vqtaldtazvrecord.h"

#include "vqtaldtazvfile.h"
#include "vqtaldtazvproperty.h"

namespace {

using dtazv::AmountLimit;
using dtazv::InstructionCode;
using dtazv::NumericText;
using dtazv::Range;
using dtazv::Text;
using dtazv::Unchecked;

// The check of each property: T field id, then its limits (texts: minimum length, line length,
// number of lines).
constexpr NumericText kMyBankCode{"T3", 8, 8, true};
// The minimum of 1 leaves the empty text outside the limits, while shorter numbers are filled up:
// "4711" becomes "0000004711". A text such as "0" holds nothing but zeros, so it is stored as the
// empty string and reads back as ten zeros.
constexpr NumericText kMyAccountNumber{"T4b", 1, 10, true};
constexpr Text kMyAccountCurrency{"T4a", 3, 3, 1};
// With a minimum of 0 the empty text is within the limits. It reads back as eight zeros, so a
// caller cannot tell a field that was never set from one set to zeros.
constexpr NumericText kMyBankCodeEx{"T6", 0, 8, true};
constexpr NumericText kMyAccountNumberEx{"T7b", 0, 10, true};
// Unlike T4a, which needs exactly 3 characters, this one may be empty.
constexpr Text kMyAccountCurrencyEx{"T7a", 0, 3, 1};
constexpr Text kHisBankCode{"T8", 0, 11, 1};
constexpr Text kHisBankCountryCode{"T9a", 0, 3, 1};
// The four lines share one string and one field, so a setter call replaces the whole address. A
// line of 36 characters or a fifth line is over the limit.
constexpr Text kHisBankAddress{"T9b", 0, 35, 4};
constexpr Text kHisCountryCode{"T10a", 0, 3, 1};
constexpr Text kHisAddress{"T10b", 0, 35, 4};
constexpr Text kOrderRemark{"T11", 0, 35, 2};
constexpr Text kHisAccountNumber{"T12", 0, 35, 1};
constexpr Text kCurrency{"T13", 3, 3, 1};
// CURRENCY counts in 1/10000, so 1.50 arrives as 15000 and the limit stands for
// 99,999,999,999,999.9990. One unit more is refused; zero and negative amounts pass this rule.
constexpr AmountLimit kAmount{"T14", dtazv::kMaxPaymentAmount};
constexpr Text kPurpose{"T15", 0, 35, 4};
// The four instruction codes go through the same check and differ in the field id that a refusal
// names. Each is checked alone, without a comparison with the other three.
constexpr InstructionCode kInstructionCode1{"T16"};
constexpr InstructionCode kInstructionCode2{"T17"};
constexpr InstructionCode kInstructionCode3{"T18"};
constexpr InstructionCode kInstructionCode4{"T19"};
constexpr Text kInstructionInformation{"T20", 0, 25, 1};
// Both ends belong to the range: 0, 1 and 2 pass, while -1 and 3 are refused before the
// assignment, so the field keeps its earlier value.
constexpr Range kCostChargingKey{"T21", 0, 2};
constexpr Range kPaymentType{"T22", 0, 99};
constexpr Text kMyReferenceText{"T23", 0, 27, 1};
constexpr Text kContactPerson{"T24", 0, 35, 1};
constexpr Range kReportingKey{"T25", 0, 9};

// Reads the fields that can be handed out as they are stored. The numeric texts need GetDigits
// below, because their empty string stands for zeros.
constexpr tal::Getter<&CLSID_TALDTAZVRecord> Get{};

// The getter of a numeric field, whose default takes no storage.
HRESULT GetDigits(const NumericText& rule, const vqCOM::BString& field, BSTR* out) {
    // The rule goes along because an empty field does not tell how many zeros it stands for: with
    // a maximum length of 8 the answer is "00000000", with 10 it is ten zeros.
    return dtazv::GetDigits(CLSID_TALDTAZVRecord, field, rule, out);
}

// Creates the collection on the first request.
template <class Collection>
CComInnerObject<Collection>& CollectionOf(typename CComInnerObject<Collection>::Ptr& collection, IUnknown* record) {
    // The test keeps one collection per record. Creating a new one on a later request would
    // replace the one whose entries a caller has already filled in.
    if (!collection) collection = CComInnerObject<Collection>::Create(record);
    return *collection;
}

// Hands a collection out as its interface.
template <class Collection>
void HandOut(CComInnerObject<Collection>& collection, REFIID iid, IDispatch** out,
             const std::source_location& where = std::source_location::current()) {
    ::vqCOM::ThrowIfFailed(collection.QueryInterface(iid, reinterpret_cast<void**>(out)), where);
}

}  // namespace

// The numeric fields start empty, which reads as their default of zeros (DigitsOf); their setters
// store zeros so too.
CTALDTAZVRecord::CTALDTAZVRecord() = default;

// Only the setters call it; inline, the mark costs a store.
inline void CTALDTAZVRecord::MarkOwnerChanged() noexcept {
    // A record may have no owner; then there is no file to mark and the setter still does its
    // work.
    if (m_owner) m_owner->MarkChanged();
}

// The common path of the setters. The type of the rule selects the matching Apply overload, so a
// new kind of check needs a rule struct with its own Apply and no change here.
template <class Rule, class Value, class Field>
HRESULT CTALDTAZVRecord::Put(const Rule& rule, Value value, Field& field) {
    // The mark is handed over as a callback, which leaves the moment of marking to the shared
    // template instead of repeating it in the setters.
    return tal::PutProperty(CLSID_TALDTAZVRecord, rule, value, field, [this] { MarkOwnerChanged(); });
}

// In these pairs the setter's rule, the getter's rule and the field must belong together. Many
// properties share the same types, so the compiler does not notice a mix-up, which would apply
// wrong limits or report a wrong field id.
STDMETHODIMP CTALDTAZVRecord::put_MyBankCode(BSTR value) { return Put(kMyBankCode, value, m_MyBankCode); }
STDMETHODIMP CTALDTAZVRecord::get_MyBankCode(BSTR* value) { return GetDigits(kMyBankCode, m_MyBankCode, value); }
STDMETHODIMP CTALDTAZVRecord::put_MyAccountNumber(BSTR value) {
    return Put(kMyAccountNumber, value, m_MyAccountNumber);
}
STDMETHODIMP CTALDTAZVRecord::get_MyAccountNumber(BSTR* value) {
    return GetDigits(kMyAccountNumber, m_MyAccountNumber, value);
}
STDMETHODIMP CTALDTAZVRecord::put_MyAccountCurrency(BSTR value) {
    return Put(kMyAccountCurrency, value, m_MyAccountCurrency);
}
STDMETHODIMP CTALDTAZVRecord::get_MyAccountCurrency(BSTR* value) { return Get(m_MyAccountCurrency, value); }
// No limits apply to the date. Setting 0.0 gives up the record's own date, so the getter falls
// back to the file's again.
STDMETHODIMP CTALDTAZVRecord::put_ExecutionDate(DATE value) { return Put(Unchecked{}, value, m_ExecutionDate); }

// A record without a date of its own (exactly 0.0) answers the file's date at the time of asking.
STDMETHODIMP CTALDTAZVRecord::get_ExecutionDate(DATE* value) {
    // The comparison is exact, so even 0.25 counts as a date of the record's own. The owner's
    // result code is passed on unchanged; without an owner the stored 0.0 itself is handed out.
    if (m_ExecutionDate == 0.0 && m_owner) return m_owner->get_ExecutionDate(value);
    return Get(m_ExecutionDate, value);
}

STDMETHODIMP CTALDTAZVRecord::put_MyBankCodeEx(BSTR value) { return Put(kMyBankCodeEx, value, m_MyBankCodeEx); }
STDMETHODIMP CTALDTAZVRecord::get_MyBankCodeEx(BSTR* value) { return GetDigits(kMyBankCodeEx, m_MyBankCodeEx, value); }
STDMETHODIMP CTALDTAZVRecord::put_MyAccountNumberEx(BSTR value) {
    return Put(kMyAccountNumberEx, value, m_MyAccountNumberEx);
}
STDMETHODIMP CTALDTAZVRecord::get_MyAccountNumberEx(BSTR* value) {
    return GetDigits(kMyAccountNumberEx, m_MyAccountNumberEx, value);
}
STDMETHODIMP CTALDTAZVRecord::put_MyAccountCurrencyEx(BSTR value) {
    return Put(kMyAccountCurrencyEx, value, m_MyAccountCurrencyEx);
}
STDMETHODIMP CTALDTAZVRecord::get_MyAccountCurrencyEx(BSTR* value) { return Get(m_MyAccountCurrencyEx, value); }
STDMETHODIMP CTALDTAZVRecord::put_HisBankCode(BSTR value) { return Put(kHisBankCode, value, m_HisBankCode); }
STDMETHODIMP CTALDTAZVRecord::get_HisBankCode(BSTR* value) { return Get(m_HisBankCode, value); }
STDMETHODIMP CTALDTAZVRecord::put_HisBankCountryCode(BSTR value) {
    return Put(kHisBankCountryCode, value, m_HisBankCountryCode);
}
STDMETHODIMP CTALDTAZVRecord::get_HisBankCountryCode(BSTR* value) { return Get(m_HisBankCountryCode, value); }
STDMETHODIMP CTALDTAZVRecord::put_HisBankAddress(BSTR value) { return Put(kHisBankAddress, value, m_HisBankAddress); }
STDMETHODIMP CTALDTAZVRecord::get_HisBankAddress(BSTR* value) { return Get(m_HisBankAddress, value); }
STDMETHODIMP CTALDTAZVRecord::put_HisCountryCode(BSTR value) { return Put(kHisCountryCode, value, m_HisCountryCode); }
STDMETHODIMP CTALDTAZVRecord::get_HisCountryCode(BSTR* value) { return Get(m_HisCountryCode, value); }
STDMETHODIMP CTALDTAZVRecord::put_HisAddress(BSTR value) { return Put(kHisAddress, value, m_HisAddress); }
STDMETHODIMP CTALDTAZVRecord::get_HisAddress(BSTR* value) { return Get(m_HisAddress, value); }
STDMETHODIMP CTALDTAZVRecord::put_OrderRemark(BSTR value) { return Put(kOrderRemark, value, m_OrderRemark); }
STDMETHODIMP CTALDTAZVRecord::get_OrderRemark(BSTR* value) { return Get(m_OrderRemark, value); }
STDMETHODIMP CTALDTAZVRecord::put_HisAccountNumber(BSTR value) {
    return Put(kHisAccountNumber, value, m_HisAccountNumber);
}
STDMETHODIMP CTALDTAZVRecord::get_HisAccountNumber(BSTR* value) { return Get(m_HisAccountNumber, value); }
STDMETHODIMP CTALDTAZVRecord::put_Currency(BSTR value) { return Put(kCurrency, value, m_Currency); }
STDMETHODIMP CTALDTAZVRecord::get_Currency(BSTR* value) { return Get(m_Currency, value); }
STDMETHODIMP CTALDTAZVRecord::put_Amount(CURRENCY value) { return Put(kAmount, value, m_Amount); }
STDMETHODIMP CTALDTAZVRecord::get_Amount(CURRENCY* value) { return Get(m_Amount, value); }
STDMETHODIMP CTALDTAZVRecord::put_Purpose(BSTR value) { return Put(kPurpose, value, m_Purpose); }
STDMETHODIMP CTALDTAZVRecord::get_Purpose(BSTR* value) { return Get(m_Purpose, value); }
STDMETHODIMP CTALDTAZVRecord::put_InstructionCode1(LONG value) {
    return Put(kInstructionCode1, value, m_InstructionCode1);
}
STDMETHODIMP CTALDTAZVRecord::get_InstructionCode1(LONG* value) { return Get(m_InstructionCode1, value); }
STDMETHODIMP CTALDTAZVRecord::put_InstructionCode2(LONG value) {
    return Put(kInstructionCode2, value, m_InstructionCode2);
}
STDMETHODIMP CTALDTAZVRecord::get_InstructionCode2(LONG* value) { return Get(m_InstructionCode2, value); }
STDMETHODIMP CTALDTAZVRecord::put_InstructionCode3(LONG value) {
    return Put(kInstructionCode3, value, m_InstructionCode3);
}
STDMETHODIMP CTALDTAZVRecord::get_InstructionCode3(LONG* value) { return Get(m_InstructionCode3, value); }
STDMETHODIMP CTALDTAZVRecord::put_InstructionCode4(LONG value) {
    return Put(kInstructionCode4, value, m_InstructionCode4);
}
STDMETHODIMP CTALDTAZVRecord::get_InstructionCode4(LONG* value) { return Get(m_InstructionCode4, value); }
STDMETHODIMP CTALDTAZVRecord::put_InstructionInformation(BSTR value) {
    return Put(kInstructionInformation, value, m_InstructionInformation);
}
STDMETHODIMP CTALDTAZVRecord::get_InstructionInformation(BSTR* value) { return Get(m_InstructionInformation, value); }
STDMETHODIMP CTALDTAZVRecord::put_CostChargingKey(LONG value) {
    return Put(kCostChargingKey, value, m_CostChargingKey);
}
STDMETHODIMP CTALDTAZVRecord::get_CostChargingKey(LONG* value) { return Get(m_CostChargingKey, value); }
STDMETHODIMP CTALDTAZVRecord::put_PaymentType(LONG value) { return Put(kPaymentType, value, m_PaymentType); }
STDMETHODIMP CTALDTAZVRecord::get_PaymentType(LONG* value) { return Get(m_PaymentType, value); }
STDMETHODIMP CTALDTAZVRecord::put_MyReferenceText(BSTR value) {
    return Put(kMyReferenceText, value, m_MyReferenceText);
}
STDMETHODIMP CTALDTAZVRecord::get_MyReferenceText(BSTR* value) { return Get(m_MyReferenceText, value); }
STDMETHODIMP CTALDTAZVRecord::put_ContactPerson(BSTR value) { return Put(kContactPerson, value, m_ContactPerson); }
STDMETHODIMP CTALDTAZVRecord::get_ContactPerson(BSTR* value) { return Get(m_ContactPerson, value); }
// The range 0 to 9 is the whole check. Whether the key suits the contents of the V and W
// collections is not compared here.
STDMETHODIMP CTALDTAZVRecord::put_ReportingKey(LONG value) { return Put(kReportingKey, value, m_ReportingKey); }
STDMETHODIMP CTALDTAZVRecord::get_ReportingKey(LONG* value) { return Get(m_ReportingKey, value); }

// U reporting records are not supported.
STDMETHODIMP CTALDTAZVRecord::get_ReportingRecordsU(IDispatch** collection){VQCOM_TRY{if (!collection) return E_POINTER;
*collection = nullptr;
throw vqCOM::Exception(E_NOTIMPL, VQCOM_LOCATION);
}
VQCOM_CATCH(CLSID_TALDTAZVRecord)
}

// The order matters: the pointer is tested before it is written through, and cleared before
// anything can throw, so a failed call leaves null behind and not a stale pointer. QueryInterface
// adds a reference for the caller, who must release it; the record keeps its own.
STDMETHODIMP CTALDTAZVRecord::get_ReportingRecordsV(IDispatch** collection){VQCOM_TRY{if (!collection) return E_POINTER;
*collection = nullptr;
HandOut(VCollection(), IID_ITALDTAZV_V_Records, collection);
return S_OK;
}
VQCOM_CATCH(CLSID_TALDTAZVRecord)
}

// Works like the V getter but on a separate collection; asking for one does not create the other.
STDMETHODIMP CTALDTAZVRecord::get_ReportingRecordsW(IDispatch** collection){VQCOM_TRY{if (!collection) return E_POINTER;
*collection = nullptr;
HandOut(WCollection(), IID_ITALDTAZV_W_Records, collection);
return S_OK;
}
VQCOM_CATCH(CLSID_TALDTAZVRecord)
}

// The type is named explicitly because the compiler cannot deduce Collection from the nested Ptr
// type. GetUnknown gives the new collection its link to this record.
CComInnerObject<CTALDTAZV_W_Records>& CTALDTAZVRecord::WCollection() {
    return CollectionOf<CTALDTAZV_W_Records>(m_W, GetUnknown());
}

// Returns the concrete class without adding a reference, so the result must not outlive the
// record's own pointer. The first call creates the collection, even if the caller merely wants to
// look into it.
CComInnerObject<CTALDTAZV_V_Records>& CTALDTAZVRecord::VCollection() {
    return CollectionOf<CTALDTAZV_V_Records>(m_V, GetUnknown());
}
