// vqCOM::IPtr: a smart interface pointer that always queries. Built or assigned from any
// interface pointer it asks that object for T and throws vqCOM::ErrorInfo with the query's HRESULT
// (as a rule E_NOINTERFACE) when the object does not answer.
#pragma once

#include "vqcomexception.h"

#include <windows.h>

namespace vqCOM {

template <class T>
class IPtr {
public:
    IPtr() noexcept = default;
    // NULL gives an empty pointer; otherwise the object is queried for T.
    IPtr(IUnknown* object) {  // NOLINT: implicit, any interface pointer converts by query
        if (object == nullptr) return;
        VQCOM_THROW_IF_FAILED(object->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&m_pointer)));
    }
    IPtr(const IPtr& other) noexcept : m_pointer(other.m_pointer) {
        if (m_pointer != nullptr) m_pointer->AddRef();
    }
    ~IPtr() { Release(); }

    // Queries a non-NULL object for T, then releases the old pointer; a failure leaves it empty.
    // The new reference is taken first, so assigning the object it holds never frees it on the way.
    T* operator=(IUnknown* object) {
        T* queried = nullptr;
        const HRESULT hr =
            object != nullptr ? object->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&queried)) : S_OK;
        Release();
        VQCOM_THROW_IF_FAILED(hr);
        m_pointer = queried;
        return m_pointer;
    }
    // Takes the other's pointer with a reference of its own.
    T* operator=(IPtr other) noexcept {
        Release();
        m_pointer = other.m_pointer;
        if (m_pointer != nullptr) m_pointer->AddRef();
        return m_pointer;
    }

    T* operator->() const noexcept { return m_pointer; }
    operator T*() const noexcept { return m_pointer; }  // NOLINT: used where the raw interface is expected
    T* Get() const noexcept { return m_pointer; }

private:
    void Release() noexcept {
        if (m_pointer == nullptr) return;
        T* pointer = m_pointer;
        m_pointer = nullptr;
        pointer->Release();
    }

    T* m_pointer = nullptr;
};

}  // namespace vqCOM
