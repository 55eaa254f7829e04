// The compiled parts of the COM support classes: text conversion, _bstr_t, _variant_t and
// _com_error with its raising functions.
#include <comdef.h>

#include <cstdio>
#include <cstring>
#include <new>

// ---- raising ---------------------------------------------------------------------------------
void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

// The error object is collected only when `unknown` answers for `riid`; otherwise the exception
// carries the HRESULT alone, so an unrelated error left on the thread is not attached to it.
void _com_issue_errorex(HRESULT hr, IUnknown* unknown, REFIID riid) {
    IErrorInfo* errorInfo = nullptr;
    ISupportErrorInfo* support = nullptr;
    if (unknown != nullptr &&
        SUCCEEDED(unknown->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) {
        // GetErrorInfo returns S_FALSE, a success code, when the thread has no error object, hence
        // the test against S_OK. The && leaves the thread's error object in place when `riid` is
        // not supported.
        if (support->InterfaceSupportsErrorInfo(riid) == S_OK && GetErrorInfo(0, &errorInfo) != S_OK) {
            errorInfo = nullptr;
        }
        support->Release();
    }
    throw _com_error(hr, errorInfo);  // takes over the error object
}

// ---- text ------------------------------------------------------------------------------------
namespace _com_util {

// The first call only measures, the second fills the BSTR. `length` leaves out the terminator, so
// `size` does too and SysAllocStringLen adds it. An empty text gives an empty BSTR; only NULL
// gives NULL.
BSTR ConvertStringToBSTR(const char* text) {
    if (text == nullptr) return nullptr;
    int length = static_cast<int>(std::strlen(text));
    int size = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(size));
    if (result == nullptr) _com_issue_error(E_OUTOFMEMORY);
    MultiByteToWideChar(CP_ACP, 0, text, length, result, size);
    return result;
}

// Takes the length from the BSTR's prefix, so embedded nulls are converted too. `size` counts
// bytes and can exceed `length`, as a character may need more than one byte.
char* ConvertBSTRToString(BSTR text) {
    if (text == nullptr) return nullptr;
    int length = static_cast<int>(SysStringLen(text));
    int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    char* result = new (std::nothrow) char[static_cast<size_t>(size) + 1];
    if (result == nullptr) _com_issue_error(E_OUTOFMEMORY);
    WideCharToMultiByte(CP_ACP, 0, text, length, result, size, nullptr, nullptr);
    result[size] = '\0';
    return result;
}

}  // namespace _com_util

// ---- _bstr_t ---------------------------------------------------------------------------------
namespace {
BSTR CopyOrThrow(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    BSTR copy = SysAllocString(text);
    if (copy == nullptr) _com_issue_error(E_OUTOFMEMORY);
    return copy;
}
// Needs a real BSTR, as it reads the length prefix. A 3-character text with a null in the middle
// is copied whole, where CopyOrThrow would stop after 1.
BSTR CopyBstrOrThrow(BSTR text) {
    if (text == nullptr) return nullptr;
    BSTR copy = SysAllocStringLen(text, SysStringLen(text));
    if (copy == nullptr) _com_issue_error(E_OUTOFMEMORY);
    return copy;
}
}  // namespace

// NULL leaves data_ empty, while an empty text gets a Data with an empty BSTR; operator! tells the
// two apart although Compare treats them as equal.
_bstr_t::_bstr_t(const char* text) {
    if (text != nullptr) data_ = std::make_shared<Data>(_com_util::ConvertStringToBSTR(text));
}
_bstr_t::_bstr_t(const OLECHAR* text) {
    if (text != nullptr) data_ = std::make_shared<Data>(CopyOrThrow(text));
}
// Without `copy` the BSTR passes to the new Data, whose destructor frees it, so the caller must
// not free it.
_bstr_t::_bstr_t(BSTR text, bool copy) {
    if (text != nullptr) data_ = std::make_shared<Data>(copy ? CopyBstrOrThrow(text) : text);
}
_bstr_t::_bstr_t(const _variant_t& value) {
    if (value.vt == VT_BSTR) {
        *this = _bstr_t(value.bstrVal, true);
        return;
    }
    _variant_t text;
    HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(hr)) _com_issue_error(hr);
    *this = _bstr_t(text.bstrVal, true);
}

// Builds the joined text in a new Data, so other _bstr_t objects sharing the old one keep their
// text, and the cached 8-bit form stays behind with it. "ab" and "cde" allocate 2 + 3 = 5
// characters; two NULL texts give an empty, non-NULL one.
_bstr_t& _bstr_t::operator+=(const _bstr_t& other) {
    UINT left = length();
    UINT right = other.length();
    BSTR sum = SysAllocStringLen(nullptr, left + right);
    if (sum == nullptr) _com_issue_error(E_OUTOFMEMORY);
    if (left) std::memcpy(sum, GetBSTR(), left * sizeof(OLECHAR));
    if (right) std::memcpy(sum + left, other.GetBSTR(), right * sizeof(OLECHAR));
    data_ = std::make_shared<Data>(sum);
    return *this;
}

// Converts on first use and keeps the result in the shared Data. The caller must not free the
// pointer, nor use it after the last _bstr_t sharing that Data lets go.
_bstr_t::operator const char*() const {
    if (!data_) return nullptr;
    if (data_->narrow == nullptr) data_->narrow = _com_util::ConvertBSTRToString(data_->text);
    return data_->narrow;
}

// Compares character codes, without locale or case folding. If one text begins the other, the
// shorter sorts first: "ab" and "abc" agree for 2 characters, then 2 < 3 gives -1.
int _bstr_t::Compare(const _bstr_t& other) const noexcept {
    UINT a = length();
    UINT b = other.length();
    for (UINT i = 0; i < a && i < b; ++i) {
        if (GetBSTR()[i] != other.GetBSTR()[i]) return GetBSTR()[i] < other.GetBSTR()[i] ? -1 : 1;
    }
    return a == b ? 0 : a < b ? -1 : 1;
}

BSTR _bstr_t::copy(bool fCopy) const { return fCopy ? CopyBstrOrThrow(GetBSTR()) : GetBSTR(); }

BSTR& _bstr_t::GetBSTR() {
    if (!data_) data_ = std::make_shared<Data>(nullptr);
    return data_->text;
}

// Swapping in a fresh Data, rather than clearing the old one, lets other holders keep their text;
// what the callee stores through the pointer is then owned here.
BSTR* _bstr_t::GetAddress() {
    data_ = std::make_shared<Data>(nullptr);
    return &data_->text;
}

void _bstr_t::Attach(BSTR text) { data_ = std::make_shared<Data>(text); }

BSTR _bstr_t::Detach() {
    if (!data_) return nullptr;
    if (data_.use_count() > 1) {
        BSTR copy = CopyBstrOrThrow(data_->text);  // shared with another _bstr_t: hand out a copy
        data_.reset();
        return copy;
    }
    BSTR text = data_->text;
    // Cleared before the reset, or ~Data would free the text being handed to the caller.
    data_->text = nullptr;
    data_.reset();
    return text;
}

// ---- _variant_t ------------------------------------------------------------------------------
_variant_t::_variant_t(const VARIANT& source) {
    // VariantCopy clears its destination before writing, so the raw memory must first be a valid
    // empty VARIANT.
    VariantInit(this);
    HRESULT hr = VariantCopy(this, &source);
    if (FAILED(hr)) _com_issue_error(hr);
}
_variant_t::_variant_t(const VARIANT* source) {
    VariantInit(this);
    if (source == nullptr) _com_issue_error(E_POINTER);
    HRESULT hr = VariantCopy(this, source);
    if (FAILED(hr)) _com_issue_error(hr);
}
_variant_t::_variant_t(VARIANT& source, bool copy) {
    VariantInit(this);
    if (copy) {
        HRESULT hr = VariantCopy(this, &source);
        if (FAILED(hr)) _com_issue_error(hr);
    } else {
        // Moves the value with no new string or reference; emptying the source's tag then leaves a
        // single owner.
        std::memcpy(static_cast<VARIANT*>(this), &source, sizeof(VARIANT));
        source.vt = VT_EMPTY;
    }
}
// `vt` picks the union member to fill; other types than these two throw E_INVALIDARG. VT_BOOL
// normalises the value: 5 is stored as VARIANT_TRUE, which is -1.
_variant_t::_variant_t(SHORT value, VARTYPE vt) {
    VariantInit(this);
    if (vt != VT_I2 && vt != VT_BOOL) _com_issue_error(E_INVALIDARG);
    this->vt = vt;
    if (vt == VT_BOOL)
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    else
        iVal = value;
}
_variant_t::_variant_t(LONG value, VARTYPE vt) {
    VariantInit(this);
    if (vt != VT_I4 && vt != VT_ERROR && vt != VT_BOOL) _com_issue_error(E_INVALIDARG);
    this->vt = vt;
    if (vt == VT_BOOL)
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    else if (vt == VT_ERROR)
        scode = value;
    else
        lVal = value;
}
_variant_t::_variant_t(double value, VARTYPE vt) {
    VariantInit(this);
    if (vt != VT_R8 && vt != VT_DATE) _com_issue_error(E_INVALIDARG);
    this->vt = vt;
    dblVal = value;  // DATE is a double too
}
_variant_t::_variant_t(const CY& value) noexcept {
    VariantInit(this);
    vt = VT_CY;
    cyVal = value;
}
// The variant needs its own BSTR, because its destructor frees it and the _bstr_t frees the
// original. A NULL text becomes VT_BSTR with a NULL pointer.
_variant_t::_variant_t(const _bstr_t& value) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = value.copy();
}
_variant_t::_variant_t(const OLECHAR* value) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = CopyOrThrow(value);
}
_variant_t::_variant_t(const char* value) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = _com_util::ConvertStringToBSTR(value);
}
// With addRef false the caller's reference passes to the variant, which releases it when cleared.
_variant_t::_variant_t(IDispatch* value, bool addRef) noexcept {
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = value;
    if (addRef && value != nullptr) value->AddRef();
}
_variant_t::_variant_t(IUnknown* value, bool addRef) noexcept {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = value;
    if (addRef && value != nullptr) value->AddRef();
}
_variant_t::_variant_t(bool value) noexcept {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}
_variant_t::_variant_t(BYTE value) noexcept {
    VariantInit(this);
    vt = VT_UI1;
    bVal = value;
}
_variant_t::_variant_t(const DECIMAL& value) noexcept {
    VariantInit(this);
    decVal = value;
    // Must follow the assignment to decVal, which overwrites the tag with the DECIMAL's reserved
    // word.
    vt = VT_DECIMAL;  // the type tag overlays the DECIMAL's first word
}

_variant_t& _variant_t::operator=(const _variant_t& source) { return *this = static_cast<const VARIANT&>(source); }
_variant_t& _variant_t::operator=(const VARIANT& source) {
    if (&source != this) {
        HRESULT hr = VariantCopy(this, &source);
        if (FAILED(hr)) _com_issue_error(hr);
    }
    return *this;
}

// Changes into a separate variant, so the value itself stays as it was even when the change fails.
_variant_t _variant_t::Converted(VARTYPE type) const {
    _variant_t result;
    HRESULT hr = VariantChangeType(&result, this, 0, type);
    if (FAILED(hr)) _com_issue_error(hr);
    return result;
}

// A matching type is read directly; otherwise the number is taken from a temporary before that is
// destroyed. A VT_I4 of 70000 does not fit VT_I2, so the change fails and throws.
_variant_t::operator SHORT() const { return vt == VT_I2 ? iVal : Converted(VT_I2).iVal; }
_variant_t::operator LONG() const { return vt == VT_I4 ? lVal : Converted(VT_I4).lVal; }
_variant_t::operator double() const { return vt == VT_R8 ? dblVal : Converted(VT_R8).dblVal; }
_variant_t::operator CY() const { return vt == VT_CY ? cyVal : Converted(VT_CY).cyVal; }
_variant_t::operator bool() const { return (vt == VT_BOOL ? boolVal : Converted(VT_BOOL).boolVal) != 0; }
_variant_t::operator _bstr_t() const { return _bstr_t(*this); }
_variant_t::operator IDispatch*() const {
    _variant_t value = Converted(VT_DISPATCH);
    IDispatch* result = value.pdispVal;
    value.vt = VT_EMPTY;  // the reference goes to the caller
    return result;
}
_variant_t::operator IUnknown*() const {
    _variant_t value = Converted(VT_UNKNOWN);
    IUnknown* result = value.punkVal;
    value.vt = VT_EMPTY;
    return result;
}

// Nothing is converted: a VT_I2 of 1 and a VT_I4 of 1 are unequal because the tags differ. Strings
// compare by content, interfaces by pointer value.
bool _variant_t::operator==(const VARIANT& other) const noexcept {
    if (vt != other.vt) return false;
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL: return true;
        case VT_BSTR: return _bstr_t(bstrVal, true) == _bstr_t(other.bstrVal, true);
        case VT_DECIMAL: return std::memcmp(&decVal, &other.decVal, sizeof(DECIMAL)) == 0;
        case VT_I2: return iVal == other.iVal;
        case VT_BOOL: return boolVal == other.boolVal;
        case VT_UI1: return bVal == other.bVal;
        case VT_I4:
        case VT_ERROR: return lVal == other.lVal;
        case VT_R8:
        case VT_DATE: return dblVal == other.dblVal;
        case VT_CY: return cyVal.int64 == other.cyVal.int64;
        case VT_DISPATCH:
        case VT_UNKNOWN: return punkVal == other.punkVal;
        default: return llVal == other.llVal;
    }
}

void _variant_t::Clear() {
    HRESULT hr = VariantClear(this);
    if (FAILED(hr)) _com_issue_error(hr);
}
void _variant_t::ChangeType(VARTYPE type, const _variant_t* source) {
    HRESULT hr = VariantChangeType(this, source != nullptr ? source : this, 0, type);
    if (FAILED(hr)) _com_issue_error(hr);
}
void _variant_t::Attach(VARIANT& source) {
    // The old value must go first, since the memcpy would overwrite its pointers without freeing
    // what they refer to.
    Clear();
    std::memcpy(static_cast<VARIANT*>(this), &source, sizeof(VARIANT));
    source.vt = VT_EMPTY;
}
VARIANT _variant_t::Detach() {
    VARIANT result;
    std::memcpy(&result, static_cast<VARIANT*>(this), sizeof(VARIANT));
    // The returned VARIANT now owns the value and the caller must clear it; the empty tag keeps
    // the destructor from doing so as well.
    vt = VT_EMPTY;
    return result;
}
VARIANT* _variant_t::GetAddress() {
    Clear();
    return this;
}

// ---- _com_error ------------------------------------------------------------------------------
_com_error::_com_error(HRESULT hr, IErrorInfo* errorInfo, bool addRef) noexcept : hr_(hr), errorInfo_(errorInfo) {
    // Without addRef the object takes over the caller's reference; the destructor releases it in
    // both cases.
    if (addRef && errorInfo_ != nullptr) errorInfo_->AddRef();
}
// The copy shares the error object through a reference of its own but does not take over message_,
// because each destructor frees its own buffer.
_com_error::_com_error(const _com_error& other) noexcept : hr_(other.hr_), errorInfo_(other.errorInfo_) {
    if (errorInfo_ != nullptr) errorInfo_->AddRef();
}
_com_error& _com_error::operator=(const _com_error& other) noexcept {
    if (this != &other) {
        if (other.errorInfo_ != nullptr) other.errorInfo_->AddRef();
        if (errorInfo_ != nullptr) errorInfo_->Release();
        hr_ = other.hr_;
        errorInfo_ = other.errorInfo_;
        // The cached text belongs to the old hr_; once it is dropped, ErrorMessage builds a new
        // one on demand.
        LocalFree(message_);
        message_ = nullptr;
    }
    return *this;
}
_com_error::~_com_error() {
    if (errorInfo_ != nullptr) errorInfo_->Release();
    LocalFree(message_);
}

// Gives the distance from 0x80040200, so 0x80040205 yields 5. The bounds are negative as signed
// values but keep their order. 0 means a code outside the range or 0x80040200 itself.
WORD _com_error::WCode() const noexcept {
    // The codes 0x80040200 to 0x8004FFFF are the ones IDispatch exceptions carry as wCode.
    return (hr_ >= static_cast<HRESULT>(0x80040200) && hr_ <= static_cast<HRESULT>(0x8004FFFF))
               ? static_cast<WORD>(hr_ - static_cast<HRESULT>(0x80040200))
               : 0;
}

IErrorInfo* _com_error::ErrorInfo() const noexcept {
    if (errorInfo_ != nullptr) errorInfo_->AddRef();
    return errorInfo_;
}

// Builds the text once and keeps it until assignment or destruction, which also ends the life of
// the returned pointer. The caller must not free it.
const char* _com_error::ErrorMessage() const noexcept {
    if (message_ == nullptr) {
        // With ALLOCATE_BUFFER the system stores the address of its own buffer in message_, hence
        // the cast. IGNORE_INSERTS leaves placeholders alone, as no arguments are passed.
        DWORD length =
            FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(hr_), 0, reinterpret_cast<LPSTR>(&message_), 0, nullptr);
        if (length == 0 || message_ == nullptr) {
            // LocalAlloc matches the system's buffer, so LocalFree fits both. 32 bytes hold the
            // longest texts: "IDispatch error #65023" has 22 characters, "Unknown error 0x" with 8
            // digits has 24, plus the terminator.
            message_ = static_cast<char*>(LocalAlloc(LMEM_FIXED, 32));
            if (message_ == nullptr) return "";
            WORD code = WCode();
            if (code != 0) {
                std::snprintf(message_, 32, "IDispatch error #%d", code);
            } else {
                std::snprintf(message_, 32, "Unknown error 0x%0X", static_cast<unsigned>(hr_));
            }
        } else {
            // Without the line break the system texts end with.
            while (length > 0 && (message_[length - 1] == '\n' || message_[length - 1] == '\r')) {
                message_[--length] = '\0';
            }
        }
    }
    return message_;
}

namespace {
// `get` selects the IErrorInfo method to call. The BSTR it returns is the caller's to free, so the
// _bstr_t takes it over without copying; if nothing is stored, the result is a NULL text.
template <class Getter>
_bstr_t ErrorText(IErrorInfo* errorInfo, Getter get) {
    if (errorInfo == nullptr) return _bstr_t();
    BSTR text = nullptr;
    (errorInfo->*get)(&text);
    return _bstr_t(text, false);
}
}  // namespace

_bstr_t _com_error::Description() const { return ErrorText(errorInfo_, &IErrorInfo::GetDescription); }
_bstr_t _com_error::Source() const { return ErrorText(errorInfo_, &IErrorInfo::GetSource); }
_bstr_t _com_error::HelpFile() const { return ErrorText(errorInfo_, &IErrorInfo::GetHelpFile); }
DWORD _com_error::HelpContext() const {
    DWORD context = 0;
    if (errorInfo_ != nullptr) errorInfo_->GetHelpContext(&context);
    return context;
}
