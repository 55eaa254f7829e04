// The exception family that carries failures inside the system, the throw helpers, and the
// boundary translator that turns any exception into an HRESULT and, for the system's own
// exceptions, into the thread's COM error object.
//
// Every interface method is written as one try block closed by one catch-all:
//
//     STDMETHODIMP CTALDTAUSFile::get_Name(BSTR* value) {
//         VQCOM_TRY {
//             ...                       // throws on failure
//             return S_OK;
//         }
//         VQCOM_CATCH(CLSID_TALDTAUSFile)
//     }
//
// VQCOM_TRY clears the thread's error object before the body runs; VQCOM_CATCH catches
// everything and returns what vqCOM::HandleException gives for the class id.
#pragma once

#include <windows.h>

#include <exception>
#include <source_location>

#include "vqerrorslot.h"

namespace vqCOM {

// A failure with its HRESULT and, when built with a location, the source file name and line.
class Exception : public std::exception {
public:
    // No location: no trace line at construction.
    explicit Exception(HRESULT result) noexcept;
    // With a location; a line other than 0 writes the trace line "Exception ... thrown in File ...".
    Exception(HRESULT result, LPCSTR sourcePath, int line) noexcept;
    Exception(const Exception& other) noexcept = default;
    Exception& operator=(const Exception& other) noexcept = default;
    ~Exception() override = default;

    HRESULT GetHResult() const noexcept { return m_result; }
    int GetLine() const noexcept { return m_line; }
    LPCSTR GetFileName() const noexcept { return m_fileName; }

    // A new BSTR owned by the caller: the system's message text for the HRESULT, or NULL.
    virtual BSTR GetDescription() const;
    // Installs a new error object (description, and the class's versioned ProgID as source) as the
    // thread's error object and returns the HRESULT.
    virtual HRESULT SetErrorInfo(REFCLSID clsid);

protected:
    HRESULT m_result;
    int m_line;
    char m_fileName[MAX_PATH + 1];
};

// An exception with a description text of its own.
class Error : public Exception {
public:
    // Description from the module's string resource (8-bit, at most 1023 characters); a missing
    // resource leaves no description.
    Error(HRESULT result, UINT resourceId, HINSTANCE module);
    Error(HRESULT result, UINT resourceId, HINSTANCE module, LPCSTR sourcePath, int line);
    // Description from 8-bit text in the thread's ANSI code page; NULL gives none.
    Error(HRESULT result, LPCSTR text);
    Error(HRESULT result, LPCSTR text, LPCSTR sourcePath, int line);
    // Description copied from UTF-16 text up to its NUL; NULL gives none.
    Error(HRESULT result, LPCOLESTR text);
    Error(HRESULT result, LPCOLESTR text, LPCSTR sourcePath, int line);
    Error(const Error& other);
    Error& operator=(const Error& other);
    ~Error() override;

    BSTR GetDescription() const override;

private:
    void SetDescription(LPCSTR text);
    void LoadDescription(UINT resourceId, HINSTANCE module);

    BSTR m_description = nullptr;
};

// An exception that carries the COM error object of the component whose call failed, so that
// the object passes through to the client unchanged.
class ErrorInfo : public Exception {
public:
    // Takes the calling thread's current error object (clearing it there); none leaves NULL.
    explicit ErrorInfo(HRESULT result);
    // The same, with a location whose trace line is written before the error object is taken.
    ErrorInfo(HRESULT result, LPCSTR sourcePath, int line);
    // Holds the given error object (adds a reference); NULL holds none.
    ErrorInfo(HRESULT result, IErrorInfo* errorInfo);
    ErrorInfo(const ErrorInfo& other);
    ErrorInfo& operator=(const ErrorInfo& other);
    ~ErrorInfo() override;

    // The held error object (no reference added), or NULL.
    IErrorInfo* GetErrorObject() const noexcept { return m_errorInfo; }

    BSTR GetDescription() const override;
    // With an error object: installs it unchanged and lets it go; without one: as Exception.
    HRESULT SetErrorInfo(REFCLSID clsid) override;

private:
    void TakeThreadErrorInfo();

    IErrorInfo* m_errorInfo = nullptr;
};

// The catch-all translator of every interface method; call it only inside a catch handler.
// Returns the HRESULT to hand back: the system's exceptions give theirs (and an error object),
// _com_error its own, a std::exception E_FAIL and anything else E_UNEXPECTED.
HRESULT HandleException(REFCLSID clsid) noexcept;

// The throw helpers are located where their call is written (the default argument), so that
// each trace line names the place that refused, not the helper; a helper that throws on behalf of
// its caller takes a location of its own and hands it on.

// Throws ErrorInfo when the HRESULT is a failure; success codes return without a call.
[[noreturn]] void ThrowFailed(HRESULT result, const std::source_location& where);
inline void ThrowIfFailed(HRESULT result, const std::source_location& where = std::source_location::current()) {
    if (FAILED(result)) ThrowFailed(result, where);
}
// The same at an explicit location; line 0 means none (no trace line at construction).
void ThrowIfFailed(HRESULT result, LPCSTR sourcePath, int line);

// Throws Error with the 8-bit text.
[[noreturn]] void ThrowError(HRESULT result, LPCSTR text,
                             const std::source_location& where = std::source_location::current());
// Throws Exception with the HRESULT.
[[noreturn]] void ThrowException(HRESULT result, const std::source_location& where = std::source_location::current());

// Clears the thread's error object (the first step of every interface method); an empty slot
// is only read.
inline HRESULT ClearErrorInfo() noexcept { return vqrt::tErrorInfo == nullptr ? S_OK : ::SetErrorInfo(0, nullptr); }

// A copy of the text in COM task memory for the caller; out of memory throws E_OUTOFMEMORY.
LPOLESTR CoTaskMemStrDup(LPCOLESTR text);

// Whether the object answers ISupportErrorInfo with S_OK for the interface id; false for NULL.
bool SupportsErrorInfo(IUnknown* object, REFIID iid);

// Formats "ErrorInfo: <description> (<source>)" for the error object, or for the thread's error
// object when NULL (taken and put back), into a buffer that goes nowhere.
void TraceErrorInfo(IErrorInfo* errorInfo);

// The ISupportErrorInfo base of every COM class: every interface supports error objects.
class SupportErrorInfo : public ISupportErrorInfo {
public:
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;
};

}  // namespace vqCOM

// The location of a throw: the arguments (source path, line) of the located constructors.
#define VQCOM_LOCATION __FILE__, __LINE__
// A std::source_location as those arguments.
#define VQCOM_LOCATION_OF(where) (where).file_name(), static_cast<int>((where).line())

// ThrowIfFailed at the place of the call (the same as calling it directly).
#define VQCOM_THROW_IF_FAILED(result) ::vqCOM::ThrowIfFailed(result)

// The boundary of an interface method: clear the thread's error object, run the body in a try
// block, and turn any exception into the HRESULT that HandleException gives for the class id.
#define VQCOM_TRY              \
    ::vqCOM::ClearErrorInfo(); \
    try
#define VQCOM_CATCH(clsid)                      \
    catch (...) {                               \
        return ::vqCOM::HandleException(clsid); \
    }
