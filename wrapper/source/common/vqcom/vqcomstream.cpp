// vqCOM::StreamBuf and vqCOM::Stream over COM streams.
#include "vqcomstream.h"

#include "vqcomexception.h"

#include <cstring>

namespace vqCOM {

// ---- StreamBuf --------------------------------------------------------------------------------

StreamBuf::StreamBuf(IStream* stream, ULONG bufferSize) : m_bufferSize(bufferSize) { Attach(stream); }

StreamBuf::~StreamBuf() {
    try {
        Detach();
    } catch (...) {
        // A destructor must not raise; owners that need to know flush first.
    }
}

void StreamBuf::Attach(IStream* stream) {
    Detach();
    m_stream = stream;
    if (m_stream != nullptr) m_stream->AddRef();
}

void StreamBuf::Detach() {
    if (m_stream == nullptr) return;
    IStream* stream = m_stream;
    struct Release {
        StreamBuf* owner;
        IStream* stream;
        ~Release() {
            stream->Release();
            owner->m_stream = nullptr;
            owner->m_getBuffer.reset();
            owner->m_putBuffer.reset();
            owner->setg(nullptr, nullptr, nullptr);
            owner->setp(nullptr, nullptr);
        }
    } release{this, stream};
    sync();
}

void StreamBuf::GetStream(IStream** stream) {
    *stream = nullptr;
    if (m_stream == nullptr) return;
    sync();
    m_stream->AddRef();
    *stream = m_stream;
}

StreamBuf::int_type StreamBuf::underflow() {
    if (m_stream == nullptr) return traits_type::eof();
    if (!m_getBuffer) m_getBuffer = std::make_unique<char[]>(m_bufferSize);
    if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    ULONG read = 0;
    // A success code with fewer bytes (S_FALSE at the end) is fine.
    VQCOM_THROW_IF_FAILED(m_stream->Read(m_getBuffer.get(), m_bufferSize, &read));
    if (read == 0) {
        setg(nullptr, nullptr, nullptr);
        return traits_type::eof();
    }
    setg(m_getBuffer.get(), m_getBuffer.get(), m_getBuffer.get() + read);
    return traits_type::to_int_type(*gptr());
}

void StreamBuf::MakePutBuffer() {
    if (m_putBuffer) return;
    m_putBuffer = std::make_unique<char[]>(m_bufferSize);
    setp(m_putBuffer.get(), m_putBuffer.get() + m_bufferSize);
}

char* StreamBuf::PutRoom(size_t count) {
    if (m_stream == nullptr) return nullptr;
    MakePutBuffer();
    return static_cast<size_t>(epptr() - pptr()) >= count ? pptr() : nullptr;
}

StreamBuf::int_type StreamBuf::overflow(int_type c) {
    if (m_stream == nullptr || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    MakePutBuffer();
    if (pptr() == epptr()) sync();
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int StreamBuf::sync() {
    if (m_stream == nullptr) return 0;
    const ULONG pending = static_cast<ULONG>(pptr() - pbase());
    if (pending > 0) {
        // The put area is emptied before the result is known: bytes of a failed or short write
        // must not be written a second time by a later flush or by the destructor.
        setp(m_putBuffer.get(), m_putBuffer.get() + m_bufferSize);
        ULONG written = 0;
        VQCOM_THROW_IF_FAILED(m_stream->Write(m_putBuffer.get(), pending, &written));
        if (written < pending) throw Exception(E_FAIL, VQCOM_LOCATION);
    }
    const LONGLONG unconsumed = egptr() - gptr();
    if (unconsumed > 0) {
        LARGE_INTEGER back;
        back.QuadPart = -unconsumed;
        VQCOM_THROW_IF_FAILED(m_stream->Seek(back, STREAM_SEEK_CUR, nullptr));
        setg(nullptr, nullptr, nullptr);
    }
    return 0;
}

// ---- Stream -----------------------------------------------------------------------------------

Stream::Stream(IStream* stream, ULONG bufferSize) : std::basic_iostream<char>(nullptr), m_buffer(stream, bufferSize) {
    rdbuf(&m_buffer);
    exceptions(std::ios_base::badbit);
}

Stream::Stream(HGLOBAL memory, BOOL deleteOnRelease, ULONG bufferSize)
    : std::basic_iostream<char>(nullptr), m_buffer(nullptr, bufferSize) {
    rdbuf(&m_buffer);
    exceptions(std::ios_base::badbit);
    IStream* stream = nullptr;
    VQCOM_THROW_IF_FAILED(CreateStreamOnHGlobal(memory, deleteOnRelease, &stream));
    AttachNew(stream);
}

Stream::Stream(const char* bytes, size_t count, ULONG bufferSize)
    : std::basic_iostream<char>(nullptr), m_buffer(nullptr, bufferSize) {
    rdbuf(&m_buffer);
    exceptions(std::ios_base::badbit);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, count);
    if (memory == nullptr) throw Exception(E_OUTOFMEMORY, VQCOM_LOCATION);
    if (count > 0) {
        void* target = GlobalLock(memory);
        std::memcpy(target, bytes, count);
        GlobalUnlock(memory);
    }
    IStream* stream = nullptr;
    const HRESULT created = CreateStreamOnHGlobal(memory, TRUE, &stream);
    if (FAILED(created)) GlobalFree(memory);
    VQCOM_THROW_IF_FAILED(created);
    AttachNew(stream);
    ULARGE_INTEGER size;
    size.QuadPart = count;
    VQCOM_THROW_IF_FAILED(stream->SetSize(size));
}

// Attaches a stream this object created and drops the creation's reference.
void Stream::AttachNew(IStream* stream) {
    m_buffer.Attach(stream);
    stream->Release();
}

IStream* Stream::SynchronizedStream(const std::source_location& where) {
    IStream* stream = m_buffer.Attached();
    if (stream == nullptr) ThrowException(E_UNEXPECTED, where);
    m_buffer.pubsync();
    return stream;
}

HGLOBAL Stream::GetHGlobal() {
    HGLOBAL memory = nullptr;
    VQCOM_THROW_IF_FAILED(GetHGlobalFromStream(SynchronizedStream(), &memory));
    return memory;
}

ULONGLONG Stream::GetSize() {
    STATSTG status{};
    VQCOM_THROW_IF_FAILED(SynchronizedStream()->Stat(&status, STATFLAG_NONAME));
    return status.cbSize.QuadPart;
}

ULONGLONG Stream::Seek(LONGLONG offset, DWORD origin) {
    LARGE_INTEGER move;
    move.QuadPart = offset;
    ULARGE_INTEGER position{};
    VQCOM_THROW_IF_FAILED(SynchronizedStream()->Seek(move, origin, &position));
    return position.QuadPart;
}

void Stream::SetSize(ULONGLONG size) {
    ULARGE_INTEGER newSize;
    newSize.QuadPart = size;
    VQCOM_THROW_IF_FAILED(SynchronizedStream()->SetSize(newSize));
}

}  // namespace vqCOM
