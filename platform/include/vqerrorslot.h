// The thread's error object slot of the runtime, which SetErrorInfo and GetErrorInfo keep. Code
// that clears the slot at the start of every call reads it directly first, so that clearing an
// empty slot, the usual case, costs no call into the runtime.
#pragma once

#include "oaidl.h"

namespace vqrt {

// Read only: the slot holds a counted reference, which only SetErrorInfo and GetErrorInfo change.
// The initial-exec model reads it at a fixed offset from the thread pointer (see errorinfo.cpp).
[[gnu::tls_model("initial-exec")]] extern constinit thread_local IErrorInfo* tErrorInfo;

}  // namespace vqrt
