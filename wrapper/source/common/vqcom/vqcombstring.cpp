// vqCOM::BString: ownership and text operations on BSTRs.
#include "vqcombstring.h"

#include "vqcomexception.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace vqCOM {
namespace {

// c_str hands this out for a NULL BSTR, so a caller can read up to a NUL without testing for NULL.
constexpr OLECHAR kEmptyText[] = {0};

bool IsBlank(OLECHAR unit) { return unit == u' '; }
bool IsDigit(OLECHAR unit) { return unit >= u'0' && unit <= u'9'; }
// Units outside A-Z, umlauts included, come back unchanged, so the result does not depend on a
// code page or locale.
OLECHAR FoldAsciiCase(OLECHAR unit) { return unit >= u'A' && unit <= u'Z' ? static_cast<OLECHAR>(unit + 32) : unit; }

size_t UnitsUpToNul(LPCOLESTR text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// Moves the units [start, start + count) to the front and reallocates to count (0 leaves NULL).
void KeepRange(BSTR* bstr, UINT start, UINT count) {
    // memmove is needed because the ranges may overlap. For "  abc" with start 2 and count 3,
    // "abc" moves to the front and Realloc then keeps the first three units. The caller guarantees
    // that start + count stays within the length.
    if (count > 0 && start > 0) std::memmove(*bstr, *bstr + start, count * sizeof(OLECHAR));
    BString::Realloc(bstr, count);
}

// Whether text points into the allocation of bstr (its units or terminator): such a source goes
// away with the reallocation that an append makes, so it is copied first.
bool PointsInto(BSTR bstr, const void* text) {
    if (bstr == nullptr) return false;
    const auto begin = reinterpret_cast<std::uintptr_t>(bstr);
    // The extra unit covers the terminator, so a pointer to the very end of the text also counts
    // as inside.
    const auto end = begin + (SysStringLen(bstr) + 1) * sizeof(OLECHAR);
    const auto at = reinterpret_cast<std::uintptr_t>(text);
    return at >= begin && at < end;
}

}  // namespace

// ---- raw BSTRs --------------------------------------------------------------------------------

BSTR BString::Allocate(UINT count) {
    if (count == 0) return nullptr;
    BSTR result = SysAllocStringLen(nullptr, count);
    // SysAllocStringLen reports failure by NULL, which this class uses for the empty string, so
    // the failure has to become an exception here.
    if (result == nullptr) throw Exception(E_OUTOFMEMORY, VQCOM_LOCATION);
    return result;
}

void BString::Realloc(BSTR* bstr, UINT count) {
    if (count == 0) {
        SysFreeString(*bstr);
        *bstr = nullptr;
        return;
    }
    // The new BSTR is allocated before the old one is freed, so if Allocate throws, *bstr still
    // holds its old text. When the text grows, the units after the kept ones are undefined until
    // the caller fills them, as Append does.
    BSTR fresh = Allocate(count);
    const UINT kept = std::min(Length(*bstr), count);
    if (kept > 0) std::memcpy(fresh, *bstr, kept * sizeof(OLECHAR));
    SysFreeString(*bstr);
    *bstr = fresh;
}

BSTR BString::Copy(BSTR bstr) {
    if (bstr == nullptr) return nullptr;
    // Working in bytes preserves an odd byte length and embedded NULs, so byte strings made by
    // AllocBytes survive a copy. A BSTR of length 0 that is not NULL yields another allocated
    // empty BSTR.
    BSTR result = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bstr), SysStringByteLen(bstr));
    if (result == nullptr) throw Exception(E_OUTOFMEMORY, VQCOM_LOCATION);
    return result;
}

BSTR BString::Copy(LPCOLESTR text, UINT count) {
    if (count == 0) return nullptr;
    // Allocated with the units in place: nothing is cleared that the copy overwrites.
    BSTR result = SysAllocStringLen(text, count);
    if (result == nullptr) throw Exception(E_OUTOFMEMORY, VQCOM_LOCATION);
    return result;
}

BSTR BString::Widen(LPCSTR text, UINT count) {
    BSTR result = Allocate(count);
    // The cast to unsigned char prevents sign extension where char is signed: byte 0xE4 becomes
    // unit 0x00E4, not 0xFFE4.
    for (UINT i = 0; i < count; ++i) result[i] = static_cast<unsigned char>(text[i]);
    return result;
}

void BString::Narrow(BSTR bstr, LPSTR buffer, UINT maximum) {
    if (bstr == nullptr) {
        // This byte is written whatever maximum is, so the buffer needs room for at least one.
        buffer[0] = '\0';
        return;
    }
    UINT count = Length(bstr) + 1;  // the BSTR's own terminator is the last unit
    // A maximum of length or less cuts off the terminator: "abcd" with maximum 3 writes a, b, c
    // and no NUL. With maximum 0 the buffer must hold length + 1 bytes.
    if (maximum != 0) count = std::min(count, maximum);
    for (UINT i = 0; i < count; ++i) buffer[i] = static_cast<char>(bstr[i] & 0xFF);
}

UINT BString::Length(BSTR bstr) noexcept { return bstr == nullptr ? 0 : SysStringLen(bstr); }

void BString::Append(BSTR* bstr, LPCSTR text, UINT count) {
    if (count == 0) return;
    // Realloc below frees the old allocation, so a text inside it would be read after it is gone.
    // The recursive call gets the copy's own buffer, fails this test and takes the normal path.
    if (PointsInto(*bstr, text)) {
        const std::string copy(text, count);
        Append(bstr, copy.data(), count);
        return;
    }
    // The old length is read before Realloc because afterwards Length already includes the new,
    // still unfilled units.
    const UINT old = Length(*bstr);
    Realloc(bstr, old + count);
    for (UINT i = 0; i < count; ++i) (*bstr)[old + i] = static_cast<unsigned char>(text[i]);
}

void BString::Append(BSTR* bstr, BSTR other) {
    const UINT count = Length(other);
    if (count == 0) return;
    // Passing the length explicitly carries embedded NULs along. Appending a BSTR to itself is
    // handled by the PointsInto test of the called overload.
    Append(bstr, static_cast<LPCOLESTR>(other), count);
}

void BString::Append(BSTR* bstr, LPCOLESTR text, UINT count) {
    if (count == 0) return;
    if (PointsInto(*bstr, text)) {
        const std::u16string copy(text, count);
        Append(bstr, copy.data(), count);
        return;
    }
    const UINT old = Length(*bstr);
    Realloc(bstr, old + count);
    std::memcpy(*bstr + old, text, count * sizeof(OLECHAR));
}

// ---- plain allocators -------------------------------------------------------------------------

BSTR BString::AllocWiden(LPCSTR text, UINT count) {
    // Count 0 means "measure the text", so the text must then be NUL-terminated. With another
    // count, exactly that many bytes are read, NULs included.
    if (count == 0) count = static_cast<UINT>(std::strlen(text));
    if (count == 0) return nullptr;
    BSTR result = SysAllocStringLen(nullptr, count);
    // A NULL result stands for either an empty text or a failed allocation; the caller cannot tell
    // them apart from the result.
    if (result == nullptr) return nullptr;
    for (UINT i = 0; i < count; ++i) result[i] = static_cast<unsigned char>(text[i]);
    return result;
}

BSTR BString::AllocBytes(LPCSTR text, UINT count) {
    if (count == 0) count = static_cast<UINT>(std::strlen(text));
    if (count == 0) return nullptr;
    // The length is counted in bytes, so SysStringLen of the result reports half of it, rounded
    // down.
    return SysAllocStringByteLen(text, count);
}

BSTR BString::AllocString(LPCOLESTR text, UINT count) {
    // An empty text with count 0 gives an allocated BSTR of length 0 here, whereas AllocWiden and
    // AllocBytes give NULL.
    return count == 0 ? SysAllocString(text) : SysAllocStringLen(text, count);
}

BSTR BString::AllocNarrowBytes(LPCOLESTR text, UINT count) {
    if (count == 0) count = static_cast<UINT>(UnitsUpToNul(text));
    if (count == 0) return nullptr;
    BSTR result = SysAllocStringByteLen(nullptr, count);
    if (result == nullptr) return nullptr;
    // The bytes are packed two to a unit, so they are written through a byte pointer; indexing the
    // BSTR itself would leave a gap after each one.
    auto* bytes = reinterpret_cast<unsigned char*>(result);
    for (UINT i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(text[i] & 0xFF);
    return result;
}

// ---- the owner --------------------------------------------------------------------------------

BString::BString(const BString& other) : m_bstr(Copy(other.m_bstr)) {}

BString::BString(LPCSTR text) : m_bstr(Widen(text, static_cast<UINT>(std::strlen(text)))) {}

BString::BString(LPCSTR text, UINT count) : m_bstr(Widen(text, count)) {}

// With copy clear, the caller's variable keeps its pointer but no longer owns it; freeing it there
// as well would be a double free.
BString::BString(BSTR& bstr, bool copy) : m_bstr(copy ? Copy(bstr) : bstr) {}

BString::BString(LPCOLESTR text, UINT count) : m_bstr(Copy(text, count)) {}

BString& BString::operator=(const BString& other) {
    if (this == &other) return *this;
    // Copying first means that a failed allocation throws while this object still holds its old
    // text.
    BSTR copy = Copy(other.m_bstr);
    SysFreeString(m_bstr);
    m_bstr = copy;
    return *this;
}

BString& BString::operator=(BString&& other) noexcept {
    // Without this test a self-move would free the BSTR and then set the only pointer to it to
    // NULL, losing the text.
    if (this == &other) return *this;
    SysFreeString(m_bstr);
    m_bstr = other.m_bstr;
    other.m_bstr = nullptr;
    return *this;
}

BString& BString::operator=(LPCSTR text) {
    // The text is widened before the old BSTR is freed, so it may even lie inside that BSTR, and a
    // throw leaves the object unchanged.
    BSTR widened = Widen(text, static_cast<UINT>(std::strlen(text)));
    SysFreeString(m_bstr);
    m_bstr = widened;
    return *this;
}

void BString::Assign(BSTR& bstr) {
    // The copy comes before the free because bstr may refer to this object's own BSTR, reachable
    // through GetAddress.
    BSTR copy = Copy(bstr);
    SysFreeString(m_bstr);
    m_bstr = copy;
}

// The caller must free the result with SysFreeString; the destructor then finds NULL and does
// nothing.
BSTR BString::Detach() noexcept {
    BSTR result = m_bstr;
    m_bstr = nullptr;
    return result;
}

// The pointer is valid only until the next operation that frees or replaces the BSTR.
LPCOLESTR BString::c_str() const noexcept { return m_bstr == nullptr ? kEmptyText : m_bstr; }

void BString::Append(LPCSTR text) { Append(&m_bstr, text, static_cast<UINT>(std::strlen(text))); }

void BString::Append(LPCOLESTR text, UINT count) { Append(&m_bstr, text, count); }

BString& BString::operator+=(const BString& other) {
    Append(&m_bstr, other.m_bstr);
    return *this;
}

void BString::TrimLeft() {
    const UINT length = Length();
    // Returning early avoids a reallocation when there is nothing to trim.
    if (length == 0 || !IsBlank(m_bstr[0])) return;
    UINT blanks = 0;
    while (blanks < length && IsBlank(m_bstr[blanks])) ++blanks;
    // A text of blanks only gives a count of 0, which leaves NULL.
    KeepRange(&m_bstr, blanks, length - blanks);
}

void BString::TrimRight() {
    const UINT length = Length();
    UINT kept = length;
    while (kept > 0 && (IsBlank(m_bstr[kept - 1]) || m_bstr[kept - 1] == 0)) --kept;
    if (kept != length) Realloc(&m_bstr, kept);
}

void BString::Trim() {
    // Trimming the right end first leaves TrimLeft fewer units to move.
    TrimRight();
    TrimLeft();
}

void BString::Mid(UINT start, UINT count) {
    const UINT length = Length();
    if (length == 0) return;
    // This test also keeps length - start below from wrapping around.
    if (start >= length || count == 0) {
        Free();
        return;
    }
    // Comparing with the rest of the text avoids computing start + count, which could wrap for a
    // huge count. "ABCDEF" with start 4 and count 5 keeps min(5, 2) = 2 units, "EF".
    KeepRange(&m_bstr, start, std::min(count, length - start));
}

// A unit up to 255 is a byte of the ANSI code page; a unit above is a double-byte character,
// which the single-byte code page leaves as it is.
void BString::MakeUpper() {
    const UINT length = Length();
    for (UINT i = 0; i < length && m_bstr[i] != 0; ++i) {
        if (m_bstr[i] <= 0xFF) m_bstr[i] = static_cast<OLECHAR>(_mbctoupper(m_bstr[i]) & 0xFF);
    }
}

ULONG BString::ParseLeadingNumber(bool remove) {
    const UINT length = Length();
    ULONG value = 0;
    UINT digits = 0;
    while (digits < length && IsDigit(m_bstr[digits])) {
        // "0123AB" gives 123, and with remove set leaves "AB". 4294967296 wraps to 0. A text
        // without leading digits also returns 0 and stays unchanged.
        value = value * 10 + static_cast<ULONG>(m_bstr[digits] - u'0');
        ++digits;
    }
    if (remove && digits > 0) KeepRange(&m_bstr, digits, length - digits);
    return value;
}

int BString::CompareNoCase(const BString& other) const noexcept {
    // NULL, length 0 and a leading NUL all count as empty, so they compare equal and sort before
    // other texts.
    const bool thisEmpty = Length() == 0 || m_bstr[0] == 0;
    const bool otherEmpty = other.Length() == 0 || other.m_bstr[0] == 0;
    if (thisEmpty) return otherEmpty ? 0 : -1;
    if (otherEmpty) return 1;
    LPCOLESTR left = m_bstr;
    LPCOLESTR right = other.m_bstr;
    for (;; ++left, ++right) {
        const int difference = static_cast<int>(FoldAsciiCase(*left)) - static_cast<int>(FoldAsciiCase(*right));
        // With no difference both units are equal after folding, so testing the left one for NUL
        // covers both ends. "AB" against "abc" returns 0 - 99 = -99 at the third unit. Text after
        // an embedded NUL is not compared.
        if (difference != 0 || *left == 0) return difference;
    }
}

// The right side becomes a temporary BString, so each comparison with a non-empty literal
// allocates and may throw.
bool operator==(const BString& left, LPCSTR right) { return left.CompareNoCase(BString(right)) == 0; }

std::ostream& operator<<(std::ostream& stream, BSTR bstr) {
    const UINT length = BString::Length(bstr);
    // put writes unformatted, so a width or fill set on the stream has no effect here.
    for (UINT i = 0; i < length; ++i) stream.put(static_cast<char>(bstr[i] & 0xFF));
    return stream;
}

}  // namespace vqCOM
