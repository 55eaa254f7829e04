// The server module: registration and its removal, activation through the registry, class
// objects, aggregation and the unload answer.
#include "client_support.h"
#include "frame_test_support.h"

namespace frametest {
namespace {

// GuidText gives the id as text, and the keys are relative to the classes root that
// ReadClassesValue and ClassesKeyExists work on. Being namespace-scope strings, they are built
// before a test starts, so GuidText must work without anything a fixture sets up.
const std::string kFileClassKey = "CLSID\\" + GuidText(CLSID_FrameTestFile);
const std::string kRecordClassKey = "CLSID\\" + GuidText(CLSID_FrameTestRecord);
const std::string kTypeLibKey = "TypeLib\\" + GuidText(LIBID_FrameTest);

// One expected registry value. A null valueName stands for the key's unnamed default value, which
// is where COM keeps descriptions, ProgIDs, class ids and server paths; of the rows in this
// program, the threading model is the one that has a name. The product module's test builds its
// own rows of the same type.
struct RegistryCase {
    const char* name;
    std::string key;
    LPCSTR valueName;
    std::string expected;
};

// The rows are made on call rather than as a constant, because the server path comes from
// TestModulePath() at run time. The record class has rows too, although it cannot be created:
// registration has to describe it all the same.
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

// The test registers nothing itself, so it depends on the FrameTest fixture having registered the
// test module beforehand.
TEST_F(FrameModule, RegistrationWritesEveryClassAndTheTypeLibrary) {
    for (const RegistryCase& c : RegisteredValues()) {
        SCOPED_TRACE(c.name);
        // An absent value turns into the text "<missing>", so it fails as an ordinary mismatch
        // that names the row instead of reading an empty optional.
        EXPECT_EQ(c.expected, ReadClassesValue(c.key, c.valueName).value_or("<missing>"));
    }
}

TEST_F(FrameModule, UnregistrationRemovesWhatRegistrationWrote) {
    // ASSERT, because the key checks below would say nothing about removal if unregistration had
    // already failed.
    ASSERT_EQ(S_OK, vqtest::UnregisterModule(TestModulePath()));
    // Checking the parent keys is enough: a registry key cannot outlive its parent, so CLSID and
    // CurVer below a ProgID are gone once the ProgID key is.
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
    // Looks up the version-independent ProgID, so the id has to come from the registered values
    // and not from the constant compiled into the test.
    ASSERT_EQ(S_OK, CLSIDFromProgID(OLESTR("Vq.FrameTestFile"), &byProgId));
    EXPECT_EQ(CLSID_FrameTestFile, byProgId);

    CComPtr<IUnknown> record;
    // The record class is registered, so the lookup can reach the module and the refusal comes
    // from there. A class unknown to the registry would give REGDB_E_CLASSNOTREG instead, which is
    // why the exact code is compared and not just failure.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, CoCreateInstance(CLSID_FrameTestRecord, nullptr, CLSCTX_INPROC_SERVER,
                                                          IID_IUnknown, reinterpret_cast<void**>(&record)));
    EXPECT_FALSE(record);
}

// Both references are held when the pointers are compared, so equal addresses mean one object and
// cannot come from memory that was freed and used again.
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
    // The outer object lives on the stack and is declared before the pointers to the inner one, so
    // those pointers are released while it still exists.
    Outer outer;
    CComPtr<IUnknown> inner;
    // With an outer object the request has to be for IUnknown: that pointer is the inner object's
    // own, non-delegating one, through which the outer object controls the inner object's
    // lifetime.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FrameTestFile, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&inner)));
    outer.inner = inner;

    CComPtr<IFrameTestFile> file;
    // The query goes to the inner object's own IUnknown, but the interface it returns adds its
    // reference to the outer object, taking the count from 1 to 2.
    ASSERT_EQ(S_OK, inner->QueryInterface(IID_IFrameTestFile, reinterpret_cast<void**>(&file)));
    EXPECT_EQ(2u, outer.count) << "the inner object's interfaces count on the outer object";

    CComPtr<IUnknown> identity;
    // By COM's identity rule an aggregated interface must answer a query for IUnknown with the
    // outer object's pointer, so a client sees a single object.
    ASSERT_EQ(S_OK, file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.p);
    // Both pointers hold a reference on the outer object, so both have to go before the count can
    // be back at 1.
    identity.Release();
    file.Release();
    EXPECT_EQ(1u, outer.count);

    // An outer object may ask only for IUnknown.
    CComPtr<IFrameTestFile> refused;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_FrameTestFile, &outer, CLSCTX_INPROC_SERVER,
                                                      IID_IFrameTestFile, reinterpret_cast<void**>(&refused)));
    EXPECT_FALSE(refused);
    // Cuts the tie from the outer to the inner object before the locals are destroyed, which
    // leaves the release of the inner object to the local pointer.
    outer.inner = nullptr;
}

TEST_F(FrameModule, UnloadIsRefusedWhileAnythingOfTheModuleLives) {
    // Names the one thing that still keeps the module in use after the inner block of a case has
    // ended.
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
            // Declared outside the inner block so that it outlives file and record. When that
            // block ends, the chosen object is the last one left; for the server lock this pointer
            // stays empty.
            CComPtr<IUnknown> held;
            CComPtr<IClassFactory> factory;
            {
                CComPtr<IFrameTestFile> file = NewFile();
                EXPECT_TRUE(file);
                // EXPECT with continue, unlike ASSERT, lets the remaining cases run. The continue
                // leaves the nested blocks, so their pointers are released on the way, and skips
                // the unload checks of this case.
                if (!file) continue;
                CComPtr<IFrameTestRecord> record;
                EXPECT_EQ(S_OK, file->RecordAdd(&record));
                if (!record) continue;
                switch (c.holder) {
                    case File: held = file; break;
                    case RecordOnly: held = record; break;
                    case Enumerator: EXPECT_EQ(S_OK, file->get__NewEnum(&held)); break;
                    case ServerLock:
                        EXPECT_EQ(S_OK, CoGetClassObject(CLSID_FrameTestFile, CLSCTX_INPROC_SERVER, nullptr,
                                                         IID_IClassFactory, reinterpret_cast<void**>(&factory)));
                        if (!factory) continue;
                        // The lock belongs to the module and not to this class object, so it has
                        // to last after factory is released below.
                        EXPECT_EQ(S_OK, factory->LockServer(TRUE));
                        break;
                }
            }
            // Without this release the class object pointer would still be held during the check,
            // and the lock case would not show that the lock alone is enough.
            factory.Release();
            EXPECT_EQ(S_FALSE, CanUnloadNow(TestModulePath()));
            if (c.holder == ServerLock) {
                // The first factory pointer is gone, so the lock is undone through a newly fetched
                // class object. A lock left in place would keep the module from agreeing to unload
                // at the end of the case.
                CComPtr<IClassFactory> again;
                EXPECT_EQ(S_OK, CoGetClassObject(CLSID_FrameTestFile, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                                 reinterpret_cast<void**>(&again)));
                if (again) again->LockServer(FALSE);
            }
        }
        // With the block closed nothing of this case is left, so the module must agree to unload.
        // This also shows that the case hands no leftover reference on to the next one.
        EXPECT_EQ(S_OK, CanUnloadNow(TestModulePath()));
    }
}

// The product module itself: its type library and the product family's TypeLib value.
TEST(FrameProductModule, RegistrationNamesTheTypeLibraryAndUnregistrationKeepsTheFamilyValue) {
    // This is a plain TEST without the FrameTest fixture, so it makes its own hive and does its
    // own registration.
    vqtest::ScopedHive hive;
    // This class id is not one of the eight in kProductClasses: the value is written by the
    // module's registration, yet it has to stay when the module's own keys are removed.
    const std::string familyKey = "CLSID\\{3F0B8E52-91C4-4D27-B6A8-2E5D7C19F4A3}\\TypeLib";
    const std::string libraryId = "{5C1E7A20-3B8D-4F61-9A2E-7D04B6C81F30}";
    ASSERT_EQ(S_OK, vqtest::RegisterModule(ProductModulePath()));
    EXPECT_EQ(libraryId, ReadClassesValue(familyKey).value_or("<missing>"));
    EXPECT_EQ("Veltrion VQTAL DTAUS Format Component",
              ReadClassesValue("TypeLib\\" + libraryId + "\\1.0").value_or("<missing>"));

    ASSERT_EQ(S_OK, vqtest::UnregisterModule(ProductModulePath()));
    EXPECT_EQ(libraryId, ReadClassesValue(familyKey).value_or("<missing>"));
    EXPECT_FALSE(ClassesKeyExists("TypeLib\\" + libraryId + "\\1.0"));
    // Nothing was created from the module in this test, so registering and unregistering alone
    // must not leave a count behind.
    EXPECT_EQ(S_OK, CanUnloadNow(ProductModulePath()));
}

// The eight classes of the product module with their fixed class ids.
struct ProductClass {
    // The ProgIDs and the description are derived from this name: the version-independent ProgID
    // ends in it, the versioned one adds ".1", and the description puts it before " Class".
    const char* coclass;
    const char* classId;
    // Decides the expected result of CoCreateInstance. It has no influence on the registry rows,
    // which are the same set for both kinds of class.
    bool creatable;
};
constexpr ProductClass kProductClasses[] = {
    {"TALDTAUSFile", "{6B9B5D57-11C4-4924-9CDC-371EBCA5C092}", true},
    {"TALDTAZVFile", "{D6C6A50D-B692-4527-ACAC-6F4163B80C0A}", true},
    {"TALDTAUSRecord", "{B8B7F654-7D3C-4F63-AF27-290BB6F0427B}", false},
    {"TALDTAZVRecord", "{D556F7B3-5AC2-424E-B44D-67CF25C8A4AA}", false},
    {"TALDTAZV_W_Records", "{7EC0CA53-AFEE-4C69-8ECB-0A544449636C}", false},
    {"TALDTAZV_W_Record", "{D185FA83-5AF5-4040-BA46-BE9E6ACCB253}", true},
    {"TALDTAZV_V_Records", "{452A74DD-9DBD-4ED4-B69E-3B8C65D717AC}", false},
    {"TALDTAZV_V_Record", "{07FCD883-01D3-4A9C-B7D5-61E8D3C21A98}", true},
};
// Must stay equal to libraryId in the test above; the ids are compared as text, so braces and
// letter case count.
constexpr char kProductLibraryId[] = "{5C1E7A20-3B8D-4F61-9A2E-7D04B6C81F30}";
// An interface of the library (ITALDTAZVFile), registered with it.
constexpr char kProductInterfaceKey[] = "Interface\\{6F5EB57C-931B-4661-8485-FBFEE3A2A343}";

TEST(FrameProductModule, RegistrationWritesEveryClassAndUnregistrationRemovesIt) {
    vqtest::ScopedHive hive;
    // Activation below needs COM on this thread, and without the fixture the test has to start it
    // itself and end it in the last line.
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    ASSERT_EQ(S_OK, vqtest::RegisterModule(ProductModulePath()));
    for (const ProductClass& c : kProductClasses) {
        SCOPED_TRACE(c.coclass);
        const std::string independent = std::string("Veltrion.") + c.coclass;
        const std::string progId = independent + ".1";
        const std::string description = std::string("Veltrion VQTAL ") + c.coclass + " Class";
        const std::string classKey = std::string("CLSID\\") + c.classId;
        const RegistryCase values[] = {
            {"progid description", progId, nullptr, description},
            {"progid class id", progId + "\\CLSID", nullptr, c.classId},
            {"version-independent description", independent, nullptr, description},
            {"version-independent class id", independent + "\\CLSID", nullptr, c.classId},
            {"current version", independent + "\\CurVer", nullptr, progId},
            {"class description", classKey, nullptr, description},
            {"class progid", classKey + "\\ProgID", nullptr, progId},
            {"class version-independent progid", classKey + "\\VersionIndependentProgID", nullptr, independent},
            {"server path", classKey + "\\InprocServer32", nullptr, ProductModulePath()},
            {"threading model", classKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        };
        for (const RegistryCase& value : values) {
            SCOPED_TRACE(value.name);
            EXPECT_EQ(value.expected, ReadClassesValue(value.key, value.valueName).value_or("<missing>"));
        }

        // The class id used for creation comes from the versioned ProgID, so the registry path
        // from name to server is exercised as a whole.
        CLSID clsid{};
        EXPECT_EQ(S_OK, CLSIDFromProgID(CComBSTR(progId.c_str()), &clsid));
        // Declared inside the loop, so the object is released before the next class, before the
        // module is unregistered and before COM is shut down.
        CComPtr<IUnknown> object;
        EXPECT_EQ(
            c.creatable ? S_OK : CLASS_E_CLASSNOTAVAILABLE,
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)));
        EXPECT_EQ(c.creatable, object != nullptr);
    }
    const std::string library = std::string("TypeLib\\") + kProductLibraryId + "\\1.0";
    // Below the library version, "0" is the language-neutral entry and "win32" holds the path of
    // the file with the type library, here the module itself.
    EXPECT_EQ(ProductModulePath(), ReadClassesValue(library + "\\0\\win32").value_or("<missing>"));
    EXPECT_EQ(kProductLibraryId,
              ReadClassesValue(std::string(kProductInterfaceKey) + "\\TypeLib").value_or("<missing>"));

    ASSERT_EQ(S_OK, vqtest::UnregisterModule(ProductModulePath()));
    for (const ProductClass& c : kProductClasses) {
        SCOPED_TRACE(c.coclass);
        const std::string independent = std::string("Veltrion.") + c.coclass;
        for (const std::string& key : {independent, independent + ".1", std::string("CLSID\\") + c.classId})
            EXPECT_FALSE(ClassesKeyExists(key)) << key;
    }
    EXPECT_FALSE(ClassesKeyExists(library));
    EXPECT_FALSE(ClassesKeyExists(kProductInterfaceKey));
    CoUninitialize();
}

TEST(FrameProductModule, StringTableHoldsTheDescriptionsAndMessages) {
    struct Case {
        UINT id;
        // The hex escapes end where a character is no hex digit: in "\xFCltig" the "l" ends it. A
        // following letter from a to f would be swallowed into the escape, so such a text would
        // have to be split into two literals.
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
    // The module is loaded directly, so this test needs neither a hive nor registration.
    HMODULE module = LoadLibraryA(ProductModulePath().c_str());
    ASSERT_NE(nullptr, module);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        char buffer[1024];
        // LoadStringA returns the length without the terminator, and 0 when the id does not exist.
        // A missing string therefore compares as empty and fails on its text.
        int length = LoadStringA(module, c.id, buffer, sizeof buffer);
        EXPECT_EQ(std::string(c.text), std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0));
    }
    FreeLibrary(module);
}

}  // namespace
}  // namespace frametest
