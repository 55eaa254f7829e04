// The compiler's BSTR and VARIANT classes: _bstr_t (a shared, counted BSTR with a cached 8-bit
// form in the ANSI code page) and _variant_t (a VARIANT that owns its value). Failed conversions
// throw _com_error through _com_issue_error.
#pragma once

#include <oleauto.h>
#include <windows.h>

#include <memory>
#include <string>

// Raises _com_error(hr); _com_issue_errorex also takes the error object of `unknown` when it
// supports error information for `riid`. Both never return.
[[noreturn]] void _com_issue_error(HRESULT hr);
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* unknown, REFIID riid);

namespace _com_util {
// 8-bit text in the ANSI code page to a new BSTR, and back to a new[] string (the caller frees).
BSTR ConvertStringToBSTR(const char* text);
char* ConvertBSTRToString(BSTR text);
}  // namespace _com_util

class _variant_t;

class _bstr_t {
public:
    _bstr_t() noexcept = default;
    _bstr_t(const char* text);
    _bstr_t(const OLECHAR* text);
    _bstr_t(BSTR text, bool copy);
    _bstr_t(const _variant_t& value);

    _bstr_t& operator=(const char* text) { return *this = _bstr_t(text); }
    _bstr_t& operator=(const OLECHAR* text) { return *this = _bstr_t(text); }
    _bstr_t& operator+=(const _bstr_t& other);
    friend _bstr_t operator+(const _bstr_t& a, const _bstr_t& b) {
        _bstr_t sum(a.GetBSTR(), true);
        return sum += b;
    }

    operator const OLECHAR*() const noexcept { return GetBSTR(); }
    operator OLECHAR*() const noexcept { return GetBSTR(); }
    operator const char*() const;
    operator char*() const { return const_cast<char*>(static_cast<const char*>(*this)); }
    bool operator!() const noexcept { return GetBSTR() == nullptr; }

    // Comparison of the texts; a NULL BSTR equals the empty text.
    int Compare(const _bstr_t& other) const noexcept;
    bool operator==(const _bstr_t& other) const noexcept { return Compare(other) == 0; }
    bool operator!=(const _bstr_t& other) const noexcept { return Compare(other) != 0; }
    bool operator<(const _bstr_t& other) const noexcept { return Compare(other) < 0; }

    unsigned int length() const noexcept { return SysStringLen(GetBSTR()); }
    BSTR copy(bool fCopy = true) const;  // a new BSTR the caller owns (fCopy false: the own one)
    BSTR GetBSTR() const noexcept { return data_ ? data_->text : nullptr; }
    BSTR& GetBSTR();
    BSTR* GetAddress();  // frees the text first; for out-parameters
    void Attach(BSTR text);
    BSTR Detach();
    void Assign(BSTR text) { *this = _bstr_t(text, true); }

private:
    struct Data {
        explicit Data(BSTR owned) : text(owned) {}
        ~Data() {
            SysFreeString(text);
            delete[] narrow;
        }
        BSTR text;
        char* narrow = nullptr;
    };
    std::shared_ptr<Data> data_;
};

class _variant_t : public VARIANT {
public:
    _variant_t() noexcept { VariantInit(this); }
    _variant_t(const VARIANT& source);
    _variant_t(const VARIANT* source);
    _variant_t(const _variant_t& source) : _variant_t(static_cast<const VARIANT&>(source)) {}
    _variant_t(VARIANT& source, bool copy);
    _variant_t(SHORT value, VARTYPE vt = VT_I2);
    _variant_t(LONG value, VARTYPE vt = VT_I4);
    _variant_t(double value, VARTYPE vt = VT_R8);
    _variant_t(const CY& value) noexcept;
    _variant_t(const _bstr_t& value);
    _variant_t(const OLECHAR* value);
    _variant_t(const char* value);
    _variant_t(IDispatch* value, bool addRef = true) noexcept;
    _variant_t(IUnknown* value, bool addRef = true) noexcept;
    _variant_t(bool value) noexcept;
    _variant_t(BYTE value) noexcept;
    _variant_t(const DECIMAL& value) noexcept;
    ~_variant_t() { VariantClear(this); }

    _variant_t& operator=(const _variant_t& source);
    _variant_t& operator=(const VARIANT& source);

    // Extraction through VariantChangeType; a failed change throws _com_error.
    operator SHORT() const;
    operator LONG() const;
    operator double() const;
    operator CY() const;
    operator bool() const;
    operator _bstr_t() const;
    operator IDispatch*() const;  // with a reference for the caller
    operator IUnknown*() const;   // with a reference for the caller

    bool operator==(const VARIANT& other) const noexcept;
    bool operator!=(const VARIANT& other) const noexcept { return !(*this == other); }

    void Clear();
    void ChangeType(VARTYPE vt, const _variant_t* source = nullptr);
    void Attach(VARIANT& source);
    VARIANT Detach();
    VARIANT& GetVARIANT() noexcept { return *this; }
    VARIANT* GetAddress();  // clears the value first; for out-parameters

private:
    _variant_t Converted(VARTYPE vt) const;
};
