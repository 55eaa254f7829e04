// GUID text forms ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal) and new GUIDs.
#include <windows.h>

#include <random>

namespace {

// Two braces, 32 digits and four dashes make 38, so a buffer needs 39 units with the NUL.
constexpr int kGuidTextLength = 38;  // without the NUL

// Writes the highest digit first and leaves `out` just past the last one, ready for the next
// separator. With value 0x1A and 4 digits the shifts 12, 8, 4, 0 give "001A".
void WriteHex(OLECHAR*& out, unsigned long long value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out++ = OLECHAR(kDigits[(value >> shift) & 0xF]);
}

// Lower case is accepted too, although WriteHex produces only upper case.
int HexValue(OLECHAR c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// `in` moves past the digits only on success; on failure `value` may hold a partial result.
bool ReadHex(const OLECHAR*& in, int digits, unsigned long long& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int digit = HexValue(in[i]);
        if (digit < 0) return false;
        value = value * 16 + unsigned(digit);
    }
    in += digits;
    return true;
}

// Parses the braced form exactly; anything else is refused.
bool ParseGuid(LPCOLESTR text, GUID& guid) {
    if (!text) return false;
    // Stops at the first NUL, so the fixed positions tested next are never read beyond a shorter
    // text.
    for (int i = 0; i < kGuidTextLength; ++i)
        if (!text[i]) return false;
    if (text[kGuidTextLength] != 0 || text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' ||
        text[24] != '-' || text[37] != '}')
        return false;
    const OLECHAR* in = text + 1;
    unsigned long long v;
    // Filled apart from `guid`, so a bad digit late in the text leaves the caller's value
    // untouched.
    GUID parsed;
    if (!ReadHex(in, 8, v)) return false;
    parsed.Data1 = DWORD(v);
    ++in;
    if (!ReadHex(in, 4, v)) return false;
    parsed.Data2 = WORD(v);
    ++in;
    if (!ReadHex(in, 4, v)) return false;
    parsed.Data3 = WORD(v);
    ++in;
    for (int i = 0; i < 8; ++i) {
        if (i == 2) ++in;  // the dash between the fourth and fifth group
        if (!ReadHex(in, 2, v)) return false;
        parsed.Data4[i] = BYTE(v);
    }
    guid = parsed;
    return true;
}

}  // namespace

STDAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    // A buffer that is too small gets nothing written, not a cut text.
    if (!lpsz || cchMax < kGuidTextLength + 1) return 0;
    OLECHAR* out = lpsz;
    *out++ = '{';
    WriteHex(out, rguid.Data1, 8);
    *out++ = '-';
    WriteHex(out, rguid.Data2, 4);
    *out++ = '-';
    WriteHex(out, rguid.Data3, 4);
    *out++ = '-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2) *out++ = '-';
        WriteHex(out, rguid.Data4[i], 2);
    }
    *out++ = '}';
    *out = 0;
    return kGuidTextLength + 1;
}

STDAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
    if (!lplpsz) return E_INVALIDARG;
    // The caller owns the text and releases it with CoTaskMemFree.
    auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidTextLength + 1) * sizeof(OLECHAR)));
    *lplpsz = text;
    if (!text) return E_OUTOFMEMORY;
    StringFromGUID2(rclsid, text, kGuidTextLength + 1);
    return S_OK;
}

// Only the braced form is read here; ProgIDs go through CLSIDFromProgID.
STDAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (!pclsid) return E_INVALIDARG;
    if (!lpsz || !*lpsz) {
        *pclsid = GUID_NULL;  // as documented, an empty or NULL text is CLSID_NULL
        return S_OK;
    }
    return ParseGuid(lpsz, *pclsid) ? S_OK : CO_E_CLASSSTRING;
}

STDAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
    if (!lpiid) return E_INVALIDARG;
    // Unlike in CLSIDFromString, only NULL gives GUID_NULL; an empty text fails in ParseGuid.
    if (!lpsz) {
        *lpiid = GUID_NULL;
        return S_OK;
    }
    return ParseGuid(lpsz, *lpiid) ? S_OK : E_INVALIDARG;
}

// A random (version 4) GUID from the system's entropy source.
STDAPI CoCreateGuid(GUID* pguid) {
    if (!pguid) return E_INVALIDARG;
    // One device per thread, so concurrent calls need no lock.
    thread_local std::random_device entropy;
    BYTE bytes[16];
    for (int i = 0; i < 16; i += 4) {
        unsigned value = entropy();
        std::memcpy(bytes + i, &value, 4);
    }
    std::memcpy(pguid, bytes, sizeof(GUID));
    // The top four bits become the version: 0xABCD turns into 0x4BCD.
    pguid->Data3 = WORD((pguid->Data3 & 0x0FFF) | 0x4000);
    // The top two bits become binary 10, the variant: 0xFF turns into 0xBF, so the fourth group
    // starts with 8, 9, A or B.
    pguid->Data4[0] = BYTE((pguid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}
