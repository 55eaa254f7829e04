// The server module: registration and its removal, activation through the registry, class
// objects, aggregation and the unload answer.
#include "client_support.h"
#include "frame_test_support.h"

namespace frametest {
namespace {

const std::string kFileClassKey = "CLSID\\" + GuidText(CLSID_FrameTestFile);
const std::string kRecordClassKey = "CLSID\\" + GuidText(CLSID_FrameTestRecord);
const std::string kTypeLibKey = "TypeLib\\" + GuidText(LIBID_FrameTest);

struct RegistryCase {
    const char* name;
    std::string key;
    LPCSTR valueName;
    std::string expected;
};

std::vector<RegistryCase> RegisteredValues() {
    return {
        {"progid description", "Vq.FrameTestFile.1", nullptr, "Frame Test FrameTestFile Class"},
        {"progid class id", "Vq.FrameTestFile.1\\CLSID", nullptr, GuidText(CLSID_FrameTestFile)},
        {"version-independent description", "Vq.FrameTestFile", nullptr, "Frame Test FrameTestFile Class"},
        {"version-independent class id", "Vq.FrameTestFile\\CLSID", nullptr, GuidText(CLSID_FrameTestFile)},
        {"current version", "Vq.FrameTestFile\\CurVer", nullptr, "Vq.FrameTestFile.1"},
        {"class description", kFileClassKey, nullptr, "Frame Test FrameTestFile Class"},
        {"class progid", kFileClassKey + "\\ProgID", nullptr, "Vq.FrameTestFile.1"},
        {"class version-independent progid", kFileClassKey + "\\VersionIndependentProgID", nullptr, "Vq.FrameTestFile"},
        {"server path", kFileClassKey + "\\InprocServer32", nullptr, TestModulePath()},
        {"threading model", kFileClassKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {"non-creatable class progid", kRecordClassKey + "\\ProgID", nullptr, "Vq.FrameTestRecord.1"},
        {"non-creatable description", "Vq.FrameTestRecord", nullptr, "Frame Test FrameTestRecord Class"},
        {"non-creatable current version", "Vq.FrameTestRecord\\CurVer", nullptr, "Vq.FrameTestRecord.1"},
        {"type library", kTypeLibKey + "\\1.0", nullptr, "Frame Test Library"},
    };
}

using FrameModule = FrameTest;

TEST_F(FrameModule, RegistrationWritesEveryClassAndTheTypeLibrary) {
    for (const RegistryCase& c : RegisteredValues()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, ReadClassesValue(c.key, c.valueName).value_or("<missing>"));
    }
}

TEST_F(FrameModule, UnregistrationRemovesWhatRegistrationWrote) {
    ASSERT_EQ(S_OK, vqtest::UnregisterModule(TestModulePath()));
    for (const char* key : {"Vq.FrameTestFile.1", "Vq.FrameTestFile", "Vq.FrameTestRecord.1", "Vq.FrameTestRecord"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(ClassesKeyExists(key));
    }
    EXPECT_FALSE(ClassesKeyExists(kFileClassKey));
    EXPECT_FALSE(ClassesKeyExists(kRecordClassKey));
    EXPECT_FALSE(ClassesKeyExists(kTypeLibKey + "\\1.0"));
}

TEST_F(FrameModule, ActivationServesOnlyCreatableClasses) {
    CComPtr<IFrameTestFile> file;
    EXPECT_EQ(S_OK, file.CoCreateInstance(CLSID_FrameTestFile, nullptr, CLSCTX_INPROC_SERVER));
    ASSERT_TRUE(file);

    CLSID byProgId{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(OLESTR("Vq.FrameTestFile"), &byProgId));
    EXPECT_EQ(CLSID_FrameTestFile, byProgId);

    CComPtr<IUnknown> record;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              CoCreateInstance(CLSID_FrameTestRecord, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&record)));
    EXPECT_FALSE(record);
}

TEST_F(FrameModule, ClassObjectIsMadeOnceAndKept) {
    CComPtr<IClassFactory> first, second;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_FrameTestFile, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&first)));
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_FrameTestFile, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&second)));
    EXPECT_EQ(first.p, second.p);
}

using clienttest::Outer;

TEST_F(FrameModule, AggregatedObjectDelegatesToItsOuterObject) {
    Outer outer;
    CComPtr<IUnknown> inner;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FrameTestFile, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&inner)));
    outer.inner = inner;

    CComPtr<IFrameTestFile> file;
    ASSERT_EQ(S_OK, inner->QueryInterface(IID_IFrameTestFile, reinterpret_cast<void**>(&file)));
    EXPECT_EQ(2u, outer.count) << "the inner object's interfaces count on the outer object";

    CComPtr<IUnknown> identity;
    ASSERT_EQ(S_OK, file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.p);
    identity.Release();
    file.Release();
    EXPECT_EQ(1u, outer.count);

    // An outer object may ask only for IUnknown.
    CComPtr<IFrameTestFile> refused;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_FrameTestFile, &outer, CLSCTX_INPROC_SERVER,
                                                      IID_IFrameTestFile, reinterpret_cast<void**>(&refused)));
    EXPECT_FALSE(refused);
    outer.inner = nullptr;
}

TEST_F(FrameModule, UnloadIsRefusedWhileAnythingOfTheModuleLives) {
    enum Holder { File, RecordOnly, Enumerator, ServerLock };
    struct Case {
        const char* name;
        Holder holder;
    };
    constexpr Case kCases[] = {
        {"file object", File},
        {"only a record of a released file", RecordOnly},
        {"only an enumerator of a released file", Enumerator},
        {"a server lock", ServerLock},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        {
            CComPtr<IUnknown> held;
            CComPtr<IClassFactory> factory;
            {
                CComPtr<IFrameTestFile> file = NewFile();
                ASSERT_TRUE(file);
                CComPtr<IFrameTestRecord> record;
                ASSERT_EQ(S_OK, file->RecordAdd(&record));
                switch (c.holder) {
                    case File: held = file; break;
                    case RecordOnly: held = record; break;
                    case Enumerator: ASSERT_EQ(S_OK, file->get__NewEnum(&held)); break;
                    case ServerLock:
                        ASSERT_EQ(S_OK, CoGetClassObject(CLSID_FrameTestFile, CLSCTX_INPROC_SERVER, nullptr,
                                                         IID_IClassFactory, reinterpret_cast<void**>(&factory)));
                        ASSERT_EQ(S_OK, factory->LockServer(TRUE));
                        break;
                }
            }
            factory.Release();
            EXPECT_EQ(S_FALSE, CanUnloadNow(TestModulePath()));
            if (c.holder == ServerLock) {
                CComPtr<IClassFactory> again;
                ASSERT_EQ(S_OK, CoGetClassObject(CLSID_FrameTestFile, CLSCTX_INPROC_SERVER, nullptr,
                                                 IID_IClassFactory, reinterpret_cast<void**>(&again)));
                again->LockServer(FALSE);
            }
        }
        EXPECT_EQ(S_OK, CanUnloadNow(TestModulePath()));
    }
}

// The product module itself: its type library and the product family's TypeLib value.
TEST(FrameProductModule, RegistrationNamesTheTypeLibraryAndUnregistrationKeepsTheFamilyValue) {
    vqtest::ScopedHive hive;
    const std::string familyKey = "CLSID\\{3F0B8E52-91C4-4D27-B6A8-2E5D7C19F4A3}\\TypeLib";
    const std::string libraryId = "{5C1E7A20-3B8D-4F61-9A2E-7D04B6C81F30}";
    ASSERT_EQ(S_OK, vqtest::RegisterModule(ProductModulePath()));
    EXPECT_EQ(libraryId, ReadClassesValue(familyKey).value_or("<missing>"));
    EXPECT_EQ("Veltrion VQTAL DTAUS Format Component",
              ReadClassesValue("TypeLib\\" + libraryId + "\\1.0").value_or("<missing>"));

    ASSERT_EQ(S_OK, vqtest::UnregisterModule(ProductModulePath()));
    EXPECT_EQ(libraryId, ReadClassesValue(familyKey).value_or("<missing>"));
    EXPECT_FALSE(ClassesKeyExists("TypeLib\\" + libraryId + "\\1.0"));
    EXPECT_EQ(S_OK, CanUnloadNow(ProductModulePath()));
}

TEST(FrameProductModule, StringTableHoldsTheDescriptionsAndMessages) {
    struct Case {
        UINT id;
        const char* text;  // Windows-1252, as LoadStringA gives it
    };
    constexpr Case kCases[] = {
        {1, "Veltrion VQTAL TALDTAUSFile Class"},
        {2, "Veltrion VQTAL TALDTAZV_W_Records Class"},
        {3, "Veltrion VQTAL TALDTAUSRecord Class"},
        {4, "Fehler im Feld >%s< der Wert >%s< ist ung\xFCltig!"},
        {5, "Veltrion VQTAL TALDTAZVRecord Class"},
        {6, "Veltrion VQTAL TALDTAZVFile Class"},
        {7, "Meldes\xE4tze werden momentan noch nicht unterst\xFCtzt."},
        {8, "Veltrion VQTAL TALDTAZV_W_Record Class"},
        {9, "Veltrion VQTAL TALDTAZV_V_Records Class"},
        {10, "Veltrion VQTAL TALDTAZV_V_Record Class"},
    };
    HMODULE module = LoadLibraryA(ProductModulePath().c_str());
    ASSERT_NE(nullptr, module);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        char buffer[1024];
        int length = LoadStringA(module, c.id, buffer, sizeof buffer);
        EXPECT_EQ(std::string(c.text), std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0));
    }
    FreeLibrary(module);
}

}  // namespace
}  // namespace frametest
