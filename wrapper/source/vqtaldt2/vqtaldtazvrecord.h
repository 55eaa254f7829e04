// CTALDTAZVRecord: one payment order of a DTAZV file, the content of one T record. A record is
// created only by its file (CTALDTAZVFile), as an inner object whose references count on the
// file; every setter checks its value, stores the converted form and marks the file as changed.
// On request it creates the collections of its W and V reporting records, which it owns.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include <vector>

#include "VQTALDT2.h"
#include "classregistration.h"
#include "cominnerobject.h"
#include "vqcombstring.h"
#include "vqcomexception.h"
#include "vqtaldtazv_v_records.h"
#include "vqtaldtazv_w_records.h"

class CTALDTAZVFile;
struct DtazvLayout;

class CTALDTAZVRecord : public CComObjectRootEx<CComSingleThreadModel>,
                        public CComCoClass<CTALDTAZVRecord, &CLSID_TALDTAZVRecord>,
                        public IDispatchImpl<ITALDTAZVRecord, &IID_ITALDTAZVRecord, &LIBID_VQTALDT2, 1, 0>,
                        public vqCOM::SupportErrorInfo {
public:
    CTALDTAZVRecord();
    CTALDTAZVRecord(const CTALDTAZVRecord&) = delete;
    CTALDTAZVRecord& operator=(const CTALDTAZVRecord&) = delete;

    DECLARE_TAL_REGISTRY(CTALDTAZVRecord, "Veltrion.TALDTAZVRecord.1", "Veltrion.TALDTAZVRecord",
                         IDS_TALDTAZVRECORD_DESC)

    BEGIN_COM_MAP(CTALDTAZVRecord)
        COM_INTERFACE_ENTRY(ITALDTAZVRecord)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // ITALDTAZVRecord
    STDMETHOD(put_MyBankCode)(BSTR value) override;
    STDMETHOD(get_MyBankCode)(BSTR* value) override;
    STDMETHOD(put_MyAccountNumber)(BSTR value) override;
    STDMETHOD(get_MyAccountNumber)(BSTR* value) override;
    STDMETHOD(put_MyAccountCurrency)(BSTR value) override;
    STDMETHOD(get_MyAccountCurrency)(BSTR* value) override;
    STDMETHOD(put_ExecutionDate)(DATE value) override;
    STDMETHOD(get_ExecutionDate)(DATE* value) override;
    STDMETHOD(put_MyBankCodeEx)(BSTR value) override;
    STDMETHOD(get_MyBankCodeEx)(BSTR* value) override;
    STDMETHOD(put_MyAccountNumberEx)(BSTR value) override;
    STDMETHOD(get_MyAccountNumberEx)(BSTR* value) override;
    STDMETHOD(put_MyAccountCurrencyEx)(BSTR value) override;
    STDMETHOD(get_MyAccountCurrencyEx)(BSTR* value) override;
    STDMETHOD(put_HisBankCode)(BSTR value) override;
    STDMETHOD(get_HisBankCode)(BSTR* value) override;
    STDMETHOD(put_HisBankCountryCode)(BSTR value) override;
    STDMETHOD(get_HisBankCountryCode)(BSTR* value) override;
    STDMETHOD(put_HisBankAddress)(BSTR value) override;
    STDMETHOD(get_HisBankAddress)(BSTR* value) override;
    STDMETHOD(put_HisCountryCode)(BSTR value) override;
    STDMETHOD(get_HisCountryCode)(BSTR* value) override;
    STDMETHOD(put_HisAddress)(BSTR value) override;
    STDMETHOD(get_HisAddress)(BSTR* value) override;
    STDMETHOD(put_OrderRemark)(BSTR value) override;
    STDMETHOD(get_OrderRemark)(BSTR* value) override;
    STDMETHOD(put_HisAccountNumber)(BSTR value) override;
    STDMETHOD(get_HisAccountNumber)(BSTR* value) override;
    STDMETHOD(put_Currency)(BSTR value) override;
    STDMETHOD(get_Currency)(BSTR* value) override;
    STDMETHOD(put_Amount)(CURRENCY value) override;
    STDMETHOD(get_Amount)(CURRENCY* value) override;
    STDMETHOD(put_Purpose)(BSTR value) override;
    STDMETHOD(get_Purpose)(BSTR* value) override;
    STDMETHOD(put_InstructionCode1)(LONG value) override;
    STDMETHOD(get_InstructionCode1)(LONG* value) override;
    STDMETHOD(put_InstructionCode2)(LONG value) override;
    STDMETHOD(get_InstructionCode2)(LONG* value) override;
    STDMETHOD(put_InstructionCode3)(LONG value) override;
    STDMETHOD(get_InstructionCode3)(LONG* value) override;
    STDMETHOD(put_InstructionCode4)(LONG value) override;
    STDMETHOD(get_InstructionCode4)(LONG* value) override;
    STDMETHOD(put_InstructionInformation)(BSTR value) override;
    STDMETHOD(get_InstructionInformation)(BSTR* value) override;
    STDMETHOD(put_CostChargingKey)(LONG value) override;
    STDMETHOD(get_CostChargingKey)(LONG* value) override;
    STDMETHOD(put_PaymentType)(LONG value) override;
    STDMETHOD(get_PaymentType)(LONG* value) override;
    STDMETHOD(put_MyReferenceText)(BSTR value) override;
    STDMETHOD(get_MyReferenceText)(BSTR* value) override;
    STDMETHOD(put_ContactPerson)(BSTR value) override;
    STDMETHOD(get_ContactPerson)(BSTR* value) override;
    STDMETHOD(put_ReportingKey)(LONG value) override;
    STDMETHOD(get_ReportingKey)(LONG* value) override;
    STDMETHOD(get_ReportingRecordsU)(IDispatch** collection) override;
    STDMETHOD(get_ReportingRecordsV)(IDispatch** collection) override;
    STDMETHOD(get_ReportingRecordsW)(IDispatch** collection) override;

    // The payment's W and V records as counted references, in collection order (none where a
    // collection was never asked for). The writers walk these: the getters of a client's record
    // may change the collections meanwhile.
    struct ReportingRecords {
        std::vector<CComPtr<ITALDTAZV_W_Record>> w;
        std::vector<CComPtr<ITALDTAZV_V_Record>> v;
    };
    ReportingRecords SnapshotReportingRecords() const {
        ReportingRecords records;
        if (m_W) records.w = m_W->Snapshot();
        if (m_V) records.v = m_V->Snapshot();
        return records;
    }

private:
    // The file copies its defaults in and makes itself the owner; the file format reads the
    // stored values and the collections directly.
    friend class CTALDTAZVFile;
    friend struct DtazvLayout;

    template <class Rule, class Value, class Field>
    HRESULT Put(const Rule& rule, Value value, Field& field);
    void MarkOwnerChanged() noexcept;

    // The W and V collections, created on the first request (for the getters, and for the reader,
    // which adds the records it reads to them).
    CComInnerObject<CTALDTAZV_W_Records>& WCollection();
    CComInnerObject<CTALDTAZV_V_Records>& VCollection();

    // The file that holds the record; not counted (its lifetime encloses the record's), set by
    // the file when it creates the record. The C++ object rather than an interface, so that it is
    // reached the same way when the file is aggregated.
    CTALDTAZVFile* m_owner = nullptr;
    CURRENCY m_Amount{};
    vqCOM::BString m_ContactPerson;
    LONG m_CostChargingKey = 0;
    vqCOM::BString m_Currency;
    DATE m_ExecutionDate = 0.0;
    vqCOM::BString m_HisAccountNumber;
    vqCOM::BString m_HisAddress;
    vqCOM::BString m_HisBankAddress;
    vqCOM::BString m_HisBankCode;
    vqCOM::BString m_HisBankCountryCode;
    vqCOM::BString m_HisCountryCode;
    LONG m_InstructionCode1 = 0;
    LONG m_InstructionCode2 = 0;
    LONG m_InstructionCode3 = 0;
    LONG m_InstructionCode4 = 0;
    vqCOM::BString m_InstructionInformation;
    vqCOM::BString m_MyAccountCurrency;
    vqCOM::BString m_MyAccountCurrencyEx;
    vqCOM::BString m_MyAccountNumber;
    vqCOM::BString m_MyAccountNumberEx;
    vqCOM::BString m_MyBankCode;
    vqCOM::BString m_MyBankCodeEx;
    vqCOM::BString m_MyReferenceText;
    vqCOM::BString m_OrderRemark;
    LONG m_PaymentType = 0;
    vqCOM::BString m_Purpose;
    LONG m_ReportingKey = 0;
    // Created on the first request, owned by the record; their references count on the record.
    CComInnerObject<CTALDTAZV_W_Records>::Ptr m_W;
    CComInnerObject<CTALDTAZV_V_Records>::Ptr m_V;
};
