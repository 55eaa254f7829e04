// The exception family, the throw helpers and the boundary translator.
#include "vqcomexception.h"

#include "vqcomtrace.h"

#include <comdef.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vqCOM {
namespace {

// 8-bit text in the thread's ANSI code page as a new BSTR; NULL when empty or not convertible.
BSTR WidenAnsi(LPCSTR text, int count) {
    if (text == nullptr || count <= 0) return nullptr;
    // The first call only measures. With an explicit count the result includes no terminator,
    // which is right for SysAllocStringLen because it adds its own.
    const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, text, count, nullptr, 0);
    if (units <= 0) return nullptr;
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(units));
    if (result == nullptr) return nullptr;
    MultiByteToWideChar(CP_THREAD_ACP, 0, text, count, result, units);
    return result;
}

// The system's message text for an HRESULT, widened; NULL when the system has none.
BSTR SystemMessage(HRESULT result) {
    LPSTR buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address through the buffer
    // argument, hence the cast of a pointer to a pointer. That memory must go back through
    // LocalFree, also when widening gives NULL.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                                        static_cast<DWORD>(result), 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    BSTR text = length > 0 ? WidenAnsi(buffer, static_cast<int>(length)) : nullptr;
    if (buffer != nullptr) LocalFree(buffer);
    return text;
}

// Copies the part of the path after its last backslash (the Windows separator; on Linux the
// last '/' counts too) into the 261-byte field, cut to 260 characters.
void KeepFileName(LPCSTR sourcePath, char (&fileName)[MAX_PATH + 1]) {
    fileName[0] = '\0';
    if (sourcePath == nullptr) return;
    LPCSTR name = sourcePath;
    // Each separator moves the start behind it, so "src/a\b.cpp" ends as "b.cpp" and a path ending
    // in a separator gives an empty name.
    for (LPCSTR p = sourcePath; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    const size_t length = std::min<size_t>(std::strlen(name), MAX_PATH);
    std::memcpy(fileName, name, length);
    fileName[length] = '\0';
}

}  // namespace

// ---- Exception --------------------------------------------------------------------------------

Exception::Exception(HRESULT result) noexcept : m_result(result), m_line(0) { m_fileName[0] = '\0'; }

Exception::Exception(HRESULT result, LPCSTR sourcePath, int line) noexcept : m_result(result), m_line(line) {
    // The file name has to be filled before the trace below prints it. Since this runs in the base
    // constructor, the line is written before a derived class has its description or error object.
    KeepFileName(sourcePath, m_fileName);
    if (m_line != 0) {
        WriteErrorTrace("Exception %08x thrown in File %s Line %d\r\n", static_cast<unsigned>(m_result), m_fileName,
                        m_line);
    }
}

BSTR Exception::GetDescription() const { return SystemMessage(m_result); }

HRESULT Exception::SetErrorInfo(REFCLSID clsid) {
    ICreateErrorInfo* create = nullptr;
    // Without an error object the caller still gets the HRESULT; the failure is traced without a
    // description and the thread's slot is left as it was.
    if (FAILED(CreateErrorInfo(&create)) || create == nullptr) {
        if (m_line != 0) {
            WriteErrorTrace("Exception caught for: %08x in File %s Line %d\r\n", static_cast<unsigned>(m_result),
                            m_fileName, m_line);
        }
        return m_result;
    }

    // The trace line shows the description's first 254 characters.
    char traced[255] = {};
    // The call is virtual, so an Error contributes its own text here and a plain Exception the
    // system's message.
    if (BSTR description = GetDescription()) {
        const int units = static_cast<int>(std::min<UINT>(SysStringLen(description), 254));
        const int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, description, units, traced, 254, nullptr, nullptr);
        // The conversion does not terminate its output and returns 0 on failure, for instance when
        // 254 units need more than 254 bytes; the trace then shows an empty description, while the
        // error object still gets the full one.
        traced[bytes > 0 ? bytes : 0] = '\0';
        create->SetDescription(description);
        SysFreeString(description);
    }

    LPOLESTR progId = nullptr;
    // A class without a registered ProgID merely leaves the source unset. The returned string is
    // COM task memory and is freed here.
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId != nullptr) {
        create->SetSource(progId);
        CoTaskMemFree(progId);
    }

    IErrorInfo* errorInfo = nullptr;
    // The object is filled through ICreateErrorInfo but installed through IErrorInfo. The thread's
    // slot takes a reference of its own, so both local ones are released.
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&errorInfo)))) {
        ::SetErrorInfo(0, errorInfo);
        errorInfo->Release();
    }
    create->Release();

    if (m_line != 0) {
        WriteErrorTrace("Exception caught for: %08x in File %s Line %d. Description: %s\r\n",
                        static_cast<unsigned>(m_result), m_fileName, m_line, traced);
    }
    return m_result;
}

// ---- Error ------------------------------------------------------------------------------------

Error::Error(HRESULT result, UINT resourceId, HINSTANCE module) : Exception(result) {
    LoadDescription(resourceId, module);
}

Error::Error(HRESULT result, UINT resourceId, HINSTANCE module, LPCSTR sourcePath, int line)
    : Exception(result, sourcePath, line) {
    LoadDescription(resourceId, module);
}

Error::Error(HRESULT result, LPCSTR text) : Exception(result) { SetDescription(text); }

Error::Error(HRESULT result, LPCSTR text, LPCSTR sourcePath, int line) : Exception(result, sourcePath, line) {
    SetDescription(text);
}

Error::Error(HRESULT result, LPCOLESTR text) : Exception(result) {
    if (text != nullptr) m_description = SysAllocString(text);
}

Error::Error(HRESULT result, LPCOLESTR text, LPCSTR sourcePath, int line) : Exception(result, sourcePath, line) {
    if (text != nullptr) m_description = SysAllocString(text);
}

// Each Error owns its BSTR, so a copy must duplicate it or two destructors would free the same
// string. If the allocation fails, the copy has no description and falls back to the system's
// message.
Error::Error(const Error& other) : Exception(other) {
    if (other.m_description != nullptr) {
        m_description = SysAllocStringLen(other.m_description, SysStringLen(other.m_description));
    }
}

Error& Error::operator=(const Error& other) {
    if (this == &other) return *this;
    Exception::operator=(other);
    // The new string is made before the old one is freed.
    BSTR copy = other.m_description != nullptr
                    ? SysAllocStringLen(other.m_description, SysStringLen(other.m_description))
                    : nullptr;
    SysFreeString(m_description);
    m_description = copy;
    return *this;
}

Error::~Error() { SysFreeString(m_description); }

BSTR Error::GetDescription() const {
    // A NULL description means none was given, and the system's text for the HRESULT stands in. An
    // empty BSTR is not NULL and is returned as empty.
    if (m_description == nullptr) return Exception::GetDescription();
    return SysAllocString(m_description);
}

// An empty text gives an empty (not a missing) description.
void Error::SetDescription(LPCSTR text) {
    if (text == nullptr) return;
    // WidenAnsi returns NULL for a count of 0, which GetDescription would take as missing, so the
    // empty text needs this branch.
    if (*text == '\0') {
        m_description = SysAllocStringLen(nullptr, 0);
        return;
    }
    // Nothing is freed before the assignment here or in LoadDescription, because both run only
    // from constructors, while the member is still NULL. A call on a finished object would leak
    // the old string.
    m_description = WidenAnsi(text, static_cast<int>(std::strlen(text)));
}

void Error::LoadDescription(UINT resourceId, HINSTANCE module) {
    char buffer[1024];
    // LoadStringA returns the number of characters without the terminator, and 0 when the resource
    // is missing, so the member then stays NULL.
    const int length = LoadStringA(module, resourceId, buffer, sizeof buffer);
    if (length > 0) m_description = WidenAnsi(buffer, length);
}

// ---- ErrorInfo --------------------------------------------------------------------------------

ErrorInfo::ErrorInfo(HRESULT result) : Exception(result) { TakeThreadErrorInfo(); }

ErrorInfo::ErrorInfo(HRESULT result, LPCSTR sourcePath, int line) : Exception(result, sourcePath, line) {
    TakeThreadErrorInfo();
}

ErrorInfo::ErrorInfo(HRESULT result, IErrorInfo* errorInfo) : Exception(result), m_errorInfo(errorInfo) {
    if (m_errorInfo != nullptr) m_errorInfo->AddRef();
}

ErrorInfo::ErrorInfo(const ErrorInfo& other) : Exception(other), m_errorInfo(other.m_errorInfo) {
    if (m_errorInfo != nullptr) m_errorInfo->AddRef();
}

ErrorInfo& ErrorInfo::operator=(const ErrorInfo& other) {
    if (this == &other) return *this;
    Exception::operator=(other);
    // Adding the new reference before releasing the old one keeps the object alive when both
    // exceptions hold the same one.
    if (other.m_errorInfo != nullptr) other.m_errorInfo->AddRef();
    if (m_errorInfo != nullptr) m_errorInfo->Release();
    m_errorInfo = other.m_errorInfo;
    return *this;
}

ErrorInfo::~ErrorInfo() {
    if (m_errorInfo != nullptr) m_errorInfo->Release();
}

void ErrorInfo::TakeThreadErrorInfo() {
    // An empty slot is reported as S_FALSE, which is a success code, so the test is against S_OK.
    // On S_OK the reference passes to this exception and the thread's slot is cleared.
    if (GetErrorInfo(0, &m_errorInfo) != S_OK) m_errorInfo = nullptr;
}

BSTR ErrorInfo::GetDescription() const {
    if (m_errorInfo == nullptr) return Exception::GetDescription();
    // Starts as NULL so that a failing call below still returns a value the caller can pass to
    // SysFreeString.
    BSTR description = nullptr;
    m_errorInfo->GetDescription(&description);
    return description;
}

HRESULT ErrorInfo::SetErrorInfo(REFCLSID clsid) {
    if (m_errorInfo == nullptr) return Exception::SetErrorInfo(clsid);
    ::SetErrorInfo(0, m_errorInfo);
    // The slot now holds its own reference. After this the exception has no error object, so a
    // second call would build a new one from the HRESULT.
    m_errorInfo->Release();
    m_errorInfo = nullptr;
    return m_result;
}

// ---- free functions ---------------------------------------------------------------------------

HRESULT HandleException(REFCLSID clsid) noexcept {
    try {
        // The inner block sorts the exception by type; the outer one catches what its handlers
        // throw, since leaving a noexcept function by exception would end the process.
        try {
            // Rethrows the exception being handled by the caller's catch block, so that one
            // function can tell the types apart. Exception derives from std::exception and must
            // therefore be caught before it.
            throw;
        } catch (Exception& exception) {
            // The description is read before SetErrorInfo, because an ErrorInfo gives up its error
            // object there.
            BSTR description = exception.GetDescription();
            WriteErrorTrace("vqCOM Exception caught for: 0x%08x. Description: %ws.\r\n",
                            static_cast<unsigned>(exception.GetHResult()), description);
            SysFreeString(description);
            // Virtual again: an ErrorInfo puts the failed component's object back on the thread,
            // the other types build a new one.
            return exception.SetErrorInfo(clsid);
        } catch (const _com_error& error) {
            // The support classes give their message as 8-bit text; the trace line prints it wide.
            LPCSTR message = error.ErrorMessage();
            BSTR text = message != nullptr ? WidenAnsi(message, static_cast<int>(std::strlen(message))) : nullptr;
            WriteErrorTrace("COM Exception caught for: 0x%08x. Description: %ws.\r\n",
                            static_cast<unsigned>(error.Error()), text);
            SysFreeString(text);
            // Only the HRESULT goes back from here on; this branch and the two below install no
            // error object.
            return error.Error();
        } catch (const std::exception& exception) {
            WriteErrorTrace("Unexpected std::exception %s\r\n", exception.what());
            return E_FAIL;
        } catch (...) {
            WriteErrorTrace("Unexpected Error\r\n");
            return E_UNEXPECTED;
        }
    } catch (...) {
        // Translating failed itself (out of memory while building the error object); the method
        // still fails.
        return E_UNEXPECTED;
    }
}

void ThrowFailed(HRESULT result, const std::source_location& where) {
    // The location is the one handed in, so the trace names the failing call. Constructing the
    // ErrorInfo also takes the thread's error object, so no other COM call should come between the
    // failure and this throw.
    throw ErrorInfo(result, VQCOM_LOCATION_OF(where));
}

void ThrowIfFailed(HRESULT result, LPCSTR sourcePath, int line) {
    if (FAILED(result)) throw ErrorInfo(result, sourcePath, line);
}

void ThrowError(HRESULT result, LPCSTR text, const std::source_location& where) {
    throw Error(result, text, VQCOM_LOCATION_OF(where));
}

void ThrowException(HRESULT result, const std::source_location& where) {
    throw Exception(result, VQCOM_LOCATION_OF(where));
}

LPOLESTR CoTaskMemStrDup(LPCOLESTR text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    // The terminator is counted in: "abc" takes (3 + 1) * 2 = 8 bytes. The text must not be NULL,
    // since the loop above reads it at once.
    const size_t bytes = (length + 1) * sizeof(OLECHAR);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) ThrowException(E_OUTOFMEMORY);
    std::memcpy(copy, text, bytes);
    return copy;
}

bool SupportsErrorInfo(IUnknown* object, REFIID iid) {
    if (object == nullptr) return false;
    ISupportErrorInfo* support = nullptr;
    if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))) ||
        support == nullptr) {
        return false;
    }
    // S_FALSE is the regular answer for an interface without error objects, so a mere success test
    // would count it as supported.
    const bool supported = support->InterfaceSupportsErrorInfo(iid) == S_OK;
    support->Release();
    return supported;
}

void TraceErrorInfo(IErrorInfo* errorInfo) {
    bool fromThread = false;
    if (errorInfo == nullptr) {
        // Fetching the object removes it from the thread, so it has to be put back at the end for
        // a later reader to find it.
        if (GetErrorInfo(0, &errorInfo) != S_OK || errorInfo == nullptr) return;
        fromThread = true;
    }
    BSTR description = nullptr;
    BSTR source = nullptr;
    errorInfo->GetDescription(&description);
    errorInfo->GetSource(&source);
    char buffer[1024];
    _snprintf(buffer, sizeof buffer, "ErrorInfo: %ws (%ws)\n", description, source);
    // _snprintf writes no terminator when the text fills or exceeds the buffer, so the last byte
    // is set by hand.
    buffer[sizeof buffer - 1] = '\0';
    SysFreeString(description);
    SysFreeString(source);
    // Only the reference fetched here is released; an object passed in stays the caller's.
    if (fromThread) {
        ::SetErrorInfo(0, errorInfo);
        errorInfo->Release();
    }
}

STDMETHODIMP SupportErrorInfo::InterfaceSupportsErrorInfo(REFIID) { return S_OK; }

}  // namespace vqCOM
