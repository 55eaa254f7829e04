// vqCOM::StreamBuf and vqCOM::Stream: a standard 8-bit iostream over a COM IStream, with get and
// put buffers of a fixed size, so that the format readers and writers can work on the streams the
// persistence interfaces hand in.
//
// A failing IStream call is thrown from the buffer as vqCOM::ErrorInfo with the stream's HRESULT
// and error object (a short write as vqCOM::Exception with E_FAIL). vqCOM::Stream sets badbit in
// its exceptions mask, so the iostream rethrows that original exception to the reader or writer
// instead of swallowing it into a state bit; reaching the end of the data only sets eofbit and
// failbit as usual. Call flush before destroying a written stream: the destructor's final write
// cannot report a failure.
#pragma once

#include <windows.h>

#include <iostream>
#include <memory>
#include <source_location>
#include <streambuf>

namespace vqCOM {

class StreamBuf : public std::basic_streambuf<char> {
public:
    // Attached to the stream (NULL leaves it detached); buffers come with the first read or write.
    StreamBuf(IStream* stream, ULONG bufferSize);
    StreamBuf(const StreamBuf&) = delete;
    StreamBuf& operator=(const StreamBuf&) = delete;
    // Detaches; a failure of the final write is not raised.
    ~StreamBuf() override;

    // Detaches the current stream, then keeps the new one (adds a reference).
    void Attach(IStream* stream);
    // Synchronises, releases the stream and frees both buffers; nothing when detached.
    void Detach();
    // NULL when detached; else synchronises and hands out the stream with a reference added.
    void GetStream(IStream** stream);
    // The attached stream without a reference of its own; NULL when detached.
    IStream* Attached() const noexcept { return m_stream; }

    // Room for count bytes left at the end of the put buffer, for bytes that the caller forms
    // there and then adds with Commit; NULL when less is left (or detached): such bytes go through
    // sputn, which fills the buffer and writes it out as always.
    char* PutRoom(size_t count);
    // Adds count bytes formed in the room that PutRoom gave (at most the count asked for there).
    void Commit(size_t count) noexcept { pbump(static_cast<int>(count)); }
    // Takes the next count bytes of the get buffer as read and returns where they stand, for a
    // reader that works on them in place (it may change them: they are consumed); NULL, taking
    // nothing, when the buffer holds fewer: such bytes are read through sgetn as always. The
    // bytes stay valid until the buffer is read or synchronised again.
    char* TakeRead(size_t count) noexcept {
        if (static_cast<size_t>(egptr() - gptr()) < count) return nullptr;
        char* bytes = gptr();
        gbump(static_cast<int>(count));
        return bytes;
    }

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    // Writes the put area and moves the stream back over unconsumed read bytes.
    int sync() override;

private:
    // The put buffer, made with the first write.
    void MakePutBuffer();

    IStream* m_stream = nullptr;
    const ULONG m_bufferSize;
    std::unique_ptr<char[]> m_getBuffer;
    std::unique_ptr<char[]> m_putBuffer;
};

class Stream : public std::basic_iostream<char> {
public:
    // An iostream over the client's stream.
    Stream(IStream* stream, ULONG bufferSize);
    // An iostream over a new IStream on the global memory handle.
    Stream(HGLOBAL memory, BOOL deleteOnRelease, ULONG bufferSize);
    // An iostream over a new memory stream holding a copy of the bytes; reading yields exactly them.
    Stream(const char* bytes, size_t count, ULONG bufferSize);
    ~Stream() override = default;

    void Attach(IStream* stream) { m_buffer.Attach(stream); }
    void GetStream(IStream** stream) { m_buffer.GetStream(stream); }
    // The global memory under the attached stream (after synchronising); detached: E_UNEXPECTED.
    HGLOBAL GetHGlobal();
    // The attached stream's size (after synchronising); detached: E_UNEXPECTED.
    ULONGLONG GetSize();
    // Synchronises, then moves the attached stream; detached: E_UNEXPECTED.
    ULONGLONG Seek(LONGLONG offset, DWORD origin);
    // Synchronises, then sets the attached stream's size; detached: E_UNEXPECTED.
    void SetSize(ULONGLONG size);

private:
    void AttachNew(IStream* stream);
    // The attached stream with both buffers synchronised; detached: E_UNEXPECTED at the caller.
    IStream* SynchronizedStream(const std::source_location& where = std::source_location::current());

    StreamBuf m_buffer;
};

}  // namespace vqCOM
