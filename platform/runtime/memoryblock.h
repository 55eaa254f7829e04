// What the memory stream needs of the global memory blocks beyond the Win32 calls: room reserved
// ahead of a block's size, so that a growing stream reallocates only now and then while
// GlobalSize still gives the stream's size.
#pragma once

#include <windows.h>

namespace vqrt::memory {

// Makes the block's allocation hold at least `capacity` bytes, keeping its size and contents; the
// bytes beyond the size are not cleared. Returns the block's handle (a fixed block's handle
// changes when it moves), or nullptr (with the last error) when it cannot grow.
HGLOBAL ReserveGlobal(HGLOBAL handle, SIZE_T capacity);

// Sets the size that GlobalSize reports, within what ReserveGlobal made room for.
void SetGlobalSizeWithinReserve(HGLOBAL handle, SIZE_T size);

}  // namespace vqrt::memory
