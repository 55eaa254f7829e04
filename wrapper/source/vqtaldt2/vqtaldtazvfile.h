// CTALDTAZVFile: a DTAZV file as a COM object. It holds the header fields that the Q record
// carries and the ordered list of its payment records (the T records, each with its W and V
// reporting records), computes the amount check sum that the Z record carries, and reads and
// writes itself as a DTAZV byte stream through the persistence frame.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include <cstdint>
#include <iosfwd>

#include "VQTALDT2.h"
#include "classregistration.h"
#include "cominnerobject.h"
#include "indexedlist.h"
#include "talpersistentobject.h"
#include "vqcombstring.h"
#include "vqtaldtazvrecord.h"

struct DtazvLayout;
struct IXMLDOMNode;

class CTALDTAZVFile : public TALPersistentObject<CTALDTAZVFile, ITALDTAZVFile, &CLSID_TALDTAZVFile, &IID_ITALDTAZVFile,
                                                 &LIBID_VQTALDT2>,
                      public IDispatchImpl<ITALTransmogrify, &IID_ITALTransmogrify, &LIBID_VQTALDT2, 1, 0> {
public:
    // A record of the list: the inner object, whose references count on this file.
    typedef CComInnerObject<CTALDTAZVRecord> Record;
    // The list owns its records; a record that leaves it stays usable while a client holds it.
    typedef IndexedList<Record::Ptr, DISP_E_BADINDEX> Records;

    CTALDTAZVFile();
    ~CTALDTAZVFile();
    CTALDTAZVFile(const CTALDTAZVFile&) = delete;
    CTALDTAZVFile& operator=(const CTALDTAZVFile&) = delete;

    DECLARE_TAL_REGISTRY(CTALDTAZVFile, "Veltrion.TALDTAZVFile.1", "Veltrion.TALDTAZVFile", IDS_TALDTAZVFILE_DESC)

    BEGIN_COM_MAP(CTALDTAZVFile)
        COM_INTERFACE_ENTRY(ITALDTAZVFile)
        COM_INTERFACE_ENTRY2(IDispatch, ITALDTAZVFile)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit)
        COM_INTERFACE_ENTRY(IPersistStream)
        COM_INTERFACE_ENTRY(IPersistStreamInit)
        COM_INTERFACE_ENTRY(IPersistFile)
        COM_INTERFACE_ENTRY(ITALTransmogrify)
    END_COM_MAP()

    // ITALDTAZVFile (Load, Save, SaveAs, SaveCopyAs, IsDirty and CurrentFilename come from the frame)
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) override;
    STDMETHOD(put_FirstBankCode)(BSTR value) override;
    STDMETHOD(get_FirstBankCode)(BSTR* value) override;
    STDMETHOD(put_MyNumber)(BSTR value) override;
    STDMETHOD(get_MyNumber)(BSTR* value) override;
    STDMETHOD(put_MyAddress)(BSTR value) override;
    STDMETHOD(get_MyAddress)(BSTR* value) override;
    STDMETHOD(put_CreationDate)(DATE value) override;
    STDMETHOD(get_CreationDate)(DATE* value) override;
    STDMETHOD(put_DailySerialNumber)(LONG value) override;
    STDMETHOD(get_DailySerialNumber)(LONG* value) override;
    STDMETHOD(put_ExecutionDate)(DATE value) override;
    STDMETHOD(get_ExecutionDate)(DATE* value) override;
    STDMETHOD(put_ForwardingToAuthority)(VARIANT_BOOL value) override;
    STDMETHOD(get_ForwardingToAuthority)(VARIANT_BOOL* value) override;
    STDMETHOD(put_TerritoryId)(LONG value) override;
    STDMETHOD(get_TerritoryId)(LONG* value) override;
    STDMETHOD(put_CompanyId)(BSTR value) override;
    STDMETHOD(get_CompanyId)(BSTR* value) override;
    STDMETHOD(get_AmountCheckSum)(BSTR* checkSum) override;
    STDMETHOD(get_RecordCount)(LONG* count) override;
    STDMETHOD(get_RecordItem)(LONG index, ITALDTAZVRecord** record) override;
    STDMETHOD(RecordAdd)(LONG beforeIndex, ITALDTAZVRecord** record) override;
    STDMETHOD(RecordRemove)(LONG index) override;
    STDMETHOD(RecordClear)() override;

    // ITALTransmogrify: the XML form (vqtaldtazvxml.cpp). GetXML gives the text of the "OBJECT"
    // element; PutXML empties the file and fills it from a text valid against DTD 204.
    STDMETHOD(GetXML)(BSTR* xml) override;
    STDMETHOD(PutXML)(BSTR xml) override;

    // The persistence frame's hooks: the DTAZV reader and writer (vqtaldtazvformat.cpp). Both
    // return S_OK and throw on every failure.
    HRESULT LoadFromStream(std::istream& stream);
    HRESULT SaveToStream(std::ostream& stream);

    // Header fields to their defaults and an empty record list, without checks; the dirty flag and
    // the remembered file name stay.
    void Reset();

    // Sets the dirty flag: every accepted setter of the file and of its records calls it.
    void MarkChanged() noexcept { this->SetDirty(true); }

private:
    // The record tables of the file format, which name the stored fields.
    friend struct DtazvLayout;

    template <class Rule, class Value, class Field>
    HRESULT Put(const Rule& rule, Value value, Field& field);

    // The Z record's check sum: each amount in whole currency units (truncated toward zero),
    // summed, in decimal, zero-filled to 15 places; a sum beyond 64 bits throws std::overflow_error.
    vqCOM::BString CheckSum() const;

    // The record readers and writers of the file format (vqtaldtazvformat.cpp).
    void ReadQRecord(const uint8_t* bytes);
    void ReadTRecord(const uint8_t* bytes);
    void ReadZRecord(const uint8_t* bytes);
    void ReadVRecord(const uint8_t* bytes);
    void ReadWRecord(const uint8_t* bytes);
    void FormQRecord(uint8_t* bytes) const;
    // reportingRecords: the number of the payment's reporting records (T27).
    void FormTRecord(const CTALDTAZVRecord& payment, size_t reportingRecords, uint8_t* bytes) const;
    void FormZRecord(size_t count, uint8_t* bytes);
    // Writes the file when no client code can run: onto a memory stream, with every reporting
    // record one that the module created (CreatedObjects); false, writing nothing, otherwise.
    bool SaveWithoutClientCode(std::ostream& stream, const std::vector<CComPtr<Record>>& payments,
                               const uint8_t* qRecord);
    // With ownObject the record is known to be one of the module's own (IsOwnObject).
    static void WriteVRecord(ITALDTAZV_V_Record* record, bool ownObject, std::ostream& stream);
    static void WriteWRecord(ITALDTAZV_W_Record* record, bool ownObject, std::ostream& stream);

    // The elements of the XML form (vqtaldtazvxml.cpp): a payment record of the list and its
    // reporting records to their elements and back. Every failure is thrown.
    // RecordToXml appends the payment's element without its reporting records and returns it;
    // ReportingRecordsToXml appends those to it.
    CComPtr<IXMLDOMNode> RecordToXml(IXMLDOMNode* parent, Record& payment);
    static void ReportingRecordsToXml(IXMLDOMNode* element, const CTALDTAZVRecord::ReportingRecords& reportingRecords);
    void RecordFromXml(IXMLDOMNode* element);
    static void WRecordToXml(IXMLDOMNode* parent, ITALDTAZV_W_Record* record);
    static void VRecordToXml(IXMLDOMNode* parent, ITALDTAZV_V_Record* record);
    void WRecordFromXml(ITALDTAZVRecord* payment, IXMLDOMNode* element);
    void VRecordFromXml(ITALDTAZVRecord* payment, IXMLDOMNode* element);

    // The class objects that the reader and PutXML create reporting records with, taken on first
    // use during one load or one PutXML (in-process servers only).
    CComPtr<IClassFactory> m_wFactory;
    CComPtr<IClassFactory> m_vFactory;
    // Releases both at the end of the load or PutXML that they serve.
    struct FactoryRelease {
        CTALDTAZVFile& file;
        ~FactoryRelease() {
            file.m_wFactory.Release();
            file.m_vFactory.Release();
        }
    };

    vqCOM::BString m_CompanyId;
    DATE m_CreationDate = 0.0;
    LONG m_DailySerialNumber = 0;
    DATE m_ExecutionDate = 0.0;
    vqCOM::BString m_FirstBankCode;
    VARIANT_BOOL m_ForwardingToAuthority = VARIANT_FALSE;
    vqCOM::BString m_MyAddress;
    vqCOM::BString m_MyNumber;
    LONG m_TerritoryId = 0;
    Records m_records;
};
