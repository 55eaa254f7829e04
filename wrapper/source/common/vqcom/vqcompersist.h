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

// Clears the dirty flag (when asked to) before a save writes its bytes, and sets it back unless
// Written is called: a save whose write fails leaves the object's edits marked as unsaved.
template <class T>
class DirtyClearedWhileWriting {
public:
    DirtyClearedWhileWriting(Persist<T>& object, bool clear) noexcept
        : m_object(object), m_wasDirty(object.GetDirty()), m_clear(clear) {
        if (m_clear) m_object.SetDirty(false);
    }
    DirtyClearedWhileWriting(const DirtyClearedWhileWriting&) = delete;
    DirtyClearedWhileWriting& operator=(const DirtyClearedWhileWriting&) = delete;
    ~DirtyClearedWhileWriting() {
        if (m_clear) m_object.SetDirty(m_wasDirty);
    }

    // The bytes are written: the flag stays cleared.
    void Written() noexcept { m_clear = false; }

private:
    Persist<T>& m_object;
    const bool m_wasDirty;
    bool m_clear;
};

}  // namespace vqCOM
