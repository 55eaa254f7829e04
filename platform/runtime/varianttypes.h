// Helpers shared by the VARIANT functions: which types this platform knows, and the value a
// by-reference VARIANT points to.
#pragma once

#include <oleauto.h>

namespace vqrt {

// True for the types a VARIANT may hold here (by value or by reference; no arrays).
bool IsValidVariantType(VARTYPE vt);

// Reads the value that a VT_BYREF variant (other than VT_VARIANT) points to into `value` as a
// shallow copy: a BSTR or interface it holds is borrowed, not copied.
HRESULT ReadReference(const VARIANT& reference, VARIANT& value);

}  // namespace vqrt
