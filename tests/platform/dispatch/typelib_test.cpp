// The type library that vqidl writes, read back through LoadTypeLib.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dispatchtest.h"
#include "scoped_hive.h"

namespace {

// Turns each byte into one UTF-16 unit without decoding, which is correct for ASCII text only;
// paths passed to it must keep to that.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(TypeLibTest, LoadsTheCompiledLibrary) {
    ITypeLib* library = nullptr;
    ASSERT_EQ(S_OK, LoadTypeLib(Widen(DISPATCH_TEST_TLB).c_str(), &library));
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(S_OK, library->GetLibAttr(&attr));
    EXPECT_EQ(LIBID_DispatchTest, attr->guid);
    EXPECT_EQ(1, attr->wMajorVerNum);
    EXPECT_EQ(0, attr->wMinorVerNum);
    // The attributes are on loan from the library and have to be returned before its last Release.
    library->ReleaseTLibAttr(attr);

    BSTR name = nullptr;
    BSTR help = nullptr;
    // Index -1 stands for the library itself; indexes from 0 would name the types in it.
    ASSERT_EQ(S_OK, library->GetDocumentation(-1, &name, &help, nullptr, nullptr));
    EXPECT_EQ(std::u16string(u"DispatchTest"), name);
    EXPECT_EQ(std::u16string(u"Dispatch Test Library"), help);
    SysFreeString(name);
    SysFreeString(help);
    EXPECT_EQ(3u, library->GetTypeInfoCount());

    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, library->GetTypeInfoOfGuid(IID_ICounter2, &info));
    // The spelling differs in case on purpose to match without regard to it, and the id must equal
    // the one the dispatch tests get from the live object.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"STEP")};
    DISPID id = 0;
    EXPECT_EQ(S_OK, info->GetIDsOfNames(names, 1, &id));
    EXPECT_EQ(DISPID(0x60030000), id);
    info->Release();

    // The variable is used again, which is possible because the interface's type information was
    // released just above.
    ASSERT_EQ(S_OK, library->GetTypeInfoOfGuid(CLSID_Counter, &info));
    TYPEATTR* type = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&type));
    EXPECT_EQ(TKIND_COCLASS, type->typekind);
    EXPECT_EQ(2, type->cImplTypes);
    info->ReleaseTypeAttr(type);
    INT flags = 0;
    // Of the two interfaces the class lists, the one at index 0 must be marked as the default.
    EXPECT_EQ(S_OK, info->GetImplTypeFlags(0, &flags));
    EXPECT_EQ(IMPLTYPEFLAG_FDEFAULT, flags);
    info->Release();
    library->Release();
}

TEST(TypeLibTest, RefusesMissingAndForeignFiles) {
    ITypeLib* library = nullptr;
    EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, LoadTypeLib(u"/nonexistent/none.tlb", &library));
    EXPECT_EQ(nullptr, library);

    std::string path = ::testing::TempDir() + "broken.tlb";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    // The file exists and can be opened, so its content alone must cause the refusal, with a
    // different code than for a missing file.
    std::fputs("VQTLB\t1\ninterface\tbroken\n", file);
    std::fclose(file);
    EXPECT_EQ(TYPE_E_UNSUPFORMAT, LoadTypeLib(Widen(path).c_str(), &library));
    EXPECT_EQ(nullptr, library);
    std::remove(path.c_str());
}

// The default value of a key under HKEY_CLASSES_ROOT, or "<missing>".
std::string ClassesValue(const std::string& path, const char* name = nullptr) {
    HKEY key = nullptr;
    // A missing key and a missing value give the same text, so callers cannot tell the two apart.
    // A null name reads the key's default value.
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<missing>";
    char buffer[1024] = {};
    // Keeps the last byte of the zeroed buffer out of reach, so the text ends in a zero even if
    // the stored value has none.
    DWORD size = sizeof(buffer) - 1;
    LSTATUS status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    // Closes the key before the status is looked at, so it is not left open when the value is
    // missing.
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string(buffer) : "<missing>";
}

TEST(TypeLibTest, RegistrationWritesAndRemovesTheKeys) {
    vqtest::ScopedHive hive;
    ITypeLib* library = nullptr;
    std::u16string path = Widen(DISPATCH_TEST_TLB);
    ASSERT_EQ(S_OK, LoadTypeLib(path.c_str(), &library));
    ASSERT_EQ(S_OK, RegisterTypeLib(library, path.c_str(), nullptr));
    // Registration has copied what it needs into the registry, so the checks below do not depend
    // on the loaded library.
    library->Release();

    // The last part of the key is the version, major.minor, matching the numbers passed to
    // LoadRegTypeLib and UnRegisterTypeLib below.
    const std::string lib = "TypeLib\\{5A1E0C11-7B3D-4E2A-9C41-0D2F6B7A8E00}\\1.0";
    const std::string iface = "Interface\\{5A1E0C11-7B3D-4E2A-9C41-0D2F6B7A8E02}";
    EXPECT_EQ("Dispatch Test Library", ClassesValue(lib));
    EXPECT_EQ(DISPATCH_TEST_TLB, ClassesValue(lib + "\\0\\win32"));
    EXPECT_EQ("8", ClassesValue(lib + "\\FLAGS"));  // LIBFLAG_FHASDISKIMAGE
    EXPECT_NE("<missing>", ClassesValue(lib + "\\HELPDIR"));
    EXPECT_EQ("ICounter2", ClassesValue(iface));
    EXPECT_EQ("{00020424-0000-0000-C000-000000000046}", ClassesValue(iface + "\\ProxyStubClsid32"));
    EXPECT_EQ("{5A1E0C11-7B3D-4E2A-9C41-0D2F6B7A8E00}", ClassesValue(iface + "\\TypeLib"));
    // Version is a named value beside the default one, which holds the library's id; together they
    // lead from an interface to its library.
    EXPECT_EQ("1.0", ClassesValue(iface + "\\TypeLib", "Version"));

    ITypeLib* registered = nullptr;
    // Finds the file through the registry alone, so it works only if the keys written above fit
    // together.
    ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_DispatchTest, 1, 0, 0, &registered));
    registered->Release();

    EXPECT_EQ(S_OK, UnRegisterTypeLib(LIBID_DispatchTest, 1, 0, 0, SYS_WIN32));
    EXPECT_EQ("<missing>", ClassesValue(lib));
    // Unregistering the library has to take the keys of its interfaces along, not just its own.
    EXPECT_EQ("<missing>", ClassesValue(iface));
    EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, LoadRegTypeLib(LIBID_DispatchTest, 1, 0, 0, &registered));
    // Nothing is left to remove the second time, which must be reported as a failure and with
    // another code than the failed load.
    EXPECT_EQ(TYPE_E_REGISTRYACCESS, UnRegisterTypeLib(LIBID_DispatchTest, 1, 0, 0, SYS_WIN32));
}

}  // namespace
