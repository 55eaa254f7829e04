// The registry over its hive file: case rules, value sizes, key deletion, the machine-wide
// classes root, the setting that names the hive, and writers in two processes at once.
#include <scoped_hive.h>
#include <shlwapi.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs the registry calls against a hive file of each test's own and checks what survives the way
// through that file. Create, SetText and QueryText wrap the calls used most; Create hands out an
// open key that the caller must close. The tests read data back through new handles, other
// spellings of the name or another root, so that a value merely remembered by one handle would not
// be enough. The last two tests go to the file itself, one by damaging it and one by letting two
// processes write at the same time.
HKEY Create(HKEY parent, const char* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    // A failure is recorded without ending the test, and the caller then gets the null key.
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                             &key, disposition));
    return key;
}

// The stored size includes the terminator: "first" takes 6 bytes.
LSTATUS SetText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
}

std::string QueryText(HKEY key, const char* name) {
    char buffer[256] = {};
    DWORD size = sizeof buffer;
    // Every error reads as "<missing>", including a value longer than the buffer, so this suits
    // short texts only.
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
        return "<missing>";
    }
    return buffer;
}

TEST(SystemRegistry, KeyAndValueNamesIgnoreCaseAndKeepIt) {
    vqtest::ScopedHive hive;
    DWORD disposition = 0;
    // Creates the missing parents on the way as well; the disposition speaks of the last key in
    // the path.
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\VQTest\\MixedCase", &disposition);
    EXPECT_EQ(DWORD(REG_CREATED_NEW_KEY), disposition);
    ASSERT_EQ(ERROR_SUCCESS, SetText(key, "ValueName", "first"));
    ASSERT_EQ(ERROR_SUCCESS, SetText(key, "VALUENAME", "second"));  // the same value
    RegCloseKey(key);

    key = Create(HKEY_CURRENT_USER, "SOFTWARE\\vqtest\\MIXEDCASE", &disposition);
    EXPECT_EQ(DWORD(REG_OPENED_EXISTING_KEY), disposition);
    EXPECT_EQ("second", QueryText(key, "valuename"));
    RegCloseKey(key);

    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "software\\VQTEST", 0, KEY_READ, &key));
    char name[32];
    DWORD length = sizeof name;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("MixedCase", name);  // the case it was created with
    // The length returned leaves out the terminator, but the buffer must have room for it:
    // "MixedCase" reports 9 and needs 10, so a length of 5 is too short.
    EXPECT_EQ(DWORD(9), length);
    length = 5;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    // The length is both input and output, so it is set again before each call.
    length = sizeof name;
    // Index 1 is already past the end: the second Create with other capitals added no second key.
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExA(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
}

TEST(SystemRegistry, QueryValueReportsSizesTypesAndShortBuffers) {
    vqtest::ScopedHive hive;
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\VQTest");
    ASSERT_EQ(ERROR_SUCCESS, SetText(key, nullptr, "default text"));
    // Holds a zero, a byte above ASCII, a quote, a backslash and a newline, which a text file
    // cannot carry as they stand without some escaping.
    const BYTE binary[] = {0, 1, 2, 0xFF, '"', '\\', '\n'};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Binary", 0, REG_BINARY, binary, sizeof binary));
    DWORD number = 0xDEADBEEF;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4));
    const char special[] = "quote \" backslash \\ tab \t umlaut \xFC";
    ASSERT_EQ(ERROR_SUCCESS, SetText(key, "Special", special));

    DWORD type = 0, size = 0;
    // The empty name and the null name mean the same default value.
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "", nullptr, &type, nullptr, &size));  // size query
    EXPECT_EQ(DWORD(REG_SZ), type);
    // 12 characters and the terminator. The short buffer below reports the same 13, so a caller
    // learns how much to allocate.
    EXPECT_EQ(DWORD(13), size);
    char small[4];
    size = sizeof small;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(small), &size));
    EXPECT_EQ(DWORD(13), size);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size));

    // Every value comes back byte for byte after the hive file has been written and read again.
    BYTE read[64];
    size = sizeof read;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "binary", nullptr, &type, read, &size));
    EXPECT_EQ(DWORD(REG_BINARY), type);
    // Both strings get explicit lengths, because the data begins with a zero byte and would
    // compare as empty text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(binary), sizeof binary),
              std::string(reinterpret_cast<char*>(read), size));
    size = sizeof read;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Number", nullptr, &type, read, &size));
    EXPECT_EQ(DWORD(REG_DWORD), type);
    EXPECT_EQ(0, std::memcmp(read, &number, 4));
    EXPECT_EQ(special, QueryText(key, "Special"));

    // Deleted under another spelling; the second attempt with the original one shows that just one
    // value existed.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "NUMBER"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, "Number"));
    RegCloseKey(key);
}

TEST(SystemRegistry, KeyDeletion) {
    vqtest::ScopedHive hive;
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\VQTest\\Child\\Grandchild"));
    HKEY child = Create(HKEY_CURRENT_USER, "Software\\VQTest\\Child");

    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VQTest\\Child"));  // has a subkey
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VQTest\\Nothing"));
    // The path is relative to the open key, and the delete works now because Grandchild has no
    // subkeys.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(child, "Grandchild"));
    // Puts two more levels below the child, so the tree deletion has to go deeper than one.
    RegCloseKey(Create(child, "Again\\Deeper"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeA(HKEY_CURRENT_USER, "software\\vqtest"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\VQTest"));

    // A handle whose key has gone reports so.
    EXPECT_EQ(ERROR_KEY_DELETED, SetText(child, "Value", "x"));
    // The handle outlives its key and still has to be closed; only the second close is refused.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(child));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(child));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_CLASSES_ROOT, ""));
}

TEST(SystemRegistry, ClassesRootIsTheMachinesClassesKey) {
    vqtest::ScopedHive hive;
    // The size of 4 is "{x}" with its terminator.
    ASSERT_EQ(ERROR_SUCCESS, SHSetValueA(HKEY_CLASSES_ROOT, "VQTest.Class\\CLSID", nullptr, REG_SZ, "{x}", 4));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\VQTest.Class\\CLSID", 0, KEY_READ, &key));
    EXPECT_EQ("{x}", QueryText(key, nullptr));
    RegCloseKey(key);
    // The class must not show up under the user's root as well.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Classes\\VQTest.Class", 0, KEY_READ, &key));
    // Deletes the default value; the repeat shows that it is really gone.
    EXPECT_EQ(ERROR_SUCCESS, SHDeleteValueA(HKEY_CLASSES_ROOT, "VQTest.Class\\CLSID", nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, SHDeleteValueA(HKEY_CLASSES_ROOT, "VQTest.Class\\CLSID", nullptr));
}

TEST(SystemRegistry, EachTopLevelOpenFollowsTheSetting) {
    vqtest::ScopedHive first;
    HKEY inFirst = Create(HKEY_CURRENT_USER, "Software\\VQTest");
    {
        // While this second hive exists, keys opened from a root come from it, and it is still
        // empty.
        vqtest::ScopedHive second;
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\VQTest", 0, KEY_READ, &key));
        // A key opened earlier stays in the hive it was opened in.
        EXPECT_EQ(ERROR_SUCCESS, SetText(inFirst, "Where", "first"));
    }
    // Read after the second hive has gone: the write made in the meantime went to the first one.
    EXPECT_EQ("first", QueryText(inFirst, "Where"));
    RegCloseKey(inFirst);
}

TEST(SystemRegistry, NamesWithTheTextFormsSpecialCharactersSurvive) {
    vqtest::ScopedHive hive;
    const char* const kNames[] = {"odd]name", "per%cent", "[bracketed]", "quote\"d", "semi;colon", "tab\tand\xFC"};
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        std::string path = std::string("Software\\") + name;
        // Each name serves as key name, value name and text at once, so one round covers all three
        // places.
        EXPECT_EQ(ERROR_SUCCESS,
                  SHSetValueA(HKEY_CURRENT_USER, path.c_str(), name, REG_SZ, name, DWORD(std::strlen(name) + 1)));
    }
    // Read back after the last write: every name went through the hive file.
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegOpenKeyExA(HKEY_CURRENT_USER, (std::string("Software\\") + name).c_str(), 0, KEY_READ, &key));
        // Leaves out the rest of this name only; the failed open is already recorded.
        if (key == nullptr) continue;
        EXPECT_EQ(name, QueryText(key, name));
        RegCloseKey(key);
    }
}

TEST(SystemRegistry, DamagedHiveIsReportedAndNotOverwritten) {
    vqtest::ScopedHive hive;
    // The first two lines are well formed and only the third is not, so the error must come from
    // reading the whole text.
    const std::string damaged = "; vqplatform registry hive\n[HKEY_CURRENT_USER]\nthis is no value line\n";
    FILE* file = std::fopen(hive.HivePath().c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fputs(damaged.c_str(), file);
    std::fclose(file);
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key));
    // A write has to read the hive first. If it took the damaged file for an empty one, it would
    // replace everything in it.
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, SHSetValueA(HKEY_CURRENT_USER, "Software", "x", REG_SZ, "x", 2));
    char text[128] = {};
    file = std::fopen(hive.HivePath().c_str(), "r");
    ASSERT_NE(nullptr, file);
    // One byte less than the buffer; the 69 bytes of the damaged text fit, and extra text would
    // show up in the comparison.
    size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_EQ(damaged, std::string(text, length));
}

TEST(SystemRegistry, TwoProcessesWritingAtOnceLoseNothing) {
    vqtest::ScopedHive hive;
    // For each writer and each of its two places, which makes 600 values in all.
    constexpr int kValues = 150;
    pid_t children[2];
    for (int writer = 0; writer < 2; ++writer) {
        children[writer] = fork();
        ASSERT_GE(children[writer], 0);
        if (children[writer] == 0) {
            // Both write into one shared key and into a key of their own.
            bool ok = true;
            for (int i = 0; i < kValues; ++i) {
                std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
                // &= keeps the loop running after a failure, so the other writer still meets the
                // full load.
                ok &= SHSetValueA(HKEY_CURRENT_USER, "Software\\Shared", name.c_str(), REG_SZ, name.c_str(),
                                  DWORD(name.size() + 1)) == ERROR_SUCCESS;
                std::string own = "Software\\Writer" + std::to_string(writer) + "\\" + std::to_string(i);
                ok &= SHSetValueA(HKEY_CURRENT_USER, own.c_str(), nullptr, REG_SZ, "x", 2) == ERROR_SUCCESS;
            }
            // Leaves without running destructors; otherwise the child would tear down the hive
            // that the others still use.
            _exit(ok ? 0 : 1);
        }
    }
    // Both writers must have ended before the values are counted.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY shared = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &shared));
    int missing = 0;
    for (int writer = 0; writer < 2; ++writer) {
        for (int i = 0; i < kValues; ++i) {
            // Builds the names exactly as the children did, such as "w1_7"; the two places have to
            // change together.
            std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
            // Each comparison adds 0 or 1, so the total counts lost values in the shared key and
            // lost keys of the writers alike.
            missing += QueryText(shared, name.c_str()) != name;
            std::string own = "Software\\Writer" + std::to_string(writer) + "\\" + std::to_string(i);
            HKEY key = nullptr;
            missing += RegOpenKeyExA(HKEY_CURRENT_USER, own.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS;
            if (key) RegCloseKey(key);
        }
    }
    EXPECT_EQ(0, missing);
    RegCloseKey(shared);
}

}  // namespace
