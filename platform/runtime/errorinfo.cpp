// Error objects: the object that CreateErrorInfo makes (answering ICreateErrorInfo and
// IErrorInfo) and the per-thread slot of SetErrorInfo and GetErrorInfo.
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "vqerrorslot.h"

namespace {

class ErrorObject final : public ICreateErrorInfo, public IErrorInfo {
public:
    // IUnknown (reached through either base)
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IErrorInfo)
            *ppv = static_cast<IErrorInfo*>(this);
        else if (riid == IID_ICreateErrorInfo)
            *ppv = static_cast<ICreateErrorInfo*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // ICreateErrorInfo
    STDMETHODIMP SetGUID(REFGUID rguid) override {
        guid_ = rguid;
        return S_OK;
    }
    STDMETHODIMP SetSource(LPOLESTR szSource) override { return Store(source_, szSource); }
    STDMETHODIMP SetDescription(LPOLESTR szDescription) override { return Store(description_, szDescription); }
    STDMETHODIMP SetHelpFile(LPOLESTR szHelpFile) override { return Store(helpFile_, szHelpFile); }
    STDMETHODIMP SetHelpContext(DWORD dwHelpContext) override {
        helpContext_ = dwHelpContext;
        return S_OK;
    }

    // IErrorInfo
    STDMETHODIMP GetGUID(GUID* pGUID) override {
        if (!pGUID) return E_INVALIDARG;
        *pGUID = guid_;
        return S_OK;
    }
    STDMETHODIMP GetSource(BSTR* pBstrSource) override { return Hand(source_, pBstrSource); }
    STDMETHODIMP GetDescription(BSTR* pBstrDescription) override { return Hand(description_, pBstrDescription); }
    STDMETHODIMP GetHelpFile(BSTR* pBstrHelpFile) override { return Hand(helpFile_, pBstrHelpFile); }
    STDMETHODIMP GetHelpContext(DWORD* pdwHelpContext) override {
        if (!pdwHelpContext) return E_INVALIDARG;
        *pdwHelpContext = helpContext_;
        return S_OK;
    }

private:
    using Text = std::optional<std::u16string>;

    static HRESULT Store(Text& field, LPOLESTR text) {
        if (text)
            field = std::u16string(text);
        else
            field.reset();
        return S_OK;
    }
    // A field never set is handed out as a NULL BSTR.
    static HRESULT Hand(const Text& field, BSTR* out) {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (!field) return S_OK;
        *out = SysAllocStringLen(field->data(), UINT(field->size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    std::atomic<ULONG> references_{1};
    GUID guid_ = GUID_NULL;
    Text source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

}  // namespace

// The thread's error object. The slot itself is a plain pointer, which every method's start reads
// and clears cheaply (no construction check on each access; the modules read it inline, see
// vqerrorslot.h); the object that releases what it holds when the thread ends comes into being
// with the first error object the thread stores. The initial-exec model reads the slot at a
// fixed offset from the thread pointer instead of asking the dynamic linker on each access; the
// runtime is linked by every process that uses COM, and a pointer fits in the reserve the loader
// keeps for libraries opened later.
[[gnu::tls_model("initial-exec")]] constinit thread_local IErrorInfo* vqrt::tErrorInfo = nullptr;

namespace {

using vqrt::tErrorInfo;

struct ErrorSlotRelease {
    ~ErrorSlotRelease() {
        if (IErrorInfo* info = tErrorInfo) {
            tErrorInfo = nullptr;
            info->Release();
        }
    }
};

void ReleaseAtThreadEnd() {
    thread_local ErrorSlotRelease release;
    (void)release;
}

}  // namespace

STDAPI CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = new (std::nothrow) ErrorObject;
    return *pperrinfo ? S_OK : E_OUTOFMEMORY;
}

STDAPI SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
    if (dwReserved != 0) return E_INVALIDARG;
    IErrorInfo* old = tErrorInfo;
    if (!perrinfo && !old) return S_OK;
    if (perrinfo) {
        ReleaseAtThreadEnd();
        perrinfo->AddRef();
    }
    tErrorInfo = perrinfo;
    if (old) old->Release();
    return S_OK;
}

STDAPI GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
    if (dwReserved != 0 || !pperrinfo) return E_INVALIDARG;
    *pperrinfo = tErrorInfo;  // the slot's reference passes to the caller
    tErrorInfo = nullptr;
    return *pperrinfo ? S_OK : S_FALSE;
}
