// CTALDTAZV_V_Record: the properties of a V reporting record with their checks.
#include "vqtaldtazv_v_record.h"

#include "vqtaldtazvproperty.h"

namespace {

using dtazv::AmountLimit;
using dtazv::Flag;
using dtazv::Text;
using dtazv::Unchecked;

// Single-line texts without minimum; the field id is the property's name.
constexpr Text kGoodsPurchased{"GoodsPurchased", 0, 27, 1};
constexpr Text kCountry{"Country", 0, 7, 1};
constexpr Text kCountryCodeIsoAlpha2{"CountryCodeIsoAlpha2", 0, 3, 1};
constexpr Text kMerchantingGoodsDesignation{"MerchantingGoodsDesignation", 0, 27, 1};
constexpr Text kMerchantingSalesDueDate{"MerchantingSalesDueDate", 0, 4, 1};
constexpr Text kMerchantingCountry{"MerchantingCountry", 0, 7, 1};
constexpr Text kMerchantingCountryCodeIsoAlpha2{"MerchantingCountryCodeIsoAlpha2", 0, 3, 1};
constexpr Text kMerchantingInfo{"MerchantingInfo", 0, 40, 1};
constexpr AmountLimit kPrice{"Price", dtazv::kMaxReportingAmount};
constexpr AmountLimit kMerchantingSellingPrice{"MerchantingSellingPrice", dtazv::kMaxReportingAmount};
constexpr Flag kDirectMerchanting{"DirectMerchanting"};
constexpr Flag kIndirectMerchanting{"IndirectMerchanting"};
constexpr Flag kMerchantingGoodsNotSold{"MerchantingGoodsNotSold"};

constexpr tal::Setter<&CLSID_TALDTAZV_V_Record> Put{};
constexpr tal::Getter<&CLSID_TALDTAZV_V_Record> Get{};

}  // namespace

STDMETHODIMP CTALDTAZV_V_Record::put_GoodsPurchased(BSTR value) {
    return Put(kGoodsPurchased, value, m_GoodsPurchased);
}
STDMETHODIMP CTALDTAZV_V_Record::get_GoodsPurchased(BSTR* value) { return Get(m_GoodsPurchased, value); }
STDMETHODIMP CTALDTAZV_V_Record::put_GoodsChapter(LONG value) { return Put(Unchecked{}, value, m_GoodsChapter); }
STDMETHODIMP CTALDTAZV_V_Record::get_GoodsChapter(LONG* value) { return Get(m_GoodsChapter, value); }
STDMETHODIMP CTALDTAZV_V_Record::put_Country(BSTR value) { return Put(kCountry, value, m_Country); }
STDMETHODIMP CTALDTAZV_V_Record::get_Country(BSTR* value) { return Get(m_Country, value); }
STDMETHODIMP CTALDTAZV_V_Record::put_CountryCodeIsoAlpha2(BSTR value) {
    return Put(kCountryCodeIsoAlpha2, value, m_CountryCodeIsoAlpha2);
}
STDMETHODIMP CTALDTAZV_V_Record::get_CountryCodeIsoAlpha2(BSTR* value) { return Get(m_CountryCodeIsoAlpha2, value); }
STDMETHODIMP CTALDTAZV_V_Record::put_Price(CURRENCY value) { return Put(kPrice, value, m_Price); }
STDMETHODIMP CTALDTAZV_V_Record::get_Price(CURRENCY* value) { return Get(m_Price, value); }
STDMETHODIMP CTALDTAZV_V_Record::put_DirectMerchanting(VARIANT_BOOL value) {
    return Put(kDirectMerchanting, value, m_DirectMerchanting);
}
STDMETHODIMP CTALDTAZV_V_Record::get_DirectMerchanting(VARIANT_BOOL* value) { return Get(m_DirectMerchanting, value); }
STDMETHODIMP CTALDTAZV_V_Record::put_IndirectMerchanting(VARIANT_BOOL value) {
    return Put(kIndirectMerchanting, value, m_IndirectMerchanting);
}
STDMETHODIMP CTALDTAZV_V_Record::get_IndirectMerchanting(VARIANT_BOOL* value) {
    return Get(m_IndirectMerchanting, value);
}
STDMETHODIMP CTALDTAZV_V_Record::put_MerchantingGoodsNotSold(VARIANT_BOOL value) {
    return Put(kMerchantingGoodsNotSold, value, m_MerchantingGoodsNotSold);
}
STDMETHODIMP CTALDTAZV_V_Record::get_MerchantingGoodsNotSold(VARIANT_BOOL* value) {
    return Get(m_MerchantingGoodsNotSold, value);
}
STDMETHODIMP CTALDTAZV_V_Record::put_MerchantingGoodsDesignation(BSTR value) {
    return Put(kMerchantingGoodsDesignation, value, m_MerchantingGoodsDesignation);
}
STDMETHODIMP CTALDTAZV_V_Record::get_MerchantingGoodsDesignation(BSTR* value) {
    return Get(m_MerchantingGoodsDesignation, value);
}
STDMETHODIMP CTALDTAZV_V_Record::put_MerchantingGoodsChapter(LONG value) {
    return Put(Unchecked{}, value, m_MerchantingGoodsChapter);
}
STDMETHODIMP CTALDTAZV_V_Record::get_MerchantingGoodsChapter(LONG* value) {
    return Get(m_MerchantingGoodsChapter, value);
}
STDMETHODIMP CTALDTAZV_V_Record::put_MerchantingSalesDueDate(BSTR value) {
    return Put(kMerchantingSalesDueDate, value, m_MerchantingSalesDueDate);
}
STDMETHODIMP CTALDTAZV_V_Record::get_MerchantingSalesDueDate(BSTR* value) {
    return Get(m_MerchantingSalesDueDate, value);
}
STDMETHODIMP CTALDTAZV_V_Record::put_MerchantingCountry(BSTR value) {
    return Put(kMerchantingCountry, value, m_MerchantingCountry);
}
STDMETHODIMP CTALDTAZV_V_Record::get_MerchantingCountry(BSTR* value) { return Get(m_MerchantingCountry, value); }
STDMETHODIMP CTALDTAZV_V_Record::put_MerchantingCountryCodeIsoAlpha2(BSTR value) {
    return Put(kMerchantingCountryCodeIsoAlpha2, value, m_MerchantingCountryCodeIsoAlpha2);
}
STDMETHODIMP CTALDTAZV_V_Record::get_MerchantingCountryCodeIsoAlpha2(BSTR* value) {
    return Get(m_MerchantingCountryCodeIsoAlpha2, value);
}
STDMETHODIMP CTALDTAZV_V_Record::put_MerchantingSellingPrice(CURRENCY value) {
    return Put(kMerchantingSellingPrice, value, m_MerchantingSellingPrice);
}
STDMETHODIMP CTALDTAZV_V_Record::get_MerchantingSellingPrice(CURRENCY* value) {
    return Get(m_MerchantingSellingPrice, value);
}
STDMETHODIMP CTALDTAZV_V_Record::put_MerchantingInfo(BSTR value) {
    return Put(kMerchantingInfo, value, m_MerchantingInfo);
}
STDMETHODIMP CTALDTAZV_V_Record::get_MerchantingInfo(BSTR* value) { return Get(m_MerchantingInfo, value); }
