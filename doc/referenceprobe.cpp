// referenceprobe: asks the module's objects, through IDispatch by name only, what a new object
// holds and what a setter answers to a value, for the generated reference (doc/reference.md).
// Each line of stdin names an object, a property and a request, separated by TAB:
//
//   OBJECT  PROPERTY  get              the value of a new object's property
//   OBJECT  PROPERTY  TYPE  VALUE      set VALUE (TYPE: BSTR, I4, CY in 1/10000 units, BOOL)
//
// and gives one line on stdout: OBJECT, PROPERTY and the value, "accepted", or the error's text.
// OBJECT is a class name of the type library; records are made by their file, the reporting
// records by their ProgIDs. In a BSTR value "\n" stands for CR LF. The module must be registered.
#include <atlbase.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::u16string Wide(const std::string& text) {
    if (text.empty()) return std::u16string();
    const int count =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(count > 0 ? count : 0), u'\0');
    if (count > 0)
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(),
                            count);
    return out;
}

std::string Narrow(BSTR text) {
    const int length = text ? static_cast<int>(SysStringLen(text)) : 0;
    if (length == 0) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

// A failed call in words: the error's description, else the HRESULT.
std::string Failure(HRESULT result, const EXCEPINFO& exception) {
    if (exception.bstrDescription && SysStringLen(exception.bstrDescription) > 0)
        return Narrow(exception.bstrDescription);
    CComPtr<IErrorInfo> info;
    CComBSTR description;
    if (GetErrorInfo(0, &info) == S_OK && info && SUCCEEDED(info->GetDescription(&description)) && description.Length())
        return Narrow(description);
    char text[32];
    std::snprintf(text, sizeof text, "HRESULT 0x%08X", static_cast<unsigned>(result));
    return text;
}

// Calls the member by name; the result in *result, or the failure's text.
bool Call(IDispatch* object, const std::string& name, WORD kind, std::vector<VARIANT> arguments, VARIANT* result,
          std::string* failure) {
    std::u16string wide = Wide(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
        *failure = "no member " + name;
        return false;
    }
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{arguments.data(), kind == DISPATCH_PROPERTYPUT ? &named : nullptr,
                          static_cast<UINT>(arguments.size()), kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
    EXCEPINFO exception{};
    UINT argumentError = 0;
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &parameters, result, &exception, &argumentError);
    const bool ok = SUCCEEDED(hr);
    if (!ok) *failure = Failure(hr, exception);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return ok;
}

CComPtr<IDispatch> Create(const std::string& progId) {
    CLSID clsid{};
    CComPtr<IDispatch> object;
    if (SUCCEEDED(CLSIDFromProgID(Wide(progId).c_str(), &clsid)))
        object.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER);
    return object;
}

// The member's object (a dispatch result) of a new object.
CComPtr<IDispatch> Child(IDispatch* parent, const std::string& member, WORD kind) {
    CComPtr<IDispatch> child;
    if (!parent) return child;
    VARIANT result;
    VariantInit(&result);
    std::string failure;
    if (Call(parent, member, kind, {}, &result, &failure) && result.vt == VT_DISPATCH) child = result.pdispVal;
    VariantClear(&result);
    return child;
}

// A new object of the class the type library names.
CComPtr<IDispatch> NewObject(const std::string& name) {
    if (name == "TALDTAUSRecord") return Child(Create("Veltrion.TALDTAUSFile"), "RecordAdd", DISPATCH_METHOD);
    if (name == "TALDTAZVRecord") return Child(Create("Veltrion.TALDTAZVFile"), "RecordAdd", DISPATCH_METHOD);
    if (name == "TALDTAZV_W_Records" || name == "TALDTAZV_V_Records")
        return Child(Child(Create("Veltrion.TALDTAZVFile"), "RecordAdd", DISPATCH_METHOD),
                     name == "TALDTAZV_W_Records" ? "ReportingRecordsW" : "ReportingRecordsV", DISPATCH_PROPERTYGET);
    return Create("Veltrion." + name);
}

// A value as the reference shows it.
std::string Shown(const VARIANT& value) {
    switch (value.vt) {
        case VT_BSTR: {
            std::string text = "\"";
            for (char c : Narrow(value.bstrVal))
                text += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
            return text + "\"";
        }
        case VT_BOOL:
            return value.boolVal == VARIANT_TRUE    ? "True"
                   : value.boolVal == VARIANT_FALSE ? "False"
                                                    : std::to_string(value.boolVal);
        case VT_I4: return std::to_string(value.lVal);
        case VT_CY: {
            const long long units = value.cyVal.int64;
            char text[48];
            std::snprintf(text, sizeof text, "%lld.%04lld", units / 10000, (units < 0 ? -units : units) % 10000);
            return text;
        }
        case VT_DATE:
            if (value.date == 0.0) return "0 (no date)";
            // A new object takes the day it is made: shown as such, so that the reference does not change daily.
            return "the current date";
        case VT_DISPATCH:
        case VT_UNKNOWN: return "an object";
        default: return "(vt " + std::to_string(value.vt) + ")";
    }
}

VARIANT Argument(const std::string& type, const std::string& text) {
    VARIANT value;
    VariantInit(&value);
    if (type == "BSTR") {
        std::string unescaped;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
                unescaped += "\r\n";
                ++i;
            } else {
                unescaped += text[i];
            }
        }
        const std::u16string wide = Wide(unescaped);
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
    } else if (type == "I4") {
        value.vt = VT_I4;
        value.lVal = static_cast<LONG>(std::stol(text));
    } else if (type == "CY") {
        value.vt = VT_CY;
        value.cyVal.int64 = std::stoll(text);
    } else if (type == "BOOL") {
        value.vt = VT_BOOL;
        value.boolVal = static_cast<VARIANT_BOOL>(std::stoi(text));
    }
    return value;
}

std::string Answer(const std::vector<std::string>& request) {
    CComPtr<IDispatch> object = NewObject(request[0]);
    if (!object) return "(no object)";
    std::string failure;
    if (request[2] == "get") {
        VARIANT result;
        VariantInit(&result);
        const std::string answer =
            Call(object, request[1], DISPATCH_PROPERTYGET, {}, &result, &failure) ? Shown(result) : failure;
        VariantClear(&result);
        return answer;
    }
    VARIANT argument = Argument(request[2], request.size() > 3 ? request[3] : std::string());
    const bool ok = Call(object, request[1], DISPATCH_PROPERTYPUT, {argument}, nullptr, &failure);
    VariantClear(&argument);
    return ok ? "accepted" : failure;
}

}  // namespace

int main() {
    if (FAILED(CoInitialize(nullptr))) return 1;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> request;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) request.push_back(field);
        if (request.size() < 3) continue;
        std::string answer = Answer(request);
        for (char& c : answer)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        std::cout << request[0] << '\t' << request[1] << '\t' << answer << '\n';
    }
    CoUninitialize();
    return 0;
}
