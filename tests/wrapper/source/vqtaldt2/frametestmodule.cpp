// The frame test module: a persistent file class built on the module frame, whose records are
// inner objects of the file, with the module's entry points over its own object map.
#include <atlbase.h>
#include <atlcom.h>
#include <windows.h>

#include <istream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "classregistration.h"
#include "cominnerobject.h"
#include "frametest.h"
#include "newenumhelper.h"
#include "talpersistentobject.h"
#include "vqcombstring.h"
#include "vqcomexception.h"

CComModule _Module;

namespace {
LONG g_liveRecords = 0;
}

class CFrameTestFile;

class CFrameTestRecord : public CComObjectRootEx<CComSingleThreadModel>,
                         public CComCoClass<CFrameTestRecord, &CLSID_FrameTestRecord>,
                         public IDispatchImpl<IFrameTestRecord, &IID_IFrameTestRecord, &LIBID_FrameTest>,
                         public vqCOM::SupportErrorInfo {
public:
    DECLARE_TAL_REGISTRY(CFrameTestRecord, "Vq.FrameTestRecord.1", "Vq.FrameTestRecord", 2)
    BEGIN_COM_MAP(CFrameTestRecord)
        COM_INTERFACE_ENTRY(IFrameTestRecord)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    CFrameTestRecord() { ++g_liveRecords; }
    ~CFrameTestRecord() { --g_liveRecords; }
    void SetFile(CFrameTestFile* file) { m_file = file; }

    STDMETHOD(get_Value)(BSTR* pVal) override;
    STDMETHOD(put_Value)(BSTR newVal) override;

private:
    CFrameTestFile* m_file = nullptr;
    CComBSTR m_value;
};

class CFrameTestFile : public TALPersistentObject<CFrameTestFile, IFrameTestFile, &CLSID_FrameTestFile,
                                                  &IID_IFrameTestFile, &LIBID_FrameTest> {
public:
    DECLARE_TAL_REGISTRY(CFrameTestFile, "Vq.FrameTestFile.1", "Vq.FrameTestFile", 1)
    BEGIN_COM_MAP(CFrameTestFile)
        COM_INTERFACE_ENTRY(IFrameTestFile)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit)
        COM_INTERFACE_ENTRY(IPersistStreamInit)
        COM_INTERFACE_ENTRY(IPersistStream)
        COM_INTERFACE_ENTRY(IPersistFile)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // The format: one line of text ending in a line feed.
    HRESULT LoadFromStream(std::istream& stream) {
        m_text.Empty();
        std::string line;
        std::getline(stream, line, '\n');
        vqCOM::BString text(line.c_str());
        vqCOM::ThrowIfFailed(put_Text(text.Get()));
        if (line.rfind("BAD", 0) == 0) throw vqCOM::Exception(NTE_BAD_DATA, VQCOM_LOCATION);
        return S_OK;
    }
    HRESULT SaveToStream(std::ostream& stream) {
        if (m_refuseWrite) throw vqCOM::Error(E_INVALIDARG, "refused", VQCOM_LOCATION);
        vqCOM::operator<<(stream, m_text.m_str) << '\n';
        return S_OK;
    }

    STDMETHOD(get_Text)(BSTR* pVal) override{VQCOM_TRY{return m_text.CopyTo(pVal);
} VQCOM_CATCH(CLSID_FrameTestFile)
}
STDMETHOD(put_Text)(BSTR newVal) override{VQCOM_TRY{m_text = newVal;
SetDirty(true);
return S_OK;
}
VQCOM_CATCH(CLSID_FrameTestFile)
}
STDMETHOD(put_RefuseWrite)(VARIANT_BOOL newVal) override {
    m_refuseWrite = newVal != VARIANT_FALSE;
    return S_OK;
}
STDMETHOD(RecordAdd)(IFrameTestRecord** ppRecord) override{VQCOM_TRY{if (!ppRecord) return E_POINTER;
*ppRecord = nullptr;
auto record = CComInnerObject<CFrameTestRecord>::Create(GetUnknown());
record->SetFile(this);
m_records.push_back(std::move(record));
return m_records.back()->QueryInterface(IID_IFrameTestRecord, reinterpret_cast<void**>(ppRecord));
}
VQCOM_CATCH(CLSID_FrameTestFile)
}
STDMETHOD(RecordRemove)
(LONG Index) override{VQCOM_TRY{if (Index < 0 || static_cast<size_t>(Index) >= m_records.size()) return DISP_E_BADINDEX;
m_records.erase(m_records.begin() + Index);
return S_OK;
}
VQCOM_CATCH(CLSID_FrameTestFile)
}
STDMETHOD(get_RecordCount)(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<LONG>(m_records.size());
    return S_OK;
}
STDMETHOD(get_LiveRecords)(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = g_liveRecords;
    return S_OK;
}
STDMETHOD(get__NewEnum)(IUnknown** ppEnum) override {
    VQCOM_TRY {
        if (!ppEnum) return E_POINTER;
        CreateNewEnum(m_records.begin(), m_records.end(), ppEnum);
        return S_OK;
    }
    VQCOM_CATCH(CLSID_FrameTestFile)
}

private:
CComBSTR m_text;
bool m_refuseWrite = false;
std::vector<CComInnerObject<CFrameTestRecord>::Ptr> m_records;
}
;

STDMETHODIMP CFrameTestRecord::get_Value(BSTR* pVal){VQCOM_TRY{return m_value.CopyTo(pVal);
}
VQCOM_CATCH(CLSID_FrameTestRecord)
}

STDMETHODIMP CFrameTestRecord::put_Value(BSTR newVal){VQCOM_TRY{m_value = newVal;
m_file->SetDirty(true);
return S_OK;
}
VQCOM_CATCH(CLSID_FrameTestRecord)
}

BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_FrameTestFile, CFrameTestFile)
    OBJECT_ENTRY_NON_CREATEABLE(CFrameTestRecord)
END_OBJECT_MAP()

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) _Module.Init(ObjectMap, hInstance, &LIBID_FrameTest);
    if (dwReason == DLL_PROCESS_DETACH) _Module.Term();
    return TRUE;
}
STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return _Module.GetClassObject(rclsid, riid, ppv);
}
STDAPI DllRegisterServer() { return _Module.RegisterServer(TRUE); }
STDAPI DllUnregisterServer() { return _Module.UnregisterServer(TRUE); }
