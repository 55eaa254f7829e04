// vqCOM::Variant: an owning VARIANT whose content is released when it is cleared or destroyed;
// failed OLE Automation calls are thrown as the exceptions of vqcomexception.h.
#pragma once

#include <windows.h>

namespace vqCOM {

class Variant : public VARIANT {
public:
    // A 32-bit integer.
    explicit Variant(LONG value) noexcept;
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    // Clears the content; a failure there is not raised.
    ~Variant();

    // Releases the content and leaves an empty VARIANT.
    HRESULT Clear();
    // A deep copy of the source (the old content released).
    HRESULT Copy(const VARIANT& source);
    // Converts in place unless it already has the type; a refused conversion throws vqCOM::Error
    // "Failed to change type from: <old> into <new>" with the conversion's HRESULT.
    void ChangeType(VARTYPE type);
};

}  // namespace vqCOM
