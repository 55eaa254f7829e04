// dispatchscript: the component as a script host sees it. After creating the object by its ProgID
// it reaches every property and method by name alone, through IDispatch (GetIDsOfNames, then
// Invoke), as VBScript's CreateObject or Python's win32com.client.Dispatch do. In VBScript:
//
//   Set file = CreateObject("Veltrion.TALDTAUSFile")
//   file.Type = "GK" : file.MyBankCode = "37040044" : file.MyName = "Müller GmbH"
//   file.MyAccountNumber = "1234567"
//   Set payment = file.RecordAdd()
//   payment.HisBankCode = "37050198" : payment.HisAccountNumber = "9876543"
//   payment.HisName = "Jürgen Groß" : payment.TextKey = 51 : payment.Amount = 1250.75
//   payment.Purpose = "Rechnung 4711"
//   payment.HisBankCode = "123"            ' refused: the message says why
//   file.SaveAs "gutschrift_neu.dta"
//
//   dispatchscript [FILE]     without FILE nothing is saved; exit code 0, or 1 on a failure
#include <atlbase.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// A call that failed, in words: the error's German description when the component gave one.
struct Failed {
    std::string text;
};

std::string Utf8(BSTR text) {
    const int length = text ? static_cast<int>(SysStringLen(text)) : 0;
    if (length == 0) return std::string();
    std::string out(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr)),
                    '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    return out;
}

// An owned VARIANT.
struct Value {
    VARIANT v;
    Value() { VariantInit(&v); }
    ~Value() { VariantClear(&v); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
};

// object.name = value, or object.name(arguments) for a method or a property get: the member is
// looked up by name at every call, as a script does.
void Invoke(IDispatch* object, const char16_t* name, WORD kind, VARIANT* arguments, UINT count, VARIANT* result) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) throw Failed{"unknown name"};
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{arguments, kind == DISPATCH_PROPERTYPUT ? &named : nullptr, count,
                          kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
    EXCEPINFO exception{};
    const HRESULT hr =
        object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &parameters, result, &exception, nullptr);
    std::string description = Utf8(exception.bstrDescription);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrHelpFile);
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        throw Failed{description.empty() ? std::string(code) : description};
    }
}

void Put(IDispatch* object, const char16_t* name, const char16_t* text) {
    Value value;
    value.v.vt = VT_BSTR;
    value.v.bstrVal = SysAllocString(text);
    Invoke(object, name, DISPATCH_PROPERTYPUT, &value.v, 1, nullptr);
}

void Put(IDispatch* object, const char16_t* name, VARIANT value) {
    Invoke(object, name, DISPATCH_PROPERTYPUT, &value, 1, nullptr);
}

// The result of a method or property get as text, as a script would print it.
std::string Text(IDispatch* object, const char16_t* name) {
    Value result, text;
    Invoke(object, name, DISPATCH_PROPERTYGET, nullptr, 0, &result.v);
    if (FAILED(VariantChangeType(&text.v, &result.v, 0, VT_BSTR))) return "?";
    return Utf8(text.v.bstrVal);
}

void Run(const char* target) {
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(u"Veltrion.TALDTAUSFile", &clsid)))
        throw Failed{"Veltrion.TALDTAUSFile ist nicht registriert (vqregsvr VQTALDT2.so)"};
    CComPtr<IDispatch> file;
    if (FAILED(file.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER))) throw Failed{"CreateObject failed"};

    Put(file, u"Type", u"GK");
    Put(file, u"MyBankCode", u"37040044");
    Put(file, u"MyName", u"Müller GmbH");
    Put(file, u"MyAccountNumber", u"1234567");

    Value payment;
    Invoke(file, u"RecordAdd", DISPATCH_METHOD, nullptr, 0, &payment.v);
    IDispatch* record = payment.v.pdispVal;
    Put(record, u"HisBankCode", u"37050198");
    Put(record, u"HisAccountNumber", u"9876543");
    Put(record, u"HisName", u"Jürgen Groß");
    VARIANT number;
    number.vt = VT_I4;
    number.lVal = 51;
    Put(record, u"TextKey", number);
    VARIANT amount;
    amount.vt = VT_CY;
    amount.cyVal.int64 = 12507500;  // 1250,75 in units of 1/10000
    Put(record, u"Amount", amount);
    Put(record, u"Purpose", u"Rechnung 4711");

    // A refused value leaves the old one; the message names the field and the value.
    try {
        Put(record, u"HisBankCode", u"123");
    } catch (const Failed& refused) {
        std::printf("abgelehnt: %s\n", refused.text.c_str());
    }

    std::printf("Name      %s\n", Text(file, u"MyName").c_str());
    std::printf("Zahlungen %s\n", Text(file, u"RecordCount").c_str());
    std::printf("Empfaenger %s, BLZ %s\n", Text(record, u"HisName").c_str(), Text(record, u"HisBankCode").c_str());
    std::printf("Summe     %s\n", Text(file, u"TotalAmount").c_str());
    Invoke(file, u"Validate", DISPATCH_METHOD, nullptr, 0, nullptr);
    if (target) {
        Value name;
        name.v.vt = VT_BSTR;
        const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, target, -1, nullptr, 0);
        if (length <= 0) throw Failed{"FILE ist kein gültiges UTF-8"};
        std::u16string wide(static_cast<size_t>(length), u'\0');
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, target, -1, wide.data(), length);
        name.v.bstrVal = SysAllocString(wide.c_str());
        Invoke(file, u"SaveAs", DISPATCH_METHOD, &name.v, 1, nullptr);
        std::printf("Gespeichert %s\n", target);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: dispatchscript [FILE]\n");
        return 2;
    }
    if (FAILED(CoInitialize(nullptr))) return 1;
    int exitCode = 0;
    try {
        Run(argc == 2 ? argv[1] : nullptr);
    } catch (const Failed& failed) {
        std::fprintf(stderr, "Fehler: %s\n", failed.text.c_str());
        exitCode = 1;
    }
    CoUninitialize();
    return exitCode;
}
