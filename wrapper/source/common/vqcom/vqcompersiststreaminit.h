// vqCOM::PersistStreamInit: IPersistStreamInit and IPersistStream over the persistent class's
// stream reader (T::LoadFromStream) and writer (T::SaveToStream), which work directly on the
// client's stream through a buffered vqCOM::Stream.
#pragma once

#include <windows.h>

#include "vqcomexception.h"
#include "vqcompersist.h"
#include "vqcomstream.h"

namespace vqCOM {

// Buffer size of the stream wrapper over a client's IStream.
inline constexpr ULONG kPersistStreamBufferSize = 16384;

template <class T>
class PersistStreamInit : public IPersistStreamInit, public IPersistStream {
public:
    // Both interfaces' slots lead to these operations.
    STDMETHOD(GetClassID)(CLSID* pClassID) override { return GetPersistClassID<T>(pClassID); }
    STDMETHOD(IsDirty)() override { return Self()->GetDirty() ? S_OK : S_FALSE; }

    // Reads the object with T's reader. When the reader returns, the dirty flag is cleared and
    // its HRESULT returned; the client's stream then stands after the last byte it consumed.
    // A NULL stream is refused with E_POINTER.
    STDMETHOD(Load)(IStream* pStm) override{VQCOM_TRY{if (!pStm) return E_POINTER;
    Stream stream(pStm, kPersistStreamBufferSize);
    HRESULT hr = Self()->LoadFromStream(stream);
    Self()->SetDirty(false);
    // Hands back the bytes read ahead, so the client's stream stands after the object.
    SyncBuffer(stream);
    return hr;
} VQCOM_CATCH(T::GetObjectCLSID())
}  // namespace vqCOM

// Writes the object with T's writer; a successful writer with fClearDirty clears the dirty
// flag. The buffered bytes are flushed before returning, so a failed final write is the
// call's result, and it sets the flag back. A NULL stream is refused with E_POINTER (nothing
// could be written to it).
STDMETHOD(Save)(IStream* pStm, BOOL fClearDirty) override{VQCOM_TRY{if (!pStm) return E_POINTER;
Stream stream(pStm, kPersistStreamBufferSize);
HRESULT hr = Self()->SaveToStream(stream);
DirtyClearedWhileWriting<T> cleared(*Self(), SUCCEEDED(hr) && fClearDirty);
SyncBuffer(stream);
cleared.Written();
return hr;
}
VQCOM_CATCH(T::GetObjectCLSID())
}

STDMETHOD(GetSizeMax)(ULARGE_INTEGER*) override { return E_NOTIMPL; }
// The object is not reset: a new object is already empty.
STDMETHOD(InitNew)() override { return S_OK; }

private:
// Synchronises the buffer itself, whatever state bits the reader or writer left on the
// stream (the stream's own sync and flush do nothing on a stream that is not good).
static void SyncBuffer(Stream& stream) {
    if (stream.rdbuf()->pubsync() == -1) throw Exception(E_FAIL, VQCOM_LOCATION);
}
T* Self() { return static_cast<T*>(this); }
}
;

}  // namespace vqCOM
