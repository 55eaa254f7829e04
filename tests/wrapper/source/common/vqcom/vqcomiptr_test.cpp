// vqCOM::IPtr: queries on construction and assignment, throws when the object does not answer.
#include "vqcomiptr.h"

#include <gtest/gtest.h>

namespace {

// An object that answers IUnknown and IPersist only, counting its references.
class PersistOnly : public IPersist {
public:
    // Follows the COM rule that a successful query hands out a counted reference, while a failed
    // one sets the result to NULL.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IPersist) {
            *out = static_cast<IPersist*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++references; }
    STDMETHOD_(ULONG, Release)() override { return --references; }
    STDMETHOD(GetClassID)(CLSID*) override { return E_NOTIMPL; }

    // Starts at 1 for the test's own reference. The objects live on the stack and Release never
    // frees them, so the count can still be read after the pointers are gone.
    ULONG references = 1;
};

TEST(vqcom_IPtr, QueriesAndCounts) {
    PersistOnly object;
    {
        // The cast to IUnknown makes the pointer ask for IPersist through QueryInterface instead
        // of taking over a matching type.
        vqCOM::IPtr<IPersist> persist(static_cast<IUnknown*>(&object));
        EXPECT_EQ(object.references, 2u);  // exactly one reference added
        vqCOM::IPtr<IPersist> copy(persist);
        EXPECT_EQ(object.references, 3u);
        // Both already hold the same object, so one reference is added and one released, and the
        // count stays at 3.
        copy = persist;
        EXPECT_EQ(object.references, 3u);
        EXPECT_EQ(copy = nullptr, nullptr);
        EXPECT_EQ(object.references, 2u);  // assigning NULL released once
    }
    EXPECT_EQ(object.references, 1u);
}

TEST(vqcom_IPtr, MissingInterfaceThrowsAndLeavesItEmpty) {
    PersistOnly object;
    try {
        // The constructor throws, so no IPtr comes into being and no destructor runs. A reference
        // taken on the way would never be released; the count of 1 checked below rules that out.
        vqCOM::IPtr<IStream> stream(&object);
        ADD_FAILURE() << "no exception";
    } catch (const vqCOM::ErrorInfo& e) {
        EXPECT_EQ(e.GetHResult(), E_NOINTERFACE);
    }
    PersistOnly other;
    vqCOM::IPtr<IPersist> persist(&other);
    vqCOM::IPtr<IStream> stream;
    EXPECT_THROW(stream = persist.Get(), vqCOM::ErrorInfo);
    EXPECT_EQ(stream.Get(), nullptr);
    EXPECT_EQ(object.references, 1u);
    // One reference is the test's own and one is held by persist; the failed assignment has added
    // none.
    EXPECT_EQ(other.references, 2u);
}

// An object on the heap that frees itself with its last reference and says so.
class SelfFreeing final : public IPersist {
public:
    // The flag lives outside the object because it is read after the object has been deleted; it
    // must outlive the object.
    explicit SelfFreeing(bool& freed) : m_freed(freed) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        *out = iid == IID_IUnknown || iid == IID_IPersist ? static_cast<IPersist*>(this) : nullptr;
        if (*out == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_references; }
    STDMETHOD_(ULONG, Release)() override {
        // Kept in a local variable because the member no longer exists after delete this.
        const ULONG left = --m_references;
        if (left == 0) {
            m_freed = true;
            delete this;
        }
        return left;
    }
    STDMETHOD(GetClassID)(CLSID*) override { return E_NOTIMPL; }

private:
    bool& m_freed;
    ULONG m_references = 1;
};

TEST(vqcom_IPtr, AssigningTheHeldObjectKeepsItAlive) {
    bool freed = false;
    auto* object = new SelfFreeing(freed);
    vqCOM::IPtr<IPersist> persist(static_cast<IUnknown*>(object));
    // The count went from 1 to 2 with the pointer and is back at 1, so the next release would
    // delete the object.
    object->Release();  // the pointer holds the last reference
    // The new reference must be taken before the old one is released. In the opposite order the
    // count would reach 0 and the assignment would go on with a deleted object.
    persist = static_cast<IUnknown*>(persist.Get());
    EXPECT_FALSE(freed);
    EXPECT_EQ(persist.Get(), static_cast<IPersist*>(object));
    persist = nullptr;
    EXPECT_TRUE(freed);
}

}  // namespace
