// The COM support classes: shared BSTRs with their 8-bit form, owning VARIANTs with checked
// extraction, smart pointers that query, create and refuse NULL, and errors with error objects.
#include <comdef.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "scoped_hive.h"

namespace {

// An object that answers IUnknown and IErrorInfo (texts fixed), counting its references.
class ErrorObject final : public IErrorInfo {
public:
    // Both ids get the same pointer, so comparing identities works, and the caller owns the
    // reference added here. A refused id sets the output to null.
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
            *ppv = static_cast<IErrorInfo*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++references; }
    // Does not delete at zero, because the tests keep these objects on the stack; the count is
    // only there to be read.
    STDMETHOD_(ULONG, Release)() override { return --references; }
    STDMETHOD(GetGUID)(GUID* g) override {
        *g = GUID_NULL;
        return S_OK;
    }
    // The string is allocated anew on each call and belongs to the caller.
    STDMETHOD(GetSource)(BSTR* s) override {
        *s = SysAllocString(u"Quelle");
        return S_OK;
    }
    STDMETHOD(GetDescription)(BSTR* s) override {
        *s = SysAllocString(u"Beschreibung");
        return S_OK;
    }
    // A null BSTR stands for an empty string, so there is nothing for the caller to free.
    STDMETHOD(GetHelpFile)(BSTR* s) override {
        *s = nullptr;
        return S_OK;
    }
    STDMETHOD(GetHelpContext)(DWORD* c) override {
        *c = 0;
        return S_OK;
    }
    // The initial 1 stands for the test's own hold on the object. A test that ends with 1 has
    // therefore given back each reference taken.
    ULONG references = 1;
};

TEST(ComSupportTest, BstrSharesTextAndNarrowsInTheAnsiCodePage) {
    _bstr_t text("Gr\xFC\xDF");  // "Grüß" in Windows-1252
    EXPECT_EQ(4u, text.length());
    EXPECT_EQ(std::u16string(u"Grüß"), static_cast<const OLECHAR*>(text));
    _bstr_t shared = text;
    // Equal addresses, not just equal texts, show that the copy shares one buffer.
    EXPECT_EQ(static_cast<BSTR>(text), static_cast<BSTR>(shared));
    EXPECT_STREQ("Gr\xFC\xDF", static_cast<const char*>(shared));

    // Concatenation builds a new string; writing into the buffer would have changed shared as
    // well.
    _bstr_t sum = text + _bstr_t(u" Gott");
    EXPECT_EQ(std::u16string(u"Grüß Gott"), static_cast<const OLECHAR*>(sum));
    EXPECT_EQ(std::u16string(u"Grüß"), static_cast<const OLECHAR*>(text));  // the shared text is unchanged
    EXPECT_TRUE(_bstr_t() == _bstr_t(u""));
    EXPECT_TRUE(!_bstr_t());
    EXPECT_TRUE(_bstr_t("a") < _bstr_t("b"));
}

TEST(ComSupportTest, VariantExtractionConvertsOrThrows) {
    _variant_t number(u"42");
    EXPECT_EQ(42, static_cast<LONG>(number));
    EXPECT_EQ(std::u16string(u"42"), static_cast<const OLECHAR*>(static_cast<_bstr_t>(number)));
    _variant_t flag(true);
    // A C++ bool must become VT_BOOL, whose true value is VARIANT_TRUE, which is -1 and not 1.
    EXPECT_EQ(VT_BOOL, flag.vt);
    EXPECT_EQ(VARIANT_TRUE, flag.boolVal);
    _variant_t copy = number;
    EXPECT_TRUE(copy == number);
    try {
        // The text cannot be read as a number, so the extraction has to throw; FAIL is reached
        // only if it returned a value.
        static_cast<void>(static_cast<LONG>(_variant_t(u"no number")));
        FAIL() << "no exception";
    } catch (const _com_error& error) {
        EXPECT_TRUE(FAILED(error.Error()));
    }
}

TEST(ComSupportTest, SmartPointerRefusesNullAndQueries) {
    IUnknownPtr empty;
    try {
        // The arrow operator checks the pointer and throws before any call is made through null.
        empty->AddRef();
        FAIL() << "no exception";
    } catch (const _com_error& error) {
        EXPECT_EQ(E_POINTER, error.Error());
    }

    ErrorObject object;
    // The cast to IUnknown hides the real type, so the smart pointer has to call QueryInterface.
    // That adds one reference to the initial 1, hence the 2 below.
    IErrorInfoPtr info = static_cast<IUnknown*>(&object);  // another interface: queried
    EXPECT_EQ(static_cast<IErrorInfo*>(&object), info.GetInterfacePtr());
    EXPECT_EQ(2u, object.references);
    // The refused query ends in a null pointer instead of an exception and leaves the count alone.
    IDispatchPtr dispatch = static_cast<IUnknown*>(&object);  // not answered: stays NULL
    EXPECT_TRUE(!dispatch);
    info = nullptr;
    EXPECT_EQ(1u, object.references);
}

TEST(ComSupportTest, SmartPointerMoveAssignmentHandsTheReferenceOver) {
    ErrorObject first;
    ErrorObject second;
    IErrorInfoPtr target(&first);
    IErrorInfoPtr source(&second);
    // Both objects stand at 2 here. The target gives up first, which falls to 1, and takes over
    // the reference on second, which stays at 2 because nothing is added or released.
    target = std::move(source);
    EXPECT_EQ(1u, first.references);
    EXPECT_EQ(2u, second.references);
    EXPECT_TRUE(!source);
    // Moving a pointer onto itself keeps its reference.
    IErrorInfoPtr& alias = target;
    // An assignment that released the old pointer without regard to the source would drop the
    // count to 1 or leave the target null.
    target = std::move(alias);
    EXPECT_EQ(static_cast<IErrorInfo*>(&second), target.GetInterfacePtr());
    EXPECT_EQ(2u, second.references);
}

TEST(ComSupportTest, CreateInstanceFailureLeavesNull) {
    vqtest::ScopedHive hive;
    // SUCCEEDED also accepts S_FALSE, which CoInitialize returns when the thread is already
    // initialised; that case needs the CoUninitialize below just the same.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IUnknownPtr object;
    EXPECT_TRUE(FAILED(object.CreateInstance("Veltrion.NoSuchClass")));
    EXPECT_TRUE(!object);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, object.CreateInstance(GUID{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}}));
    EXPECT_TRUE(!object);
    // The smart pointer is still null here, so its destructor has nothing to release after COM has
    // been shut down.
    CoUninitialize();
}

TEST(ComSupportTest, ErrorCarriesTheErrorObjectAndTheSystemMessage) {
    ErrorObject object;
    {
        // With addRef set, the error takes a reference of its own, so its destructor does not use
        // up the one that belongs to the test.
        _com_error error(E_INVALIDARG, &object, /*addRef=*/true);
        _com_error copy = error;
        EXPECT_EQ(E_INVALIDARG, copy.Error());
        EXPECT_EQ(std::u16string(u"Beschreibung"), static_cast<const OLECHAR*>(copy.Description()));
        EXPECT_EQ(std::u16string(u"Quelle"), static_cast<const OLECHAR*>(copy.Source()));
        EXPECT_NE(std::string(), copy.ErrorMessage());
        // ErrorInfo returns the pointer with a reference added, so the caller has to release it;
        // otherwise the count after the block would be 2.
        IErrorInfo* held = copy.ErrorInfo();
        EXPECT_EQ(static_cast<IErrorInfo*>(&object), held);
        held->Release();
    }
    EXPECT_EQ(1u, object.references);  // every reference taken was given back
    // Without an error object there is no description, yet ErrorMessage must still return a text
    // for a code like this one.
    _com_error bare(static_cast<HRESULT>(0x8004DEAD));
    EXPECT_TRUE(!bare.Description());
    EXPECT_NE(nullptr, bare.ErrorMessage());
}

}  // namespace
