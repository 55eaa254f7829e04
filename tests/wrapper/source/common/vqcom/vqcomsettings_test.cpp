// Registry settings: the order of the places, defaults, the value size limit, text helpers.
#include "vqcomsettings.h"

#include "vqcomtesthelpers.h"

#include <gtest/gtest.h>

#include <shlwapi.h>

#include <string>

namespace {

constexpr const char kKey[] = "SOFTWARE\\Veltrion\\VQTAL";

void Store(HKEY root, const char* name, const std::string& value) {
    // The size includes the terminator, as REG_SZ data requires. A failed ASSERT leaves only this
    // helper, so the calling test carries on.
    ASSERT_EQ(SHSetValueA(root, kKey, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
}

TEST(vqcom_Settings, LookUpOrderAndDefaults) {
    vqtest::ScopedHive hive;
    Store(HKEY_LOCAL_MACHINE, "Both", "machine");
    Store(HKEY_CURRENT_USER, "Both", "user");
    Store(HKEY_LOCAL_MACHINE, "MachineOnly", "machine");
    // With its terminator this value takes 1025 bytes, one more than is read; the 1023 characters
    // of "Longest" take exactly 1024. A value that is too long is not cut: the search goes on to
    // the machine's key.
    Store(HKEY_CURRENT_USER, "Long", std::string(1024, 'u'));
    Store(HKEY_LOCAL_MACHINE, "Long", "fallback");
    Store(HKEY_CURRENT_USER, "Longest", std::string(1023, 'u'));
    struct Case {
        const char* name;
        const char* setting;
        const char* defaultValue;
        std::string expected;
    };
    const Case kCases[] = {
        {"user wins", "Both", nullptr, "user"},
        {"machine when the user has none", "MachineOnly", nullptr, "machine"},
        {"absent with default", "Absent", "0", "0"},
        {"absent without default", "Absent", nullptr, ""},
        {"1023 characters read whole", "Longest", nullptr, std::string(1023, 'u')},
        {"too long counts as not found", "Long", nullptr, "fallback"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand so that a setting that is absent and has no default is seen to empty
        // the string, not leave it as it was.
        std::string value = "stale";
        GetRegistryValue(value, c.setting, c.defaultValue);
        EXPECT_EQ(value, c.expected);
    }
    EXPECT_FALSE(IsProtectedModeProcess());
    EXPECT_EQ(GetWriteableHKCU(), nullptr);
}

TEST(vqcom_Settings, SetAndDelete) {
    vqtest::ScopedHive hive;
    SetRegistryValue("CardReaderClass2", "1");
    EXPECT_TRUE(IsCardReaderClass2());
    // A null value deletes the setting, and an absent setting reads as off.
    SetRegistryValue("CardReaderClass2", nullptr);
    EXPECT_FALSE(IsCardReaderClass2());

    vqcomtest::TraceCapture capture;
    SetRegistryValue("IsTraceOn", "1");
    EXPECT_TRUE(IsTraceOn());
    ASSERT_EQ(capture.Entries(), std::vector<int>{5});
    SetRegistryValue("IsTraceOn", "0");
    EXPECT_FALSE(IsTraceOn());  // read again after setting
}

TEST(vqcom_Settings, TextHelpers) {
    struct Case {
        const char* name;
        const char16_t* text;
        const char* hex;
    };
    // Each character gives two hex digits from its low byte, so U+20AC becomes "AC" and the
    // original text cannot be recovered from the result.
    constexpr Case kCases[] = {
        {"latin", u"A\u00E9", "41E9"},
        {"low byte only", u"\u20AC", "AC"},
        {"empty", u"", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LPOLESTR hex = ToHexString(c.text);
        EXPECT_EQ(vqcomtest::Narrow(hex), c.hex);
        // The result is allocated with new[] and belongs to the caller, like that of
        // WideToAnsiAlloc below.
        delete[] hex;
    }

    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(WideToAnsi(u"abcd", buffer, 4), E_FAIL);  // one byte too small
    // Text that does not fit with its terminator is refused as a whole; the buffer is not partly
    // filled.
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
    EXPECT_EQ(WideToAnsi(u"ab\u00E4", buffer, 4), S_OK);
    EXPECT_STREQ(buffer, "ab\xE4");
    EXPECT_EQ(WideToAnsi(nullptr, buffer, 4), S_OK);
    EXPECT_STREQ(buffer, "");

    LPSTR converted = nullptr;
    EXPECT_EQ(WideToAnsiAlloc(u"text", &converted), S_OK);
    EXPECT_STREQ(converted, "text");
    delete[] converted;
    // Null input succeeds but gives no buffer, so S_OK alone does not mean there is text to read.
    // The variable still holds the deleted pointer and must be overwritten.
    EXPECT_EQ(WideToAnsiAlloc(nullptr, &converted), S_OK);
    EXPECT_EQ(converted, nullptr);

    LONG cell = 5;
    // Returns the address it was given, so the call can stand directly in an argument list.
    EXPECT_EQ(SetNull(&cell), &cell);
    EXPECT_EQ(cell, 0);

    vqCOM::BString text;
    // Joins the two numbers with a point: 3 and 14 give "3.14".
    GetMainLibraryText(text, 3, 14);
    EXPECT_TRUE(text == "3.14");
}

}  // namespace
