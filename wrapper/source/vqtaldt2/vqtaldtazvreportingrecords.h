// ReportingRecordCollection: what the W and V reporting-record collections of a DTAZV payment
// share, written once over the collection's class, its interface and the record interface it
// holds. A collection is a 0-based list of counted references to reporting records (any object
// that answers the record interface); it carries the persistence frame, whose hooks answer
// E_NOTIMPL, since a collection is read and written only as part of its file. Nothing it does
// marks a file dirty.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include <iosfwd>
#include <utility>
#include <vector>

#include "VQTALDT2.h"
#include "indexedlist.h"
#include "listmethods.h"
#include "talpersistentobject.h"
#include "vqcomexception.h"
#include "vqcomiptr.h"

template <class T, class IRecords, class IRecord, const CLSID* pclsid, const IID* piid>
class ReportingRecordCollection : public TALPersistentObject<T, IRecords, pclsid, piid, &LIBID_VQTALDT2> {
public:
    // The entries; a bad position or index is E_INVALIDARG.
    using Entries = IndexedList<vqCOM::IPtr<IRecord>, E_INVALIDARG>;

    STDMETHOD(get__NewEnum)(IUnknown** enumerator) override {
        return listmethods::NewEnum(*pclsid, m_entries, enumerator);
    }
    STDMETHOD(get_Count)(LONG* count) override { return listmethods::Count(m_entries, count); }
    STDMETHOD(get_Item)(LONG index, IRecord** record) override {
        return listmethods::Item(*pclsid, m_entries, index, record, listmethods::ItemOnFailure::kNull);
    }
    // Inserts the item before beforeIndex (-1 appends). A NULL item is refused with E_POINTER and
    // never stored: every reader of the entries calls through them. The query runs the item's own
    // code, which may change this collection, so the position is worked out again after it.
    STDMETHOD(Add)(IRecord* item, LONG beforeIndex) override{VQCOM_TRY{m_entries.InsertPosition(beforeIndex);
    if (!item) throw vqCOM::Exception(E_POINTER, VQCOM_LOCATION);
    vqCOM::IPtr<IRecord> record(item);
    m_entries.Insert(m_entries.InsertPosition(beforeIndex), std::move(record));
    return S_OK;
} VQCOM_CATCH(*pclsid)
}
STDMETHOD(Remove)(LONG index) override { return listmethods::Remove(*pclsid, m_entries, index); }
STDMETHOD(Clear)() override { return listmethods::Clear(*pclsid, m_entries); }

// The entries in collection order, for a walk during which no client code runs.
const Entries& Items() const noexcept { return m_entries; }

// Counted references to the entries in collection order, for the writers (see
// IndexedList::Snapshot).
std::vector<CComPtr<IRecord>> Snapshot() const { return m_entries.Snapshot(); }

// The persistence frame's hooks: a collection is never loaded or saved on its own.
HRESULT LoadFromStream(std::istream&) { return E_NOTIMPL; }
HRESULT SaveToStream(std::ostream&) { return E_NOTIMPL; }

private:
Entries m_entries;
}
;

// The interface map of a collection class, in the order the twins share.
#define DECLARE_REPORTING_RECORDS_COM_MAP(Class, IRecords) \
    BEGIN_COM_MAP(Class)                                   \
        COM_INTERFACE_ENTRY(IRecords)                      \
        COM_INTERFACE_ENTRY2(IDispatch, IRecords)          \
        COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit) \
        COM_INTERFACE_ENTRY(IPersistStream)                \
        COM_INTERFACE_ENTRY(IPersistStreamInit)            \
        COM_INTERFACE_ENTRY(IPersistFile)                  \
        COM_INTERFACE_ENTRY(ISupportErrorInfo)             \
    END_COM_MAP()
