// CTALDTAUSRecord: one payment order of a DTAUS file, the content of one C record. A record is
// created only by its file (CTALDTAUSFile), as an inner object whose references count on the
// file; every setter checks its value, stores the converted form and marks the file as changed.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include <string_view>

#include "VQTALDT2.h"
#include "classregistration.h"
#include "vqcombstring.h"
#include "vqcomexception.h"
#include "vqtaldtausproperty.h"

class CTALDTAUSFile;
class DtausFormat;

class CTALDTAUSRecord : public CComObjectRootEx<CComSingleThreadModel>,
                        public CComCoClass<CTALDTAUSRecord, &CLSID_TALDTAUSRecord>,
                        public IDispatchImpl<ITALDTAUSRecord2, &IID_ITALDTAUSRecord2, &LIBID_VQTALDT2, 1, 0>,
                        public vqCOM::SupportErrorInfo {
public:
    CTALDTAUSRecord();
    CTALDTAUSRecord(const CTALDTAUSRecord&) = delete;
    CTALDTAUSRecord& operator=(const CTALDTAUSRecord&) = delete;

    DECLARE_TAL_REGISTRY(CTALDTAUSRecord, "Veltrion.TALDTAUSRecord.1", "Veltrion.TALDTAUSRecord",
                         IDS_TALDTAUSRECORD_DESC)

    BEGIN_COM_MAP(CTALDTAUSRecord)
        COM_INTERFACE_ENTRY(ITALDTAUSRecord)
        COM_INTERFACE_ENTRY(ITALDTAUSRecord2)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // ITALDTAUSRecord
    STDMETHOD(put_FirstBankCode)(BSTR value) override;
    STDMETHOD(get_FirstBankCode)(BSTR* value) override;
    STDMETHOD(put_HisBankCode)(BSTR value) override;
    STDMETHOD(get_HisBankCode)(BSTR* value) override;
    STDMETHOD(put_HisAccountNumber)(BSTR value) override;
    STDMETHOD(get_HisAccountNumber)(BSTR* value) override;
    STDMETHOD(put_CustomerReferenceNumber)(BSTR value) override;
    STDMETHOD(get_CustomerReferenceNumber)(BSTR* value) override;
    STDMETHOD(put_TextKey)(LONG value) override;
    STDMETHOD(get_TextKey)(LONG* value) override;
    STDMETHOD(put_TextKeyExtension)(LONG value) override;
    STDMETHOD(get_TextKeyExtension)(LONG* value) override;
    STDMETHOD(put_Amount)(CURRENCY value) override;
    STDMETHOD(get_Amount)(CURRENCY* value) override;
    STDMETHOD(put_MyBankCode)(BSTR value) override;
    STDMETHOD(get_MyBankCode)(BSTR* value) override;
    STDMETHOD(put_MyAccountNumber)(BSTR value) override;
    STDMETHOD(get_MyAccountNumber)(BSTR* value) override;
    STDMETHOD(put_HisName)(BSTR value) override;
    STDMETHOD(get_HisName)(BSTR* value) override;
    STDMETHOD(put_MyName)(BSTR value) override;
    STDMETHOD(get_MyName)(BSTR* value) override;
    STDMETHOD(put_Purpose)(BSTR value) override;
    STDMETHOD(get_Purpose)(BSTR* value) override;
    STDMETHOD(put_EuroCurrency)(VARIANT_BOOL value) override;
    STDMETHOD(get_EuroCurrency)(VARIANT_BOOL* value) override;
    // ITALDTAUSRecord2
    STDMETHOD(put_BankInternal)(BSTR value) override;
    STDMETHOD(get_BankInternal)(BSTR* value) override;

private:
    // The file copies its defaults in, reads the stored values for its totals, sort and checks,
    // and the writer reads them for the C record.
    friend class CTALDTAUSFile;
    friend class DtausFormat;

    template <class Rule, class Value, class Field>
    HRESULT Put(const Rule& rule, Value value, Field& field);
    template <class Field, class Out>
    HRESULT Get(const Field& field, Out* out) const;
    HRESULT GetDigits(const dtaus::NumericText& rule, const vqCOM::BString& field, BSTR* out) const;
    void MarkOwnerChanged() noexcept;

    // The digits of a numeric field as they read, its default when it holds none.
    std::u16string_view Digits(const vqCOM::BString CTALDTAUSRecord::*field) const;

    vqCOM::BString m_FirstBankCode;
    vqCOM::BString m_HisBankCode;
    vqCOM::BString m_HisAccountNumber;
    vqCOM::BString m_CustomerReferenceNumber;
    LONG m_TextKey = 0;
    LONG m_TextKeyExtension = 0;
    CURRENCY m_Amount{};
    vqCOM::BString m_MyBankCode;
    vqCOM::BString m_MyAccountNumber;
    vqCOM::BString m_HisName;
    vqCOM::BString m_MyName;
    vqCOM::BString m_Purpose;
    VARIANT_BOOL m_EuroCurrency = VARIANT_TRUE;
    vqCOM::BString m_BankInternal;
    // The file that holds the record; not counted, set by the file when it creates the record.
    CTALDTAUSFile* m_owner = nullptr;
};
