// CTALDTAUSFile: a DTAUS file as a COM object. It holds the header fields that the A record
// carries and the ordered list of its payment records (the C records), computes what the E record
// carries (the total and the two check sums), validates its records, and reads and writes itself
// as a DTAUS byte stream through the persistence frame.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "VQTALDT2.h"
#include "classregistration.h"
#include "cominnerobject.h"
#include "indexedlist.h"
#include "talpersistentobject.h"
#include "vqcombstring.h"
#include "vqcomcurrency.h"
#include "vqtaldtausrecord.h"

class DtausFormat;
struct IXMLDOMElement;
struct IXMLDOMNode;

class CTALDTAUSFile : public TALPersistentObject<CTALDTAUSFile, ITALDTAUSFile, &CLSID_TALDTAUSFile, &IID_ITALDTAUSFile,
                                                 &LIBID_VQTALDT2>,
                      public IDispatchImpl<ITALTransmogrify, &IID_ITALTransmogrify, &LIBID_VQTALDT2, 1, 0> {
public:
    // A record of the list: the inner object, whose references count on this file.
    typedef CComInnerObject<CTALDTAUSRecord> Record;

    CTALDTAUSFile();
    ~CTALDTAUSFile();
    CTALDTAUSFile(const CTALDTAUSFile&) = delete;
    CTALDTAUSFile& operator=(const CTALDTAUSFile&) = delete;

    DECLARE_TAL_REGISTRY(CTALDTAUSFile, "Veltrion.TALDTAUSFile.1", "Veltrion.TALDTAUSFile", IDS_TALDTAUSFILE_DESC)

    BEGIN_COM_MAP(CTALDTAUSFile)
        COM_INTERFACE_ENTRY(ITALDTAUSFile)
        COM_INTERFACE_ENTRY2(IDispatch, ITALDTAUSFile)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit)
        COM_INTERFACE_ENTRY(IPersistStream)
        COM_INTERFACE_ENTRY(IPersistStreamInit)
        COM_INTERFACE_ENTRY(IPersistFile)
        COM_INTERFACE_ENTRY(ITALTransmogrify)
    END_COM_MAP()

    // ITALDTAUSFile (Load, Save, SaveAs, SaveCopyAs, IsDirty and CurrentFilename come from the frame)
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) override;
    STDMETHOD(get_RecordCount)(LONG* count) override;
    STDMETHOD(get_RecordItem)(LONG index, ITALDTAUSRecord** record) override;
    STDMETHOD(RecordAdd)(LONG beforeIndex, ITALDTAUSRecord** record) override;
    STDMETHOD(RecordRemove)(LONG index) override;
    STDMETHOD(RecordClear)() override;
    STDMETHOD(RecordSort)() override;
    STDMETHOD(put_Type)(BSTR value) override;
    STDMETHOD(get_Type)(BSTR* value) override;
    STDMETHOD(put_MyBankCode)(BSTR value) override;
    STDMETHOD(get_MyBankCode)(BSTR* value) override;
    STDMETHOD(put_MyName)(BSTR value) override;
    STDMETHOD(get_MyName)(BSTR* value) override;
    STDMETHOD(put_CreationDate)(DATE value) override;
    STDMETHOD(get_CreationDate)(DATE* value) override;
    STDMETHOD(put_MyAccountNumber)(BSTR value) override;
    STDMETHOD(get_MyAccountNumber)(BSTR* value) override;
    STDMETHOD(put_ReferenceNumber)(BSTR value) override;
    STDMETHOD(get_ReferenceNumber)(BSTR* value) override;
    STDMETHOD(put_ExecutionDate)(DATE value) override;
    STDMETHOD(get_ExecutionDate)(DATE* value) override;
    STDMETHOD(put_EuroCurrency)(VARIANT_BOOL value) override;
    STDMETHOD(get_EuroCurrency)(VARIANT_BOOL* value) override;
    STDMETHOD(Validate)() override;
    STDMETHOD(get_TotalAmount)(CURRENCY* total) override;
    STDMETHOD(get_AccountNumberCheckSum)(BSTR* checkSum) override;
    STDMETHOD(get_BankCodeCheckSum)(BSTR* checkSum) override;

    // ITALTransmogrify
    STDMETHOD(GetXML)(BSTR* xml) override;
    STDMETHOD(PutXML)(BSTR xml) override;

    // The persistence frame's hooks: the DTAUS reader and writer (vqtaldtausformat.cpp). Both
    // return S_OK and throw on every failure.
    HRESULT LoadFromStream(std::istream& stream);
    HRESULT SaveToStream(std::ostream& stream);

    // Header fields to their defaults (MyName keeps its value) and an empty record list; the
    // dirty flag and the remembered file name stay.
    void Reset();

    // Sets the dirty flag: every accepted setter of the file and of its records calls it.
    void MarkChanged() noexcept { this->SetDirty(true); }

private:
    friend class DtausFormat;

    template <class Rule, class Value, class Field>
    HRESULT Put(const Rule& rule, Value value, Field& field);
    template <class Field, class Out>
    HRESULT Get(const Field& field, Out* out) const;

    // What the E record carries, summed over records as they are added: the amounts (only while
    // every record's currency flag equals the file's; the total is 0 after the first that differs)
    // and the two numbers of the check sums.
    struct RecordSums {
        vqCOM::Currency amount;
        bool currencyDiffers = false;
        uint64_t accountNumbers = 0;
        uint64_t bankCodes = 0;

        // The total amount: 0 once a record's currency differed from the file's.
        vqCOM::Currency Total() const { return currencyDiffers ? vqCOM::Currency() : amount; }
    };
    // How a record's amount counts in a total: with the currency flags as stored (TotalAmount), or
    // as a document of the file carries them, -1 as Euro and every other value as DM, which is all
    // its reader sees: in the XML form, and in the DTAUS file also cut to whole hundredths.
    enum class Counted { kAsStored, kInXml, kInFile };
    // Adds one record's amount to sums (until a record's currency differs from the file's); with
    // wholeHundredths it counts as the DTAUS file carries it (Counted::kInFile). A total beyond
    // the range throws std::overflow_error and leaves sums as they were.
    void AddAmount(RecordSums& sums, const CTALDTAUSRecord& record, Counted counted) const;
    void AddAmount(RecordSums& sums, const CTALDTAUSRecord& record, bool wholeHundredths) const {
        AddAmount(sums, record, wholeHundredths ? Counted::kInFile : Counted::kAsStored);
    }
    // Adds one record's account number and bank code to the check sums' numbers.
    static void AddCheckSums(RecordSums& sums, const CTALDTAUSRecord& record);
    // A check sum as the E record carries it: at least 17 digits, zeros in front.
    static vqCOM::BString CheckSumText(uint64_t sum);
    // The getter of a check sum: the sum of one numeric field over the list.
    HRESULT GetCheckSum(vqCOM::BString CTALDTAUSRecord::*field, const char* fieldId, BSTR* out) const;
    // Creates a record at position of the list, with the file's currency flag, and with inherit also
    // the default of the bank field and the file's MyBankCode (as FirstBankCode and MyBankCode),
    // MyAccountNumber and MyName, as RecordAdd gives them to every new record. Throws
    // std::bad_alloc, adding nothing then.
    Record* InsertRecord(size_t position, bool inherit);
    // The bank field of a new record (C8): one blank.
    static constexpr const char* kBankInternalDefault = " ";
    // Copies the file's values that a new record inherits into the record.
    void Inherit(CTALDTAUSRecord& record) const;

    // The total that GetXML writes: the amounts as the document's records carry their currency,
    // so that PutXML computes the same total again (vqtaldtausxml.cpp).
    CURRENCY XmlTotal() const;
    // The XML form of one record (vqtaldtausxml.cpp), for GetXML and PutXML only; both throw.
    // Appends the "TALDTAUSRecord" element of the record to parent.
    static void RecordToXml(IXMLDOMElement* parent, const CTALDTAUSRecord& record);
    // Appends a new record to the list and stores the values of a "TALDTAUSRecord" element in it
    // through its setters; the record stays in the list, filled up to the child that failed.
    void RecordFromXml(IXMLDOMNode* element);
    // The children of a "TALDTAUSRecord" element in document order, with the record field and
    // setter of each.
    struct XmlRecordChild;
    static const XmlRecordChild kXmlRecordChildren[12];

    vqCOM::BString m_Type;
    vqCOM::BString m_MyBankCode;
    vqCOM::BString m_MyName;
    DATE m_CreationDate = 0.0;
    vqCOM::BString m_MyAccountNumber;
    vqCOM::BString m_ReferenceNumber;
    DATE m_ExecutionDate = 0.0;
    VARIANT_BOOL m_EuroCurrency = VARIANT_TRUE;
    // The list owns its records; a record that leaves it stays usable while a client holds it.
    IndexedList<Record::Ptr, DISP_E_BADINDEX> m_records;
};
