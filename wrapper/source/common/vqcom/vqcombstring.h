// vqCOM::BString: the owner of one BSTR, the system's one string type, with the few text
// operations the bank formats need. A NULL BSTR is the empty string. 8-bit text meets UTF-16
// byte for unit: widening zero-extends each byte, narrowing keeps each unit's low byte.
#pragma once

#include <windows.h>

#include <ostream>

namespace vqCOM {

class BString {
public:
    // ---- operations on raw BSTRs (counts in UTF-16 units). Allocation failure throws
    // vqCOM::Exception with E_OUTOFMEMORY.

    // A new BSTR of n units with undefined contents; 0 gives NULL.
    static BSTR Allocate(UINT count);
    // Replaces *bstr by n units starting with the old text's first min(old, n); 0 leaves NULL.
    static void Realloc(BSTR* bstr, UINT count);
    // A new BSTR with the same bytes; NULL gives NULL.
    static BSTR Copy(BSTR bstr);
    // A new BSTR of the first n units of the text (NUL units kept); 0 gives NULL.
    static BSTR Copy(LPCOLESTR text, UINT count);
    // A new BSTR of n units, unit i = byte i of the text; 0 gives NULL.
    static BSTR Widen(LPCSTR text, UINT count);
    // Writes the low byte of each of the first length+1 units (terminator included), or of the
    // first min(length+1, maximum) when maximum is not 0; NULL writes one NUL byte.
    static void Narrow(BSTR bstr, LPSTR buffer, UINT maximum);
    // Length in units; 0 for NULL.
    static UINT Length(BSTR bstr) noexcept;
    // Appends n bytes widened, a whole BSTR, or n UTF-16 units; nothing to append changes nothing.
    static void Append(BSTR* bstr, LPCSTR text, UINT count);
    static void Append(BSTR* bstr, BSTR other);
    static void Append(BSTR* bstr, LPCOLESTR text, UINT count);

    // ---- plain allocators: NULL when the system allocator fails, nothing thrown.

    // The n bytes widened (n = 0: up to the NUL); NULL when there is nothing.
    static BSTR AllocWiden(LPCSTR text, UINT count);
    // The n bytes unchanged as a byte string in a BSTR (n = 0: up to the NUL).
    static BSTR AllocBytes(LPCSTR text, UINT count);
    // n = 0: the text up to its NUL; else its first n units.
    static BSTR AllocString(LPCOLESTR text, UINT count);
    // A byte BSTR of the low bytes of n units (n = 0: up to the NUL).
    static BSTR AllocNarrowBytes(LPCOLESTR text, UINT count);

    // ---- the owner.

    BString() noexcept = default;
    BString(const BString& other);
    // Takes the other's BSTR over and leaves it NULL.
    BString(BString&& other) noexcept : m_bstr(other.m_bstr) { other.m_bstr = nullptr; }
    // The whole NUL-terminated 8-bit text widened; an empty text gives NULL.
    BString(LPCSTR text);  // NOLINT: implicit, so that literals pass where strings are expected
    BString(LPCSTR text, UINT count);
    // copy set: a copy of the BSTR; copy clear: takes the BSTR over and will free it.
    BString(BSTR& bstr, bool copy);
    BString(LPCOLESTR text, UINT count);
    // Inline: most strings a record holds are NULL, which costs no call to free.
    ~BString() {
        if (m_bstr != nullptr) SysFreeString(m_bstr);
    }

    BString& operator=(const BString& other);
    // Frees its own BSTR and takes the other's over, leaving it NULL.
    BString& operator=(BString&& other) noexcept;
    BString& operator=(LPCSTR text);
    // Frees its own BSTR, then holds a copy of the given one.
    void Assign(BSTR& bstr);
    // Frees the BSTR and leaves NULL (before the field's address goes out as an out-parameter).
    void Free() noexcept {
        if (m_bstr == nullptr) return;
        SysFreeString(m_bstr);
        m_bstr = nullptr;
    }

    // The held BSTR (still owned), its address for an out-parameter (Free first), or the BSTR
    // handed over to the caller, leaving NULL.
    BSTR Get() const noexcept { return m_bstr; }
    BSTR* GetAddress() noexcept { return &m_bstr; }
    BSTR Detach() noexcept;

    // The UTF-16 text; never NULL (an empty text for NULL).
    LPCOLESTR c_str() const noexcept;
    UINT Length() const noexcept { return Length(m_bstr); }
    // Narrow of its own BSTR.
    void CopyTo(LPSTR buffer, UINT maximum) const { Narrow(m_bstr, buffer, maximum); }

    void Append(LPCSTR text);
    void Append(LPCOLESTR text, UINT count);
    BString& operator+=(const BString& other);

    // Removes leading blanks (only U+0020).
    void TrimLeft();
    // Removes trailing blanks and NUL units.
    void TrimRight();
    void Trim();
    // Keeps at most count units from unit start on.
    void Mid(UINT start, UINT count);
    // Upper-cases up to the first NUL unit by the ANSI code page's multibyte rule.
    void MakeUpper();
    // The decimal digits at the start as an unsigned 32-bit number (wrapping); remove cuts them off.
    ULONG ParseLeadingNumber(bool remove);
    // Negative, 0 or positive; only A-Z are folded to a-z.
    int CompareNoCase(const BString& other) const noexcept;

private:
    BSTR m_bstr = nullptr;
};

// The text widened and compared with CompareNoCase.
bool operator==(const BString& left, LPCSTR right);

// Writes the low byte of every unit of the BSTR (its full length, NUL units included).
std::ostream& operator<<(std::ostream& stream, BSTR bstr);

}  // namespace vqCOM
