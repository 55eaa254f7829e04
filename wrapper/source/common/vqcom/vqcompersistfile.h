// vqCOM::PersistFile: IPersistFile over the persistent class's stream reader and writer. A file
// is read whole into a memory stream before the reader runs, and the writer's whole output is
// kept in memory before any file is touched, so a failing writer never changes an existing file.
// The object remembers its current file name.
#pragma once

#include <windows.h>

#include <sstream>
#include <utility>

#include "vqcomexception.h"
#include "vqcompersist.h"
#include "vqcompersistfileio.h"

namespace vqCOM {

template <class T>
class PersistFile : public IPersistFile {
public:
    PersistFile() = default;
    PersistFile(const PersistFile&) = delete;
    PersistFile& operator=(const PersistFile&) = delete;
    ~PersistFile() { ::CoTaskMemFree(m_fileName); }

    STDMETHOD(GetClassID)(CLSID* pClassID) override { return GetPersistClassID<T>(pClassID); }
    STDMETHOD(IsDirty)() override { return Self()->GetDirty() ? S_OK : S_FALSE; }

    // Remembers the name (also when the load then fails), reads the file whole and runs T's
    // reader on it; when the reader returns, clears the dirty flag and returns its HRESULT. The
    // mode is ignored. A NULL or empty name: E_INVALIDARG.
    STDMETHOD(Load)
    (LPCOLESTR pszFileName, DWORD /*dwMode*/) override{VQCOM_TRY{if (!pszFileName || !*pszFileName) return E_INVALIDARG;
    SetFileName(pszFileName);
    std::stringstream memory(persistfile::ReadWholeFile(pszFileName), std::ios::in | std::ios::out | std::ios::binary);
    HRESULT hr = Self()->LoadFromStream(memory);
    Self()->SetDirty(false);
    return hr;
} VQCOM_CATCH(T::GetObjectCLSID())
}  // namespace vqCOM

// Saves under the given name (remembered first with fRemember) or, with no name, under the
// stored one; both of these clear the dirty flag once the writer has succeeded, before the
// file is written, and set it back when writing the file fails, so that the edits still
// count as unsaved. With no name and none stored, the writer runs into a scratch stream
// only: S_OK when it succeeds, E_INVALIDARG when it returns a failure.
STDMETHOD(Save)(LPCOLESTR pszFileName, BOOL fRemember) override{VQCOM_TRY{bool clearDirty = false;
if (!pszFileName) {
    if (!m_fileName) return CheckWriterOnly();
    pszFileName = m_fileName;
    clearDirty = true;
} else if (fRemember) {
    SetFileName(pszFileName);
    pszFileName = m_fileName;
    clearDirty = true;
}
std::ostringstream memory(std::ios::out | std::ios::binary);
HRESULT hr = Self()->SaveToStream(memory);
if (FAILED(hr)) return hr;
DirtyClearedWhileWriting<T> cleared(*Self(), clearDirty);
persistfile::ReplaceWholeFile(pszFileName, std::move(memory).str());
cleared.Written();
return S_OK;
}
VQCOM_CATCH(T::GetObjectCLSID())
}

STDMETHOD(SaveCompleted)(LPCOLESTR) override { return S_OK; }

// A task-memory copy of the current name (the caller frees it); S_FALSE and NULL without one.
STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName) override {
    VQCOM_TRY {
        if (!ppszFileName) return E_POINTER;
        *ppszFileName = nullptr;
        if (!m_fileName) return S_FALSE;
        *ppszFileName = CoTaskMemStrDup(m_fileName);
        return S_OK;
    }
    VQCOM_CATCH(T::GetObjectCLSID())
}

// Replaces the stored name with a task-memory copy of the given one.
void SetFileName(LPCOLESTR pszFileName) {
    LPOLESTR copy = CoTaskMemStrDup(pszFileName);
    ::CoTaskMemFree(std::exchange(m_fileName, copy));
}

private:
HRESULT CheckWriterOnly() {
    std::ostringstream scratch(std::ios::out | std::ios::binary);
    return FAILED(Self()->SaveToStream(scratch)) ? E_INVALIDARG : S_OK;
}
T* Self() { return static_cast<T*>(this); }

LPOLESTR m_fileName = nullptr;
}
;

}  // namespace vqCOM
