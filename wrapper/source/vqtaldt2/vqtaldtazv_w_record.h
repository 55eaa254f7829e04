// CTALDTAZV_W_Record: one W reporting record of a DTAZV payment (a transaction with its countries,
// amount and information text) as a creatable COM object. Its setters check their values like
// the payment's, naming the property in the error; it belongs to no file and marks none dirty.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include "VQTALDT2.h"
#include "classregistration.h"
#include "ownobject.h"
#include "vqcombstring.h"
#include "vqcomexception.h"

class CTALDTAZV_W_Record : public CComObjectRootEx<CComSingleThreadModel>,
                           public CComCoClass<CTALDTAZV_W_Record, &CLSID_TALDTAZV_W_Record>,
                           public IDispatchImpl<ITALDTAZV_W_Record, &IID_ITALDTAZV_W_Record, &LIBID_VQTALDT2, 1, 0>,
                           public vqCOM::SupportErrorInfo {
public:
    CTALDTAZV_W_Record() = default;
    CTALDTAZV_W_Record(const CTALDTAZV_W_Record&) = delete;
    CTALDTAZV_W_Record& operator=(const CTALDTAZV_W_Record&) = delete;

    // Makes an object that the module creates known to the writer (CreatedObjects).
    HRESULT FinalConstruct() {
        CreatedObjects<CTALDTAZV_W_Record, ITALDTAZV_W_Record>::Remember(*this);
        return S_OK;
    }

    DECLARE_TAL_REGISTRY(CTALDTAZV_W_Record, "Veltrion.TALDTAZV_W_Record.1", "Veltrion.TALDTAZV_W_Record",
                         IDS_TALDTAZV_W_RECORD_DESC)

    BEGIN_COM_MAP(CTALDTAZV_W_Record)
        COM_INTERFACE_ENTRY(ITALDTAZV_W_Record)
        COM_INTERFACE_ENTRY_IID(IID_VqTalOwnObject, ITALDTAZV_W_Record)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // ITALDTAZV_W_Record
    STDMETHOD(put_TransactionType)(LONG value) override;
    STDMETHOD(get_TransactionType)(LONG* value) override;
    STDMETHOD(put_CodeNumber)(LONG value) override;
    STDMETHOD(get_CodeNumber)(LONG* value) override;
    STDMETHOD(put_Country)(BSTR value) override;
    STDMETHOD(get_Country)(BSTR* value) override;
    STDMETHOD(put_CountryCodeIsoAlpha2)(BSTR value) override;
    STDMETHOD(get_CountryCodeIsoAlpha2)(BSTR* value) override;
    STDMETHOD(put_InvestmentCountry)(BSTR value) override;
    STDMETHOD(get_InvestmentCountry)(BSTR* value) override;
    STDMETHOD(put_InvestmentCountryCodeIsoAlpha2)(BSTR value) override;
    STDMETHOD(get_InvestmentCountryCodeIsoAlpha2)(BSTR* value) override;
    STDMETHOD(put_Amount)(CURRENCY value) override;
    STDMETHOD(get_Amount)(CURRENCY* value) override;
    STDMETHOD(put_Info)(BSTR value) override;
    STDMETHOD(get_Info)(BSTR* value) override;

private:
    // The file format's tables name the members, which the writer reads.
    friend struct DtazvLayout;

    LONG m_TransactionType = 0;
    LONG m_CodeNumber = 0;
    vqCOM::BString m_Country;
    vqCOM::BString m_CountryCodeIsoAlpha2;
    vqCOM::BString m_InvestmentCountry;
    vqCOM::BString m_InvestmentCountryCodeIsoAlpha2;
    CURRENCY m_Amount{};
    vqCOM::BString m_Info;
};
