// IntrudingStream: a client's IStream (vqtest::ClientStream) that runs client code of the test's
// choosing inside its first Write, as a client's stream may call back into the object that
// writes to it; and SaveInto, which saves a file object into such a stream.
#pragma once

#include <atlbase.h>
#include <objidl.h>
#include <windows.h>

#include <functional>
#include <string>
#include <utility>

#include "client_stream.h"

namespace clienttest {

class IntrudingStream final : public vqtest::ClientStream {
public:
    std::function<void()> onFirstWrite;

    STDMETHOD(Write)(const void* buffer, ULONG count, ULONG* written) override {
        if (auto intrusion = std::exchange(onFirstWrite, nullptr)) intrusion();
        return ClientStream::Write(buffer, count, written);
    }
    // What the stream was given.
    std::string Bytes() const { return std::string(data.begin(), data.end()); }
};

// Saves a file object through IPersistStreamInit into a client's stream; the save's HRESULT.
inline HRESULT SaveInto(IUnknown* file, IStream* stream) {
    CComQIPtr<IPersistStreamInit> persist(file);
    return persist ? persist->Save(stream, TRUE) : E_NOINTERFACE;
}

}  // namespace clienttest
