// vqCOM::Variant: ownership and conversion of a VARIANT.
#include "vqcomvariant.h"

#include "vqcomexception.h"

namespace vqCOM {

// The object is itself the VARIANT handed to the OLE Automation calls, which work directly on its
// fields; their failures become exceptions, except in the destructor.
Variant::Variant(LONG value) noexcept {
    VariantInit(this);
    vt = VT_I4;
    lVal = value;
}

Variant::~Variant() { VariantClear(this); }

HRESULT Variant::Clear() {
    const HRESULT result = VariantClear(this);
    VQCOM_THROW_IF_FAILED(result);
    return result;
}

HRESULT Variant::Copy(const VARIANT& source) {
    const HRESULT result = VariantCopy(this, &source);
    VQCOM_THROW_IF_FAILED(result);
    return result;
}

void Variant::ChangeType(VARTYPE type) {
    if (vt == type) return;
    const VARTYPE old = vt;
    // Source and destination may be the same VARIANT, so no temporary is needed.
    const HRESULT result = VariantChangeType(this, this, 0, type);
    if (FAILED(result)) {
        char text[200];
        _snprintf(text, sizeof text, "Failed to change type from: %d into %d", static_cast<int>(old),
                  static_cast<int>(type));
        // _snprintf leaves a text that fills the buffer unterminated.
        text[sizeof text - 1] = '\0';
        throw Error(result, text, VQCOM_LOCATION);
    }
}

}  // namespace vqCOM
