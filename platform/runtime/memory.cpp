// The allocators of the runtime: BSTRs, COM task memory and the Win32 global and local memory
// blocks. A BSTR is a 4-byte byte count, the text, and a 2-byte NUL after it; the pointer handed
// out points at the text.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "memoryblock.h"

namespace {

constexpr size_t kBstrPrefix = sizeof(UINT);

// Allocates a BSTR of byteLength bytes; copies `bytes` when given, otherwise zero-fills.
BSTR AllocateBstrBytes(const void* bytes, UINT byteLength) {
    if (byteLength > std::numeric_limits<UINT>::max() - 16) return nullptr;
    size_t total = kBstrPrefix + size_t(byteLength) + sizeof(OLECHAR) + 1;  // +1: odd lengths keep the NUL unit whole
    auto* block = static_cast<unsigned char*>(std::malloc(total));
    if (!block) return nullptr;
    std::memcpy(block, &byteLength, kBstrPrefix);
    unsigned char* text = block + kBstrPrefix;
    if (bytes)
        std::memmove(text, bytes, byteLength);
    else
        std::memset(text, 0, byteLength);
    std::memset(text + byteLength, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(text);
}

UINT BstrByteLength(BSTR bstr) {
    UINT length;
    std::memcpy(&length, reinterpret_cast<unsigned char*>(bstr) - kBstrPrefix, kBstrPrefix);
    return length;
}

size_t TextLength(const OLECHAR* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Reallocates *pbstr to hold `bytes`; `bytes` may point into the old string.
INT ReallocateBstrBytes(BSTR* pbstr, const void* bytes, UINT byteLength) {
    if (!pbstr) return FALSE;
    BSTR fresh = AllocateBstrBytes(bytes, byteLength);
    if (!fresh) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

// ---- global and local memory blocks ----
// A fixed block is handed out as its data pointer; a moveable block as a handle that GlobalLock
// turns into the data pointer. The table tells the two apart and holds each block's size and the
// size of its allocation (larger only after ReserveGlobal).
struct MemoryBlock {
    void* data = nullptr;
    SIZE_T size = 0;
    SIZE_T capacity = 0;
    bool moveable = false;
    LONG locks = 0;
};

struct BlockTable {
    std::mutex mutex;
    std::unordered_map<void*, MemoryBlock> byHandle;
};

BlockTable& Blocks() {
    static BlockTable* table = new BlockTable;  // never destroyed: blocks may be freed during exit
    return *table;
}

// Data pointer that is never NULL for a block of size 0, so that a fixed block has a handle.
void* AllocateData(SIZE_T bytes, bool zero) {
    void* data = zero ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    return data;
}

// The block of a handle, or NULL (with ERROR_INVALID_HANDLE); called with the table's mutex held.
MemoryBlock* FindBlock(HGLOBAL handle) {
    auto it = Blocks().byHandle.find(handle);
    if (it != Blocks().byHandle.end()) return &it->second;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

HGLOBAL AllocateBlock(UINT flags, SIZE_T bytes) {
    void* data = AllocateData(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    MemoryBlock block{data, bytes, bytes, (flags & GMEM_MOVEABLE) != 0, 0};
    void* handle = data;
    if (block.moveable) handle = new char;  // a distinct handle value, never dereferenced
    std::lock_guard lock(Blocks().mutex);
    Blocks().byHandle[handle] = block;
    return handle;
}

HGLOBAL FreeBlock(HGLOBAL handle) {
    if (!handle) return nullptr;
    MemoryBlock block;
    {
        std::lock_guard lock(Blocks().mutex);
        auto it = Blocks().byHandle.find(handle);
        if (it == Blocks().byHandle.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return handle;
        }
        block = it->second;
        Blocks().byHandle.erase(it);
    }
    std::free(block.data);
    if (block.moveable) delete static_cast<char*>(handle);
    return nullptr;
}

}  // namespace

// ---- BSTR ----

STDAPI_(BSTR) SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    size_t length = TextLength(psz);
    if (length > std::numeric_limits<UINT>::max() / 2 - 16) return nullptr;
    return AllocateBstrBytes(psz, UINT(length * sizeof(OLECHAR)));
}

STDAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    if (ui > std::numeric_limits<UINT>::max() / 2 - 16) return nullptr;
    return AllocateBstrBytes(strIn, ui * UINT(sizeof(OLECHAR)));
}

STDAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocateBstrBytes(psz, len); }

STDAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    size_t length = psz ? TextLength(psz) : 0;
    if (length > std::numeric_limits<UINT>::max() / 2 - 16) return FALSE;
    return ReallocateBstrBytes(pbstr, psz, UINT(length * sizeof(OLECHAR)));
}

STDAPI_(INT) SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    if (len > std::numeric_limits<UINT>::max() / 2 - 16) return FALSE;
    return ReallocateBstrBytes(pbstr, psz, len * UINT(sizeof(OLECHAR)));
}

STDAPI_(void) SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(reinterpret_cast<unsigned char*>(bstrString) - kBstrPrefix);
}

STDAPI_(UINT) SysStringLen(BSTR pbstr) { return pbstr ? BstrByteLength(pbstr) / UINT(sizeof(OLECHAR)) : 0; }

STDAPI_(UINT) SysStringByteLen(BSTR bstr) { return bstr ? BstrByteLength(bstr) : 0; }

// ---- task memory ----

STDAPI_(LPVOID) CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }

STDAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
    if (!pv) return CoTaskMemAlloc(cb);
    if (cb == 0) {
        std::free(pv);
        return nullptr;
    }
    return std::realloc(pv, cb);
}

STDAPI_(void) CoTaskMemFree(LPVOID pv) { std::free(pv); }

// ---- global and local memory ----

STDAPI_(HGLOBAL) GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return AllocateBlock(uFlags, dwBytes); }

namespace {

// Moves the block's data into an allocation of `capacity` bytes; `size` becomes its size (none:
// the size stays), new bytes up to it zero when `zero` is set. The allocator gives no in-place guarantee, so a fixed block
// may move like a moveable one; its new address is the returned handle.
HGLOBAL ReallocateBlock(HGLOBAL handle, SIZE_T capacity, std::optional<SIZE_T> size, bool zero) {
    std::lock_guard lock(Blocks().mutex);
    auto it = Blocks().byHandle.find(handle);
    if (it == Blocks().byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    MemoryBlock block = it->second;
    if (!size) {
        if (capacity <= block.capacity) return handle;
        size = block.size;
    }
    void* data = std::realloc(block.data, capacity ? capacity : 1);
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (zero && *size > block.size) std::memset(static_cast<char*>(data) + block.size, 0, *size - block.size);
    block.data = data;
    block.size = *size;
    block.capacity = capacity;
    if (block.moveable) {
        it->second = block;
        return handle;
    }
    Blocks().byHandle.erase(it);
    Blocks().byHandle[data] = block;
    return data;
}

}  // namespace

STDAPI_(HGLOBAL) GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
    return ReallocateBlock(hMem, dwBytes, dwBytes, (uFlags & GMEM_ZEROINIT) != 0);
}

namespace vqrt::memory {

HGLOBAL ReserveGlobal(HGLOBAL handle, SIZE_T capacity) {
    return ReallocateBlock(handle, capacity, std::nullopt, false);
}

void SetGlobalSizeWithinReserve(HGLOBAL handle, SIZE_T size) {
    std::lock_guard lock(Blocks().mutex);
    if (MemoryBlock* block = FindBlock(handle)) block->size = std::min(size, block->capacity);
}

}  // namespace vqrt::memory

STDAPI_(SIZE_T) GlobalSize(HGLOBAL hMem) {
    std::lock_guard lock(Blocks().mutex);
    MemoryBlock* block = FindBlock(hMem);
    return block ? block->size : 0;
}

STDAPI_(LPVOID) GlobalLock(HGLOBAL hMem) {
    std::lock_guard lock(Blocks().mutex);
    MemoryBlock* block = FindBlock(hMem);
    if (!block) return nullptr;
    if (block->moveable) ++block->locks;
    return block->data;
}

STDAPI_(BOOL) GlobalUnlock(HGLOBAL hMem) {
    std::lock_guard lock(Blocks().mutex);
    MemoryBlock* block = FindBlock(hMem);
    if (!block) return FALSE;
    // As documented: TRUE while the block stays locked, FALSE with NO_ERROR once it is unlocked.
    if (block->moveable && block->locks > 0 && --block->locks > 0) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

STDAPI_(HGLOBAL) GlobalFree(HGLOBAL hMem) { return FreeBlock(hMem); }

STDAPI_(HLOCAL) LocalAlloc(UINT uFlags, SIZE_T uBytes) { return AllocateBlock(uFlags, uBytes); }

STDAPI_(HLOCAL) LocalFree(HLOCAL hMem) { return FreeBlock(hMem); }
