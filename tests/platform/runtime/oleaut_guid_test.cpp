// GUID text forms and new GUIDs.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

DEFINE_GUID(kSample, 0x0123ABCD, 0x4567, 0x89EF, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18);

TEST(OleautGuid, TextFormAndBack) {
    // 32 hex digits, four hyphens and two braces make 38 characters; the NUL is the 39th, and the
    // returned count includes it.
    OLECHAR text[39];
    EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);  // no room for the NUL
    ASSERT_EQ(StringFromGUID2(kSample, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{0123ABCD-4567-89EF-A1B2-C3D4E5F60718}");

    LPOLESTR allocated = nullptr;
    // The function allocates this text itself, and the caller must give it back with
    // CoTaskMemFree.
    ASSERT_EQ(StringFromCLSID(kSample, &allocated), S_OK);
    EXPECT_EQ(std::u16string(allocated), text);
    CoTaskMemFree(allocated);

    CLSID back;
    ASSERT_EQ(CLSIDFromString(OLESTR("{0123abcd-4567-89ef-a1b2-c3d4e5f60718}"), &back), S_OK);  // any case
    EXPECT_EQ(back, kSample);
    IID iid;
    ASSERT_EQ(IIDFromString(text, &iid), S_OK);
    EXPECT_EQ(iid, kSample);
}

TEST(OleautGuid, MalformedTextsAreRefused) {
    // Each text breaks one rule: no braces, a digit short, a character after the brace, "+" for a
    // hyphen, and G as a hex digit.
    const char16_t* bad[] = {u"0123ABCD-4567-89EF-A1B2-C3D4E5F60718", u"{0123ABCD-4567-89EF-A1B2-C3D4E5F6071}",
                             u"{0123ABCD-4567-89EF-A1B2-C3D4E5F60718}x", u"{0123ABCD+4567-89EF-A1B2-C3D4E5F60718}",
                             u"{0123ABCG-4567-89EF-A1B2-C3D4E5F60718}"};
    for (const char16_t* text : bad) {
        CLSID clsid = kSample;
        EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING);
        // The same text gives a different error code here than from CLSIDFromString.
        EXPECT_EQ(IIDFromString(text, &clsid), E_INVALIDARG);
    }
}

TEST(OleautGuid, NewGuidsAreRandomVersionFour) {
    GUID a, b;
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_NE(a, b);
    // The version is in the top four bits of Data3, the variant in the top two bits of Data4[0],
    // which must be binary 10.
    EXPECT_EQ(a.Data3 >> 12, 4);
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
}

}  // namespace
