// IStream over a global memory block (CreateStreamOnHGlobal). Clones share the block and its
// size; each has its own seek position. The block is freed with the last stream when the
// creator asked for it. Writes past the end reserve room in the block geometrically, so that
// writing a stream of n bytes in pieces costs time in proportion to n; the block's size
// (GlobalSize) stays the stream's size.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "memoryblock.h"
#include "vqstreamroom.h"

namespace {

// The block, the stream's size (the block's size) and the room reserved in the block, at least
// the size. The reserved bytes beyond the size hold no data of the stream.
struct SharedBlock {
    HGLOBAL handle = nullptr;
    ULONGLONG size = 0;
    ULONGLONG capacity = 0;
    bool deleteOnRelease = false;
    std::mutex mutex;
    ~SharedBlock() {
        if (deleteOnRelease && handle) GlobalFree(handle);
    }
};

// The first word of an interface pointer: the table of its methods, which every object has,
// whatever language or compiler made it.
const void* MethodTableOf(const IStream* stream) {
    const void* table;
    std::memcpy(&table, stream, sizeof(table));
    return table;
}

// The method table of the memory streams' IStream, known once the first one is made; no stream
// can be one of them before that.
std::atomic<const void*> gMemoryStreamTable{nullptr};

class MemoryStream final : public IStream {
public:
    explicit MemoryStream(std::shared_ptr<SharedBlock> block, ULONGLONG position = 0)
        : block_(std::move(block)), position_(position) {
        gMemoryStreamTable.store(MethodTableOf(this), std::memory_order_relaxed);
    }

    // Whether the stream is a memory stream, told by its method table rather than by its
    // run-time type, which an object made without C++ type information does not carry.
    static MemoryStream* Of(IStream* stream) {
        if (!stream) return nullptr;
        const void* table = gMemoryStreamTable.load(std::memory_order_relaxed);
        return table != nullptr && MethodTableOf(stream) == table ? static_cast<MemoryStream*>(stream) : nullptr;
    }

    HGLOBAL Handle() const {
        std::lock_guard lock(block_->mutex);
        return block_->handle;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead) *pcbRead = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        std::lock_guard lock(block_->mutex);
        ULONG count = 0;
        if (position_ < block_->size) count = ULONG(std::min<ULONGLONG>(cb, block_->size - position_));
        if (count) {
            auto* data = static_cast<const char*>(GlobalLock(block_->handle));
            std::memcpy(pv, data + position_, count);
            GlobalUnlock(block_->handle);
        }
        position_ += count;
        if (pcbRead) *pcbRead = count;
        return S_OK;
    }

    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        if (cb == 0) return S_OK;
        std::lock_guard lock(block_->mutex);
        ULONGLONG end = position_ + cb;
        if (end > block_->capacity) {
            HRESULT hr = Reserve(end);
            if (FAILED(hr)) return hr;
        }
        auto* data = static_cast<char*>(GlobalLock(block_->handle));
        // A write beyond the end leaves zeros in the gap, as SetSize would.
        if (position_ > block_->size) std::memset(data + block_->size, 0, SIZE_T(position_ - block_->size));
        std::memcpy(data + position_, pv, cb);
        if (end > block_->size) {
            block_->size = end;
            vqrt::memory::SetGlobalSizeWithinReserve(block_->handle, SIZE_T(end));
        }
        GlobalUnlock(block_->handle);
        position_ = end;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }

    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
        std::lock_guard lock(block_->mutex);
        LONGLONG base;
        switch (dwOrigin) {
            case STREAM_SEEK_SET: base = 0; break;
            case STREAM_SEEK_CUR: base = LONGLONG(position_); break;
            case STREAM_SEEK_END: base = LONGLONG(block_->size); break;
            default: return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target;
        if (__builtin_add_overflow(base, dlibMove.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
        position_ = ULONGLONG(target);
        if (plibNewPosition) plibNewPosition->QuadPart = position_;
        return S_OK;
    }

    STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override {
        std::lock_guard lock(block_->mutex);
        return Resize(libNewSize.QuadPart);
    }

    STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override {
        if (pcbRead) pcbRead->QuadPart = 0;
        if (pcbWritten) pcbWritten->QuadPart = 0;
        if (!pstm) return STG_E_INVALIDPOINTER;
        ULONGLONG totalRead = 0, totalWritten = 0;
        char buffer[8192];
        HRESULT hr = S_OK;
        while (totalRead < cb.QuadPart) {
            ULONG chunk = ULONG(std::min<ULONGLONG>(sizeof(buffer), cb.QuadPart - totalRead));
            ULONG got = 0;
            hr = Read(buffer, chunk, &got);
            if (FAILED(hr) || got == 0) break;
            totalRead += got;
            ULONG put = 0;
            hr = pstm->Write(buffer, got, &put);
            totalWritten += put;
            if (FAILED(hr)) break;
            if (put < got) {
                hr = STG_E_MEDIUMFULL;
                break;
            }
        }
        if (pcbRead) pcbRead->QuadPart = totalRead;
        if (pcbWritten) pcbWritten->QuadPart = totalWritten;
        return hr;
    }

    // Memory streams write through: there is nothing to commit or revert.
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD) override {
        if (!pstatstg) return STG_E_INVALIDPOINTER;
        std::lock_guard lock(block_->mutex);
        std::memset(pstatstg, 0, sizeof(*pstatstg));
        pstatstg->pwcsName = nullptr;  // a memory stream has no name
        pstatstg->type = STGTY_STREAM;
        pstatstg->cbSize.QuadPart = block_->size;
        pstatstg->grfMode = STGM_READWRITE;
        return S_OK;
    }

    STDMETHODIMP Clone(IStream** ppstm) override {
        if (!ppstm) return STG_E_INVALIDPOINTER;
        std::lock_guard lock(block_->mutex);
        *ppstm = new (std::nothrow) MemoryStream(block_, position_);
        return *ppstm ? S_OK : E_OUTOFMEMORY;
    }

    // Makes room for `count` more bytes at the stream's position, without changing its size or
    // its bytes, so that a writer that knows how much it will write grows the block once.
    HRESULT ReserveRoom(ULONGLONG count) {
        std::lock_guard lock(block_->mutex);
        ULONGLONG end = 0;
        if (__builtin_add_overflow(position_, count, &end) || end > kLargest) return STG_E_MEDIUMFULL;
        if (end <= block_->capacity) return S_OK;
        HGLOBAL moved = vqrt::memory::ReserveGlobal(block_->handle, SIZE_T(end));
        if (!moved) return E_OUTOFMEMORY;
        block_->handle = moved;
        block_->capacity = end;
        return S_OK;
    }

private:
    static constexpr ULONGLONG kLargest = ULONGLONG(SIZE_T(-1) / 2);

    // Sets the stream's size and the block's to `size`, new bytes zero. Called with the block's
    // mutex held.
    HRESULT Resize(ULONGLONG size) {
        if (size > kLargest) return STG_E_MEDIUMFULL;
        if (size == block_->size && size == block_->capacity) return S_OK;
        HGLOBAL moved = GlobalReAlloc(block_->handle, SIZE_T(size), GMEM_MOVEABLE);
        if (!moved) return E_OUTOFMEMORY;
        block_->handle = moved;
        if (size > block_->size) {
            std::memset(static_cast<char*>(GlobalLock(moved)) + block_->size, 0, SIZE_T(size - block_->size));
            GlobalUnlock(moved);
        }
        block_->size = block_->capacity = size;
        return S_OK;
    }

    // Makes room in the block for at least `end` bytes, doubling the room or more, so that the
    // bytes of a growing block are copied about once in all; the new bytes are not cleared, as
    // the write that needs them fills them. Called with the mutex held.
    HRESULT Reserve(ULONGLONG end) {
        if (end > kLargest) return STG_E_MEDIUMFULL;
        const ULONGLONG grown = std::min(kLargest, std::max({end, 2 * block_->capacity, ULONGLONG(4096)}));
        HGLOBAL moved = vqrt::memory::ReserveGlobal(block_->handle, SIZE_T(grown));
        if (!moved) return E_OUTOFMEMORY;
        block_->handle = moved;
        block_->capacity = grown;
        return S_OK;
    }

    std::atomic<ULONG> references_{1};
    std::shared_ptr<SharedBlock> block_;
    ULONGLONG position_;
};

}  // namespace

STDAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    auto block = std::make_shared<SharedBlock>();
    if (hGlobal) {
        block->handle = hGlobal;
        block->size = block->capacity = GlobalSize(hGlobal);
    } else {
        block->handle = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!block->handle) return E_OUTOFMEMORY;
    }
    block->deleteOnRelease = fDeleteOnRelease != FALSE;
    *ppstm = new (std::nothrow) MemoryStream(std::move(block));
    return *ppstm ? S_OK : E_OUTOFMEMORY;
}

STDAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
    if (!phglobal) return E_INVALIDARG;
    *phglobal = nullptr;
    MemoryStream* stream = MemoryStream::Of(pstm);
    if (!stream) return E_INVALIDARG;
    *phglobal = stream->Handle();
    return S_OK;
}

HRESULT vqrt::ReserveStreamRoom(IStream* stream, ULONGLONG count) {
    MemoryStream* memory = MemoryStream::Of(stream);
    return memory ? memory->ReserveRoom(count) : S_FALSE;
}
