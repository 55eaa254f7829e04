// vqCOM::Persist: the IPersist part of every persistent object, with the object's dirty flag,
// its modified mark (set by the class's setters, read and cleared by the persistence frame).
#pragma once

#include <windows.h>

namespace vqCOM {

// The class id of persistent class T (its coclass's), for every GetClassID of the frame.
template <class T>
HRESULT GetPersistClassID(CLSID* pClassID) {
    if (!pClassID) return E_POINTER;
    *pClassID = T::GetObjectCLSID();
    return S_OK;
}

template <class T>
class Persist : public IPersist {
public:
    STDMETHOD(GetClassID)(CLSID* pClassID) override { return GetPersistClassID<T>(pClassID); }

    // Whether the object changed since it was last loaded or saved with the name remembered.
    bool GetDirty() const noexcept { return m_isDirty; }
    void SetDirty(bool dirty) noexcept { m_isDirty = dirty; }

private:
    bool m_isDirty = false;
};

}  // namespace vqCOM
