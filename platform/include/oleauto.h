// OLE Automation functions of the Windows stand-in: the BSTR allocator, VARIANT handling and type
// changes, the CURRENCY, DECIMAL and number parsing and formatting functions, date conversions
// and the type-library registration entry points.
#pragma once

#include "oaidl.h"
#include "typeinfo.h"

// ---- BSTR ------------------------------------------------------------------------------------
STDAPI_(BSTR) SysAllocString(const OLECHAR* psz);
STDAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// The length here counts bytes, while SysAllocStringLen counts 16-bit OLECHARs. A three-character
// text has SysStringLen 3 and SysStringByteLen 6, so mixing up the two counts halves or doubles
// the string.
STDAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len);
// Takes the address of the BSTR because the string may move when it is reallocated. The INT result
// is not an HRESULT: zero means failure, which FAILED() would read as success.
STDAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
STDAPI_(INT) SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
STDAPI_(void) SysFreeString(BSTR bstrString);
STDAPI_(UINT) SysStringLen(BSTR pbstr);
STDAPI_(UINT) SysStringByteLen(BSTR bstr);

// ---- VARIANT ---------------------------------------------------------------------------------
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10
// This form goes into a 32-bit dwFlags argument. The top bit would be lost in the USHORT wFlags of
// VariantChangeType, where VARIANT_NOUSEROVERRIDE (0x04) is the form to use.
#define LOCALE_NOUSEROVERRIDE 0x80000000

STDAPI_(void) VariantInit(VARIANTARG* pvarg);
STDAPI VariantClear(VARIANTARG* pvarg);
STDAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// Unlike VariantCopy, this follows a VT_BYREF source and stores the value it points to, so the
// copy doesn't depend on the lifetime of the referenced variable.
STDAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
STDAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);
STDAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt);

// ---- CURRENCY, numbers and text --------------------------------------------------------------
STDAPI VarCyFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, CY* pcyOut);
// CY counts 1/10000 units, so an int64 of 125000 is the amount 12.5.
STDAPI VarBstrFromCy(CY cyIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
STDAPI VarCyFromR8(DOUBLE dblIn, CY* pcyOut);
STDAPI VarR8FromCy(CY cyIn, DOUBLE* pdblOut);
// The VARCMP_ codes come back in the HRESULT. They are all non-negative, so SUCCEEDED() does not
// mean equal; compare with VARCMP_EQ.
STDAPI VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags);
#define NORM_IGNORECASE 0x00000001
// Subtracting VARCMP_EQ turns the first three codes into the usual -1, 0 and 1. VARCMP_NULL would
// become 2, so test for it first.
#define VARCMP_LT 0
#define VARCMP_EQ 1
#define VARCMP_GT 2
#define VARCMP_NULL 3

// Number parsing: the digits of a text and where its decimal point stands.
struct NUMPARSE {
    // On input to VarParseNumFromStr this is the capacity of rgbDig; on output it is the number of
    // digits found.
    INT cDig;
    ULONG dwInFlags;
    ULONG dwOutFlags;
    INT cchUsed;
    // Bits per digit for hexadecimal (4) or octal (3) text, and 0 for decimal.
    INT nBaseShift;
    // The power of ten that scales the digits: 1.23 gives the digits 1, 2, 3 and -2 here.
    INT nPwr10;
};
#define NUMPRS_LEADING_WHITE 0x0001
#define NUMPRS_TRAILING_WHITE 0x0002
#define NUMPRS_LEADING_PLUS 0x0004
#define NUMPRS_TRAILING_PLUS 0x0008
#define NUMPRS_LEADING_MINUS 0x0010
#define NUMPRS_TRAILING_MINUS 0x0020
#define NUMPRS_HEX_OCT 0x0040
#define NUMPRS_PARENS 0x0080
#define NUMPRS_DECIMAL 0x0100
#define NUMPRS_THOUSANDS 0x0200
#define NUMPRS_CURRENCY 0x0400
#define NUMPRS_EXPONENT 0x0800
#define NUMPRS_USE_ALL 0x1000
// All thirteen bits from 0x0001 to 0x1000 together. NUMPRS_NEG and NUMPRS_INEXACT lie above this
// mask because they report results in dwOutFlags.
#define NUMPRS_STD 0x1FFF
#define NUMPRS_NEG 0x10000
#define NUMPRS_INEXACT 0x20000
// Each VTBIT_ is 1 shifted by the type's VARENUM number, so VT_I1 (16) gives 0x10000. That equals
// NUMPRS_NEG, so keep these masks in dwVtBits and out of the NUMPRS_ flags.
#define VTBIT_I1 (1 << VT_I1)
#define VTBIT_UI1 (1 << VT_UI1)
#define VTBIT_I2 (1 << VT_I2)
#define VTBIT_UI2 (1 << VT_UI2)
#define VTBIT_I4 (1 << VT_I4)
#define VTBIT_UI4 (1 << VT_UI4)
#define VTBIT_I8 (1 << VT_I8)
#define VTBIT_UI8 (1 << VT_UI8)
#define VTBIT_R4 (1 << VT_R4)
#define VTBIT_R8 (1 << VT_R8)
#define VTBIT_CY (1 << VT_CY)
#define VTBIT_DECIMAL (1 << VT_DECIMAL)
STDAPI VarParseNumFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, NUMPARSE* pnumprs, BYTE* rgbDig);
// Second half of the conversion: takes the NUMPARSE and digit array that VarParseNumFromStr filled
// and stores the number in one of the types dwVtBits permits. rgbDig holds digit values, not
// characters.
STDAPI VarNumFromParseNum(NUMPARSE* pnumprs, BYTE* rgbDig, ULONG dwVtBits, VARIANT* pvar);

// ---- DECIMAL ---------------------------------------------------------------------------------
STDAPI VarDecDiv(const DECIMAL* pdecLeft, const DECIMAL* pdecRight, DECIMAL* pdecResult);
STDAPI VarDecMul(const DECIMAL* pdecLeft, const DECIMAL* pdecRight, DECIMAL* pdecResult);
STDAPI VarDecSub(const DECIMAL* pdecLeft, const DECIMAL* pdecRight, DECIMAL* pdecResult);
STDAPI VarDecAdd(const DECIMAL* pdecLeft, const DECIMAL* pdecRight, DECIMAL* pdecResult);
// Rounds down rather than toward zero: -8.4 becomes -9.
STDAPI VarDecInt(const DECIMAL* pdecIn, DECIMAL* pdecResult);
STDAPI VarDecCmp(const DECIMAL* pdecLeft, const DECIMAL* pdecRight);
STDAPI VarBstrFromDec(const DECIMAL* pdecIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);

// ---- dates -----------------------------------------------------------------------------------
// DATE 0.0 is 30 December 1899 00:00. Two-digit years: 0-79 are 2000-2079, 80-99 are 1980-1999.
STDAPI_(INT) SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime);
// The fraction of a DATE counts forward from midnight even when the day is negative, so -1.25 is
// 29 December 1899 06:00. As in SystemTimeToVariantTime, the INT result is zero on failure.
STDAPI_(INT) VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime);
STDAPI VarFormat(LPVARIANT pvarIn, LPOLESTR pstrFormat, int iFirstDay, ULONG iFirstWeek, ULONG dwFlags, BSTR* pbstrOut);

// ---- type libraries --------------------------------------------------------------------------
// SYSKIND is declared in typeinfo.h, beside the library attributes that carry it.
STDAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
STDAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);
STDAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
// Takes the library's identity instead of an ITypeLib, so the caller need not load the library to
// remove its registration.
STDAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
