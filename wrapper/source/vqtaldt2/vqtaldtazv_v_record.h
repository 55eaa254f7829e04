// CTALDTAZV_V_Record: one V reporting record of a DTAZV payment (goods and merchanting data with
// their prices) as a creatable COM object. Its setters check their values like the payment's,
// naming the property in the error; it belongs to no file and marks none dirty.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include "VQTALDT2.h"
#include "classregistration.h"
#include "ownobject.h"
#include "vqcombstring.h"
#include "vqcomexception.h"

class CTALDTAZV_V_Record : public CComObjectRootEx<CComSingleThreadModel>,
                           public CComCoClass<CTALDTAZV_V_Record, &CLSID_TALDTAZV_V_Record>,
                           public IDispatchImpl<ITALDTAZV_V_Record, &IID_ITALDTAZV_V_Record, &LIBID_VQTALDT2, 1, 0>,
                           public vqCOM::SupportErrorInfo {
public:
    CTALDTAZV_V_Record() = default;
    CTALDTAZV_V_Record(const CTALDTAZV_V_Record&) = delete;
    CTALDTAZV_V_Record& operator=(const CTALDTAZV_V_Record&) = delete;

    // Makes an object that the module creates known to the writer (CreatedObjects).
    HRESULT FinalConstruct() {
        CreatedObjects<CTALDTAZV_V_Record, ITALDTAZV_V_Record>::Remember(*this);
        return S_OK;
    }

    DECLARE_TAL_REGISTRY(CTALDTAZV_V_Record, "Veltrion.TALDTAZV_V_Record.1", "Veltrion.TALDTAZV_V_Record",
                         IDS_TALDTAZV_V_RECORD_DESC)

    BEGIN_COM_MAP(CTALDTAZV_V_Record)
        COM_INTERFACE_ENTRY(ITALDTAZV_V_Record)
        COM_INTERFACE_ENTRY_IID(IID_VqTalOwnObject, ITALDTAZV_V_Record)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // ITALDTAZV_V_Record
    STDMETHOD(put_GoodsPurchased)(BSTR value) override;
    STDMETHOD(get_GoodsPurchased)(BSTR* value) override;
    STDMETHOD(put_GoodsChapter)(LONG value) override;
    STDMETHOD(get_GoodsChapter)(LONG* value) override;
    STDMETHOD(put_Country)(BSTR value) override;
    STDMETHOD(get_Country)(BSTR* value) override;
    STDMETHOD(put_CountryCodeIsoAlpha2)(BSTR value) override;
    STDMETHOD(get_CountryCodeIsoAlpha2)(BSTR* value) override;
    STDMETHOD(put_Price)(CURRENCY value) override;
    STDMETHOD(get_Price)(CURRENCY* value) override;
    STDMETHOD(put_DirectMerchanting)(VARIANT_BOOL value) override;
    STDMETHOD(get_DirectMerchanting)(VARIANT_BOOL* value) override;
    STDMETHOD(put_IndirectMerchanting)(VARIANT_BOOL value) override;
    STDMETHOD(get_IndirectMerchanting)(VARIANT_BOOL* value) override;
    STDMETHOD(put_MerchantingGoodsNotSold)(VARIANT_BOOL value) override;
    STDMETHOD(get_MerchantingGoodsNotSold)(VARIANT_BOOL* value) override;
    STDMETHOD(put_MerchantingGoodsDesignation)(BSTR value) override;
    STDMETHOD(get_MerchantingGoodsDesignation)(BSTR* value) override;
    STDMETHOD(put_MerchantingGoodsChapter)(LONG value) override;
    STDMETHOD(get_MerchantingGoodsChapter)(LONG* value) override;
    STDMETHOD(put_MerchantingSalesDueDate)(BSTR value) override;
    STDMETHOD(get_MerchantingSalesDueDate)(BSTR* value) override;
    STDMETHOD(put_MerchantingCountry)(BSTR value) override;
    STDMETHOD(get_MerchantingCountry)(BSTR* value) override;
    STDMETHOD(put_MerchantingCountryCodeIsoAlpha2)(BSTR value) override;
    STDMETHOD(get_MerchantingCountryCodeIsoAlpha2)(BSTR* value) override;
    STDMETHOD(put_MerchantingSellingPrice)(CURRENCY value) override;
    STDMETHOD(get_MerchantingSellingPrice)(CURRENCY* value) override;
    STDMETHOD(put_MerchantingInfo)(BSTR value) override;
    STDMETHOD(get_MerchantingInfo)(BSTR* value) override;

private:
    // The file format's tables name the members, which the writer reads.
    friend struct DtazvLayout;

    vqCOM::BString m_GoodsPurchased;
    LONG m_GoodsChapter = 0;
    vqCOM::BString m_Country;
    vqCOM::BString m_CountryCodeIsoAlpha2;
    CURRENCY m_Price{};
    VARIANT_BOOL m_DirectMerchanting = VARIANT_FALSE;
    VARIANT_BOOL m_IndirectMerchanting = VARIANT_FALSE;
    VARIANT_BOOL m_MerchantingGoodsNotSold = VARIANT_FALSE;
    LONG m_MerchantingGoodsChapter = 0;
    vqCOM::BString m_MerchantingGoodsDesignation;
    vqCOM::BString m_MerchantingSalesDueDate;
    vqCOM::BString m_MerchantingCountry;
    vqCOM::BString m_MerchantingCountryCodeIsoAlpha2;
    CURRENCY m_MerchantingSellingPrice{};
    vqCOM::BString m_MerchantingInfo;
};
