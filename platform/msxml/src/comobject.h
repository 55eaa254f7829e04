// The small COM machinery of the DOM component: the module's count of live objects and locks,
// an owning interface pointer, the reference-counting base, the IDispatch stub and the one
// catch that every interface method ends with.
#pragma once

#include <oaidl.h>

#include <atomic>
#include <exception>
#include <utility>

namespace vqdom {

// Objects and server locks alive in this module; DllCanUnloadNow answers from it.
std::atomic<long>& ModuleLockCount();

// A failure with the HRESULT that the interface method returns.
class DomFailure : public std::exception {
public:
    explicit DomFailure(HRESULT result) : result_(result) {}
    HRESULT Result() const { return result_; }
    const char* what() const noexcept override { return "DOM call failed"; }

private:
    HRESULT result_;
};

[[noreturn]] inline void Fail(HRESULT result) { throw DomFailure(result); }
inline void FailIfNull(const void* pointer) {
    if (pointer == nullptr) Fail(E_POINTER);
}

// The HRESULT for the exception being handled: its own code, E_OUTOFMEMORY, or E_FAIL.
HRESULT CurrentExceptionResult() noexcept;

#define VQDOM_CATCH \
    catch (...) { return ::vqdom::CurrentExceptionResult(); }

// Owner of one counted interface reference.
template <class T>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference that the caller owns.
    static ComRef Adopt(T* pointer) {
        ComRef ref;
        ref.pointer_ = pointer;
        return ref;
    }
    // Adds a reference of its own.
    static ComRef Share(T* pointer) {
        if (pointer != nullptr) pointer->AddRef();
        return Adopt(pointer);
    }
    ComRef(const ComRef& other) : pointer_(other.pointer_) {
        if (pointer_ != nullptr) pointer_->AddRef();
    }
    ComRef(ComRef&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComRef& operator=(ComRef other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComRef() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    T* Get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // Hands the reference to an out-parameter.
    T* Detach() { return std::exchange(pointer_, nullptr); }

private:
    T* pointer_ = nullptr;
};

// Writes a reference to an out-parameter that the caller checked for NULL.
template <class T>
HRESULT ReturnRef(ComRef<T> ref, T** out) {
    *out = ref.Detach();
    return *out != nullptr ? S_OK : S_FALSE;
}

// IDispatch that nobody calls by name: no type information.
template <class Interface>
class DispatchStub : public Interface {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
};

// Reference counting shared by the component's objects; each object starts with one reference,
// which its creator adopts. Each concrete class names itself with VQDOM_DELETES_ITSELF, so that
// the last Release deletes it through its own type.
class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

protected:
    RefCounted() { ++ModuleLockCount(); }
    virtual ~RefCounted() { --ModuleLockCount(); }
    ULONG AddRefCount() { return ++references_; }
    ULONG ReleaseCount() {
        const ULONG left = --references_;
        if (left == 0) DeleteThis();
        return left;
    }
    virtual void DeleteThis() = 0;

private:
    std::atomic<ULONG> references_{1};
};

#define VQDOM_DELETES_ITSELF \
    void DeleteThis() override { delete this; }

// Answers QueryInterface for the ids in `ids` with `self`.
template <size_t N>
HRESULT QueryFromTable(const IID* const (&ids)[N], REFIID riid, IUnknown* self, void** out) {
    if (out == nullptr) return E_POINTER;
    for (const IID* id : ids) {
        if (IsEqualIID(*id, riid)) {
            self->AddRef();
            *out = self;
            return S_OK;
        }
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

}  // namespace vqdom
