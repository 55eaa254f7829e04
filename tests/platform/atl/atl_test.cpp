// The template library in a plain program: object creation and its failure, interface maps,
// the enumerator and the smart pointers.
#include <atlbase.h>
#include <atlcom.h>

#include <gtest/gtest.h>

// Checks that object creation, interface queries, the copying enumerator and the smart pointers
// keep their reference counts balanced, mostly on one COM object whose interface methods are
// stubs. The module object is shared state: live CComObject instances raise its lock count, and
// tests read that count to show that nothing stayed alive. They expect it to start at zero, so a
// test that keeps an object disturbs the ones after it. The result of FinalConstruct and the
// counter of final releases are shared too, and the failure test puts the former back before it
// ends.
CComModule _Module;

namespace {

// Counts over the whole process and is not reset. The creation test expects exactly 1, so it has
// to run before anything else destroys a CSample.
int g_finalReleases = 0;

// An object with two interfaces that both carry IPersist, and a switchable FinalConstruct.
class CSample : public CComObjectRootEx<CComSingleThreadModel>, public IPersistStream, public IPersistFile {
public:
    // IPersist is a base of both interfaces, so a direct cast to it would be ambiguous; the second
    // entry names the IPersistStream branch to go through.
    BEGIN_COM_MAP(CSample)
        COM_INTERFACE_ENTRY(IPersistStream)
        COM_INTERFACE_ENTRY2(IPersist, IPersistStream)
        COM_INTERFACE_ENTRY(IPersistFile)
    END_COM_MAP()

    static inline HRESULT s_construct = S_OK;
    // CreateInstance calls this on the finished object; a failure code makes it delete the object
    // and return that code to the caller.
    HRESULT FinalConstruct() { return s_construct; }
    void FinalRelease() { ++g_finalReleases; }

    // Both interfaces bring their own IPersist, and this one override fills the slot in each.
    // IsDirty likewise serves both, while the Load and Save pairs differ in their parameters and
    // stay separate.
    STDMETHOD(GetClassID)(CLSID*) override { return E_NOTIMPL; }
    STDMETHOD(IsDirty)() override { return S_FALSE; }
    STDMETHOD(Load)(IStream*) override { return E_NOTIMPL; }
    STDMETHOD(Save)(IStream*, BOOL) override { return E_NOTIMPL; }
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHOD(Load)(LPCOLESTR, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Save)(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
    STDMETHOD(SaveCompleted)(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHOD(GetCurFile)(LPOLESTR*) override { return E_NOTIMPL; }
};

TEST(AtlObject, CreationCountsInTheModuleAndAFailedFinalConstructLeavesNothing) {
    CComObject<CSample>* object = nullptr;
    ASSERT_EQ(S_OK, CComObject<CSample>::CreateInstance(&object));
    // CreateInstance hands out the object with a count of zero, so this takes the first reference
    // and the Release below destroys the object.
    object->AddRef();
    EXPECT_EQ(1, _Module.GetLockCount());
    object->Release();
    EXPECT_EQ(0, _Module.GetLockCount());
    EXPECT_EQ(1, g_finalReleases);

    CSample::s_construct = E_OUTOFMEMORY;
    // The variable still holds the address of the destroyed first object, so the null check that
    // follows shows that a failed creation overwrites it.
    EXPECT_EQ(E_OUTOFMEMORY, CComObject<CSample>::CreateInstance(&object));
    EXPECT_EQ(nullptr, object);
    // A non-null start value, so that the null found afterwards must have been written by the
    // creator.
    void* viaCreator = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_OUTOFMEMORY, CComCreator<CComObject<CSample>>::CreateInstance(nullptr, IID_IUnknown, &viaCreator));
    EXPECT_EQ(nullptr, viaCreator);
    EXPECT_EQ(0, _Module.GetLockCount());
    // The setting is static; left at the failure code it would make each later creation of a
    // CSample fail.
    CSample::s_construct = S_OK;
}

TEST(AtlObject, InterfaceMapAnswersFromItsEntries) {
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, (CComCreator<CComObject<CSample>>::CreateInstance(nullptr, IID_IUnknown,
                                                                      reinterpret_cast<void**>(&unknown))));
    CComQIPtr<IPersistStream> stream(unknown);
    CComQIPtr<IPersistFile> file(unknown);
    CComQIPtr<IPersist> persist(unknown);
    ASSERT_TRUE(stream && file && persist);
    EXPECT_EQ(static_cast<void*>(stream.p), static_cast<void*>(unknown.p)) << "the first entry answers IUnknown";
    EXPECT_EQ(static_cast<IPersist*>(stream.p), persist.p) << "IPersist through the IPersistStream part";
    // The two pointers differ because they point to different base parts; IsEqualObject compares
    // the IUnknown that each part answers with.
    EXPECT_TRUE(file.IsEqualObject(stream));

    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, unknown->QueryInterface(IID_IStream, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(E_POINTER, unknown->QueryInterface(IID_IPersist, nullptr));
    CComPtr<IClassFactory> refused;
    // Given an outer object, CComCreator2 turns to its second creator, which does nothing but
    // return its fixed code. The extra parentheses keep the comma between the template arguments
    // from splitting the macro's arguments.
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              (CComCreator2<CComCreator<CComObject<CSample>>, CComFailCreator<CLASS_E_NOAGGREGATION>>::CreateInstance(
                  unknown.p, IID_IUnknown, reinterpret_cast<void**>(&refused))));
}

// _Copy<VARIANT> duplicates each element, so a BSTR inside gets an allocation of its own.
typedef CComObject<CComEnum<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, _Copy<VARIANT>>> EnumVariant;

TEST(AtlEnum, CopiedItemsAreOwnedAndHandedOutAsCopies) {
    VARIANT source[3];
    for (int i = 0; i < 3; ++i) {
        source[i].vt = VT_BSTR;
        source[i].bstrVal = SysAllocString(i == 0 ? OLESTR("a") : i == 1 ? OLESTR("b") : OLESTR("c"));
    }
    EnumVariant* created = nullptr;
    ASSERT_EQ(S_OK, EnumVariant::CreateInstance(&created));
    CComPtr<IEnumVARIANT> enumerator;
    // The new object has no reference yet; this query takes the first one, which makes the smart
    // pointer the sole owner.
    ASSERT_EQ(S_OK, created->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)));
    ASSERT_EQ(S_OK, created->Init(source, source + 3, nullptr, AtlFlagCopy));
    // Freeing the sources before the first Next means that the texts read below can only come from
    // the enumerator's own copies.
    for (VARIANT& item : source) VariantClear(&item);
    EXPECT_EQ(1, _Module.GetLockCount()) << "a live enumerator keeps the module";

    VARIANT out[2];
    // The refused call must not move the position: the next call still starts at "a" and finds "b"
    // second.
    EXPECT_EQ(E_POINTER, enumerator->Next(2, out, nullptr)) << "more than one item needs the fetched count";
    ULONG fetched = 0;
    ASSERT_EQ(S_OK, enumerator->Next(2, out, &fetched));
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(CComBSTR(OLESTR("b")), CComBSTR(out[1].bstrVal));
    for (VARIANT& item : out) VariantClear(&item);
    // One item is left after two were fetched, so skipping two runs off the end, and the position
    // stays there for the empty Next below.
    EXPECT_EQ(S_FALSE, enumerator->Skip(2));
    EXPECT_EQ(S_FALSE, enumerator->Next(1, out, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(S_OK, enumerator->Reset());
    ASSERT_EQ(S_OK, enumerator->Next(1, out, nullptr));
    EXPECT_EQ(CComBSTR(OLESTR("a")), CComBSTR(out[0].bstrVal));
    VariantClear(&out[0]);
    enumerator.Release();
    EXPECT_EQ(0, _Module.GetLockCount());
}

TEST(AtlPointers, BstrAndInterfacePointersOwnWhatTheyHold) {
    EXPECT_TRUE(CComBSTR() == CComBSTR(OLESTR("")));
    EXPECT_FALSE(CComBSTR(OLESTR("a")) == CComBSTR(OLESTR("ab")));
    CComBSTR widened("gr\xFC\xDF");  // 8-bit text in the ANSI code page
    EXPECT_TRUE(widened == OLESTR("gr\u00FC\u00DF"));
    widened.Append(OLESTR("e"));
    EXPECT_EQ(5u, widened.Length());

    CComPtr<IUnknown> first;
    ASSERT_EQ(S_OK, (CComCreator<CComObject<CSample>>::CreateInstance(nullptr, IID_IUnknown,
                                                                      reinterpret_cast<void**>(&first))));
    CComPtr<IUnknown> second = first;
    // Two smart pointers hold the object, so one more reference makes 3. After the move the same
    // probe gives 3 again, where a copy would have given 4.
    EXPECT_EQ(3u, first->AddRef());
    first->Release();
    CComPtr<IUnknown> moved = std::move(second);
    EXPECT_FALSE(second);
    EXPECT_EQ(3u, first->AddRef());
    first->Release();
    CComQIPtr<IPersistFile> queried;
    // Assigning a pointer of another interface type queries for IPersistFile instead of casting.
    queried = first.p;
    EXPECT_TRUE(queried);
    CComQIPtr<IStream> missing(first);
    EXPECT_FALSE(missing);
}

}  // namespace
