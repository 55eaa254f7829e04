// CComInnerObject: a COM object whose lifetime belongs to another COM object, its outer object
// (the records of a file, the reporting-record collections of a payment record). It keeps its own
// identity, since QueryInterface answers only from its own interface map, while AddRef and
// Release also go to the outer object, so a client that holds an inner object holds its owner.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include <memory>
#include <new>

template <class T>
class CComInnerObject final : public T {
public:
    // Gives an inner object up on the owner's side (see Abandon).
    struct Abandoner {
        void operator()(CComInnerObject* object) const noexcept { Abandon(object); }
    };
    // How an owner keeps an inner object: in its list, or as its one collection pointer.
    typedef std::unique_ptr<CComInnerObject, Abandoner> Ptr;

    // The outer pointer is not counted: the owner's lifetime always encloses the inner object's.
    explicit CComInnerObject(IUnknown* pOuter) { this->m_pOuterUnknown = pOuter; }
    ~CComInnerObject() { this->FinalRelease(); }
    CComInnerObject(const CComInnerObject&) = delete;
    CComInnerObject& operator=(const CComInnerObject&) = delete;

    // Makes an inner object of outer and runs its FinalConstruct; throws std::bad_alloc, or
    // returns an empty pointer and the failure in *phr when FinalConstruct fails.
    static Ptr Create(IUnknown* pOuter, HRESULT* phr = nullptr) {
        Ptr object(new CComInnerObject(pOuter));
        HRESULT hr = object->FinalConstruct();
        if (phr) *phr = hr;
        if (FAILED(hr)) object.reset();
        return object;
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
    // Counts the client's reference here and on the outer object; returns the outer object's count.
    STDMETHOD_(ULONG, AddRef)() override {
        ++m_clientReferences;
        return this->m_pOuterUnknown->AddRef();
    }
    // Drops one client reference here and on the outer object; returns the outer object's count.
    // An object that its owner gave up is freed with its last client reference.
    STDMETHOD_(ULONG, Release)() override {
        IUnknown* outer = this->m_pOuterUnknown;
        if (--m_clientReferences == 0 && m_abandoned) delete this;
        return outer->Release();
    }

    // The owner no longer keeps the object (it left the list, or the owner is being destroyed):
    // freed at once when no client holds it, else when the last client reference goes.
    static void Abandon(CComInnerObject* object) noexcept {
        if (!object) return;
        if (object->m_clientReferences == 0)
            delete object;
        else
            object->m_abandoned = true;
    }

private:
    LONG m_clientReferences = 0;
    bool m_abandoned = false;
};
