// Room ahead in a memory stream: a writer that knows how many bytes it is about to write lets the
// stream's block grow once for them, instead of step by step as the writes come.
#pragma once

#include "objidl.h"

namespace vqrt {

// Reserves room for count more bytes at the position of a memory stream (CreateStreamOnHGlobal)
// without changing its size or its bytes: S_OK; S_FALSE for any other stream, which is left
// alone; E_OUTOFMEMORY or STG_E_MEDIUMFULL, as a write would fail, when the room cannot be had.
HRESULT ReserveStreamRoom(IStream* stream, ULONGLONG count);

}  // namespace vqrt
