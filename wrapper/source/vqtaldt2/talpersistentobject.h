// TALPersistentObject: the base of every persistent automation object of the module. It joins the
// single-threaded object root, the coclass base, the dual interface's dispatch implementation, the
// persistence templates and the error-info base, and fills the dual interface's persistence
// methods Load, Save, SaveAs, SaveCopyAs, IsDirty and CurrentFilename over IPersistFile.
//
// T supplies the hooks HRESULT LoadFromStream(std::istream&) and HRESULT SaveToStream(std::ostream&).
// The six methods are not marked override: the reporting-record collections' interfaces carry
// none of them, so there they are plain members of the frame.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include "vqcomexception.h"
#include "vqcompersist.h"
#include "vqcompersistfile.h"
#include "vqcompersiststreaminit.h"

template <class T, class I, const CLSID* pclsid, const IID* piid, const GUID* plibid>
class TALPersistentObject : public CComObjectRootEx<CComSingleThreadModel>,
                            public CComCoClass<T, pclsid>,
                            public IDispatchImpl<I, piid, plibid, 1, 0>,
                            public vqCOM::Persist<T>,
                            public vqCOM::PersistStreamInit<T>,
                            public vqCOM::PersistFile<T>,
                            public vqCOM::SupportErrorInfo {
public:
    // Loads the named file (IPersistFile::Load with mode 0).
    STDMETHOD(Load)(BSTR FileName){VQCOM_TRY{return vqCOM::PersistFile<T>::Load(FileName, 0);
} VQCOM_CATCH(*pclsid)
}
// Saves under the current name and clears the dirty flag.
STDMETHOD(Save)(){VQCOM_TRY{return vqCOM::PersistFile<T>::Save(nullptr, FALSE);
}
VQCOM_CATCH(*pclsid)
}
// Saves under the new name, which becomes the current one.
STDMETHOD(SaveAs)(BSTR FileName){VQCOM_TRY{return vqCOM::PersistFile<T>::Save(FileName, TRUE);
}
VQCOM_CATCH(*pclsid)
}
// Saves a copy; the current name and the dirty flag stay (a NULL name acts like Save).
STDMETHOD(SaveCopyAs)(BSTR FileName){VQCOM_TRY{return vqCOM::PersistFile<T>::Save(FileName, FALSE);
}
VQCOM_CATCH(*pclsid)
}
STDMETHOD(get_IsDirty)(VARIANT_BOOL* pVal) {
    vqCOM::ClearErrorInfo();
    if (!pVal) return E_POINTER;
    *pVal = this->GetDirty() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
// The current file name: S_FALSE and a NULL BSTR when there is none.
STDMETHOD(get_CurrentFilename)(BSTR* pVal) {
    VQCOM_TRY {
        if (!pVal) return E_POINTER;
        *pVal = nullptr;
        LPOLESTR name = nullptr;
        HRESULT hr = vqCOM::PersistFile<T>::GetCurFile(&name);
        if (name) {
            *pVal = ::SysAllocString(name);
            ::CoTaskMemFree(name);
            if (!*pVal) throw vqCOM::Exception(E_OUTOFMEMORY, VQCOM_LOCATION);
        }
        return hr;
    }
    VQCOM_CATCH(*pclsid)
}
}
;
