// CTALDTAZV_W_Record: the properties of a W reporting record with their checks.
#include "vqtaldtazv_w_record.h"

#include "vqtaldtazvproperty.h"

namespace {

using dtazv::AmountLimit;
using dtazv::Text;
using dtazv::Unchecked;

// Single-line texts without minimum; the field id is the property's name.
constexpr Text kCountry{"Country", 0, 7, 1};
// The maximum of each text equals its width in DtazvLayout::kWRecord (3 for this one, 7 for the
// countries, 140 for Info), so a limit and its table entry must change together.
constexpr Text kCountryCodeIsoAlpha2{"CountryCodeIsoAlpha2", 0, 3, 1};
constexpr Text kInvestmentCountry{"InvestmentCountry", 0, 7, 1};
constexpr Text kInvestmentCountryCodeIsoAlpha2{"InvestmentCountryCodeIsoAlpha2", 0, 3, 1};
constexpr Text kInfo{"Info", 0, 140, 1};
constexpr AmountLimit kAmount{"Amount", dtazv::kMaxReportingAmount};

// The class id is part of the type, so one constant serves the setters here. Unlike
// CTALDTAZVFile::Put, it is handed no change callback.
constexpr tal::Setter<&CLSID_TALDTAZV_W_Record> Put{};
constexpr tal::Getter<&CLSID_TALDTAZV_W_Record> Get{};

}  // namespace

// No limit is named for the two numbers, although the W table has one digit for this one and three
// for CodeNumber.
STDMETHODIMP CTALDTAZV_W_Record::put_TransactionType(LONG value) { return Put(Unchecked{}, value, m_TransactionType); }
STDMETHODIMP CTALDTAZV_W_Record::get_TransactionType(LONG* value) { return Get(m_TransactionType, value); }
STDMETHODIMP CTALDTAZV_W_Record::put_CodeNumber(LONG value) { return Put(Unchecked{}, value, m_CodeNumber); }
STDMETHODIMP CTALDTAZV_W_Record::get_CodeNumber(LONG* value) { return Get(m_CodeNumber, value); }
// ReadReportingRecord fills new records through these same setters, so a stricter limit also makes
// a load refuse files that it accepted before.
STDMETHODIMP CTALDTAZV_W_Record::put_Country(BSTR value) { return Put(kCountry, value, m_Country); }
STDMETHODIMP CTALDTAZV_W_Record::get_Country(BSTR* value) { return Get(m_Country, value); }
STDMETHODIMP CTALDTAZV_W_Record::put_CountryCodeIsoAlpha2(BSTR value) {
    return Put(kCountryCodeIsoAlpha2, value, m_CountryCodeIsoAlpha2);
}
STDMETHODIMP CTALDTAZV_W_Record::get_CountryCodeIsoAlpha2(BSTR* value) { return Get(m_CountryCodeIsoAlpha2, value); }
STDMETHODIMP CTALDTAZV_W_Record::put_InvestmentCountry(BSTR value) {
    return Put(kInvestmentCountry, value, m_InvestmentCountry);
}
STDMETHODIMP CTALDTAZV_W_Record::get_InvestmentCountry(BSTR* value) { return Get(m_InvestmentCountry, value); }
STDMETHODIMP CTALDTAZV_W_Record::put_InvestmentCountryCodeIsoAlpha2(BSTR value) {
    return Put(kInvestmentCountryCodeIsoAlpha2, value, m_InvestmentCountryCodeIsoAlpha2);
}
STDMETHODIMP CTALDTAZV_W_Record::get_InvestmentCountryCodeIsoAlpha2(BSTR* value) {
    return Get(m_InvestmentCountryCodeIsoAlpha2, value);
}
STDMETHODIMP CTALDTAZV_W_Record::put_Amount(CURRENCY value) { return Put(kAmount, value, m_Amount); }
STDMETHODIMP CTALDTAZV_W_Record::get_Amount(CURRENCY* value) { return Get(m_Amount, value); }
STDMETHODIMP CTALDTAZV_W_Record::put_Info(BSTR value) { return Put(kInfo, value, m_Info); }
STDMETHODIMP CTALDTAZV_W_Record::get_Info(BSTR* value) { return Get(m_Info, value); }
