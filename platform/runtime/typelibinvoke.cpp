// Late-bound calls through a dispatch table: picks the member for the dispatch id and call kind,
// maps positional and named arguments onto its parameters, fills in optional ones, converts each
// with VariantChangeType and calls the member's thunk; a failed call becomes DISP_E_EXCEPTION
// with EXCEPINFO taken from the thread's error object, as Automation's ITypeInfo::Invoke does.
#include "typelibdata.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace vqrt {
namespace {

// Owns the converted arguments of one call.
class ArgumentList {
public:
    // The destructor clears each slot, also those InvokeMember never reached before an early
    // return, so all of them must be valid VT_EMPTY variants from the start.
    explicit ArgumentList(size_t count) : values_(count) {
        for (auto& value : values_) VariantInit(&value);
    }
    ~ArgumentList() {
        for (auto& value : values_) VariantClear(&value);
    }
    // A copy would hold the same BSTR and interface pointers, and both destructors would free
    // them.
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;
    VARIANT* data() { return values_.data(); }
    VARIANT& operator[](size_t i) { return values_[i]; }

private:
    std::vector<VARIANT> values_;
};

bool IsPut(USHORT kind) { return kind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF); }

// The member a call means: a put for DISPATCH_PROPERTYPUT(REF), else a method before a get.
const TypeMemberData* SelectMember(const TypeInfoData& type, DISPID memid, WORD flags) {
    // A get is only remembered while the scan goes on, because a method with the same dispid may
    // follow and takes precedence. With a put flag set, this stays null, so a put never falls back
    // to a get.
    const TypeMemberData* get = nullptr;
    for (const auto& member : type.members) {
        if (member.dispid != memid) continue;
        // The kinds are compared for equality below, so the inherited bit has to be masked off
        // first.
        USHORT kind = member.invokeKind & ~DISPATCH_MEMBER_INHERITED;
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (((flags & DISPATCH_PROPERTYPUT) && kind == INVOKE_PROPERTYPUT) ||
                ((flags & DISPATCH_PROPERTYPUTREF) && kind == INVOKE_PROPERTYPUTREF)) {
                return &member;
            }
        } else if (kind == INVOKE_FUNC && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) {
            return &member;
        } else if (kind == INVOKE_PROPERTYGET && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) {
            get = &member;
        }
    }
    return get;
}

// A caller leaves out a positional argument in the middle by passing this error value;
// InvokeMember then treats it like one not supplied.
bool IsMissing(const VARIANT& value) { return value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND; }

// The default value of an optional parameter, converted to the parameter's type.
HRESULT DefaultValue(const TypeParamData& param, VARIANT* out) {
    if (!(param.flags & PARAMFLAG_FHASDEFAULT)) {
        out->vt = VT_ERROR;  // an optional VARIANT without default: "missing", as Automation passes it
        out->scode = DISP_E_PARAMNOTFOUND;
        return S_OK;
    }
    // Defaults are kept as text and go through the same conversion as arguments: "5" for a VT_I4
    // parameter becomes lVal 5. A VT_VARIANT parameter uses defaultType instead, since VT_VARIANT
    // is no valid conversion target.
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocStringLen(param.defaultValue.data(), static_cast<UINT>(param.defaultValue.size()));
    if (text.bstrVal == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = VariantChangeType(out, &text, 0, param.vt == VT_VARIANT ? param.defaultType : param.vt);
    VariantClear(&text);
    return hr;
}

// Converts one supplied argument to the parameter's type.
HRESULT ConvertArgument(const TypeParamData& param, const VARIANT& source, VARIANT* out) {
    // The copy is deep and follows one level of reference, so the result never shares a BSTR with
    // the caller's rgvarg.
    VARIANT plain;
    VariantInit(&plain);
    HRESULT hr = VariantCopyInd(&plain, &source);
    if (FAILED(hr)) return hr;
    // Ownership of the copy moves to out here, which is why plain is not cleared on this path.
    if (param.vt == VT_VARIANT) {
        *out = plain;
        return S_OK;
    }
    hr = VariantChangeType(out, &plain, 0, param.vt);
    VariantClear(&plain);
    if (FAILED(hr)) return hr;
    // A non-null iid must go with an interface type, since punkVal is read without a look at vt. A
    // null object pointer is passed on as it is.
    if (param.iid != GUID_NULL && out->punkVal != nullptr) {
        // The thunk receives the pointer already queried for the parameter's interface.
        IUnknown* queried = nullptr;
        hr = out->punkVal->QueryInterface(param.iid, reinterpret_cast<void**>(&queried));
        // The queried pointer has its own reference, so the old one is dropped whether or not the
        // query worked. After a failure out is set to VT_EMPTY, and ArgumentList finds nothing to
        // release.
        out->punkVal->Release();
        out->punkVal = queried;
        if (FAILED(hr)) {
            out->vt = VT_EMPTY;
            return DISP_E_TYPEMISMATCH;
        }
    }
    return S_OK;
}

void FillException(HRESULT hr, EXCEPINFO* exception) {
    *exception = EXCEPINFO{};
    exception->scode = hr;
    // GetErrorInfo takes the error object off the thread, so a later failure cannot report it
    // again. Without one, only scode is filled in. The strings pass to the caller, who frees them.
    IErrorInfo* error = nullptr;
    if (GetErrorInfo(0, &error) == S_OK && error != nullptr) {
        error->GetSource(&exception->bstrSource);
        error->GetDescription(&exception->bstrDescription);
        error->GetHelpFile(&exception->bstrHelpFile);
        error->GetHelpContext(&exception->dwHelpContext);
        error->Release();
    }
}

}  // namespace

HRESULT InvokeMember(const TypeInfoData& type, void* instance, DISPID memid, WORD flags, DISPPARAMS* params,
                     VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    if (instance == nullptr || params == nullptr) return E_INVALIDARG;
    // The first test also keeps the subtraction for positional below from wrapping around.
    if (params->cArgs < params->cNamedArgs || (params->cArgs > 0 && params->rgvarg == nullptr) ||
        (params->cNamedArgs > 0 && params->rgdispidNamedArgs == nullptr)) {
        return E_INVALIDARG;
    }
    const TypeMemberData* member = SelectMember(type, memid, flags);
    if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
    if (member->thunk == nullptr) return E_NOTIMPL;  // type information read from a file has no code
    USHORT kind = member->invokeKind & ~DISPATCH_MEMBER_INHERITED;

    // Parameters the caller supplies: all but the [out, retval] one.
    size_t count = member->params.size();
    // The return value travels through the thunk's third argument. A method with two inputs and an
    // [out, retval] has three params but count 2.
    if (count > 0 && (member->params.back().flags & PARAMFLAG_FRETVAL)) --count;

    // Where each parameter's argument stands in rgvarg (named ones first, then positional ones
    // in reverse order); -1 for none.
    std::vector<long> source(count, -1);
    UINT positional = params->cArgs - params->cNamedArgs;
    for (UINT n = 0; n < params->cNamedArgs; ++n) {
        DISPID name = params->rgdispidNamedArgs[n];
        // The value of a put is its last parameter: for an indexed property with parameters index
        // and value, count is 2 and the name becomes 1. With count 0 it becomes -1 and is refused
        // by the next test.
        if (name == DISPID_PROPERTYPUT && IsPut(kind)) name = static_cast<DISPID>(count - 1);
        // Any other name is the zero-based index of a parameter. Named arguments lead rgvarg, so n
        // serves both as the index of the name and as that of the argument.
        if (name < 0 || static_cast<size_t>(name) >= count) {
            if (argError != nullptr) *argError = n;
            return DISP_E_PARAMNOTFOUND;
        }
        source[name] = static_cast<long>(n);
    }
    if (IsPut(kind) && params->cNamedArgs == 0 && positional > 0 && count > 0) {
        // A put without the DISPID_PROPERTYPUT name: its value is the first argument of rgvarg.
        source[count - 1] = 0;
        --positional;
        for (UINT j = 0; j < positional; ++j) source[j] = static_cast<long>(params->cArgs - 1 - j);
        positional = 0;
    }
    if (positional > count) return DISP_E_BADPARAMCOUNT;
    // For f(a, b, c:=x) rgvarg holds x, b, a: the name sets source[2] to 0, then j = 0 gives 3 - 1
    // - 0 = 2 for a and j = 1 gives 1 for b. A slot already taken by a name means the parameter
    // was given twice.
    for (UINT j = 0; j < positional; ++j) {
        if (source[j] != -1) return DISP_E_BADPARAMCOUNT;
        source[j] = static_cast<long>(params->cArgs - 1 - j);
    }

    ArgumentList args(count);
    for (size_t i = 0; i < count; ++i) {
        const TypeParamData& param = member->params[i];
        HRESULT hr;
        if (source[i] == -1 || IsMissing(params->rgvarg[source[i]])) {
            if (!(param.flags & PARAMFLAG_FOPT)) return DISP_E_BADPARAMCOUNT;
            hr = DefaultValue(param, &args[i]);
        } else {
            hr = ConvertArgument(param, params->rgvarg[source[i]], &args[i]);
        }
        if (FAILED(hr)) {
            // A default that fails to convert has no argument to point at, so argError stays as it
            // was.
            if (argError != nullptr && source[i] != -1) *argError = static_cast<UINT>(source[i]);
            // Only memory shortage and overflow keep their own code: 300 for a VT_UI1 parameter
            // reports DISP_E_OVERFLOW, while other failures all become a type mismatch.
            return hr == E_OUTOFMEMORY ? hr : hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
        }
    }

    // The thunk gets a valid target even when the caller wants no result; the value then lands in
    // scratch and is freed after the call.
    VARIANT scratch;
    VariantInit(&scratch);
    VARIANT* target = result != nullptr ? result : &scratch;
    // The caller's result is initialized, not cleared, so it must not own anything on entry.
    VariantInit(target);
    HRESULT hr = member->thunk(instance, args.data(), target);
    VariantClear(&scratch);
    if (FAILED(hr)) {
        if (exception != nullptr) FillException(hr, exception);
        return DISP_E_EXCEPTION;
    }
    return S_OK;
}

// Only ASCII letters are folded; names that differ in the case of an accented letter count as
// different.
bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// The 39 bytes are 38 characters and the terminator. UnRegisterTypeLib compares this text with the
// stored one exactly, so a change of letter case here would break its owner test.
std::string GuidText(REFGUID g) {
    char text[39];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// Accepts the form with or without braces. The guid is written only after the whole text has
// passed the checks.
bool ParseGuid(std::string_view text, GUID* guid) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return false;
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (text[i] == '-')) return false;
        if (!dash) {
            if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
            digits += text[i];
        }
    }
    // The loop has left exactly 32 hex digits, and each piece has at most 8, so stoul neither
    // throws nor overflows. Data4 starts at digit 16 and ends with the pair at 30.
    auto hex = [&](size_t at, size_t length) { return std::stoul(digits.substr(at, length), nullptr, 16); };
    guid->Data1 = static_cast<DWORD>(hex(0, 8));
    guid->Data2 = static_cast<WORD>(hex(8, 4));
    guid->Data3 = static_cast<WORD>(hex(12, 4));
    for (int i = 0; i < 8; ++i) guid->Data4[i] = static_cast<BYTE>(hex(16 + 2 * i, 2));
    return true;
}

std::string ToUtf8(std::u16string_view text) {
    // The Windows call fails for a length of zero, so empty text is answered here.
    if (text.empty()) return {};
    int length = static_cast<int>(text.size());
    // The first call only measures, the second fills. With an explicit length no terminator is
    // counted, and a failed measurement yields an empty string.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    if (text.empty()) return {};
    int length = static_cast<int>(text.size());
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::u16string out(static_cast<size_t>(std::max(size, 0)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
    return out;
}

}  // namespace vqrt
