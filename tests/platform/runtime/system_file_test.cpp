// Files: share modes between opens in this process and in another, other programs' locks,
// creation dispositions, the Win32 error codes, reading and writing, temporary files and the
// final path of a handle.
#include <flock_holder.h>
#include <scoped_hive.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Exercises the Win32 file calls on real files in a temporary folder that belongs to each test.
// Write and Read go through the same API as the tests, so they obey the share modes too: a test
// has to close its exclusive handles before it calls them. Refusals are checked in two steps, the
// failed call and then GetLastError, with no other file call in between. Where a second program
// matters, a forked child or a lock holder plays its part, and the file's content is read at the
// end to show that refused calls changed nothing.
class SystemFile : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) { return folder_.Folder() + "/" + name; }

    // Share mode 0 and CREATE_ALWAYS: the file must not be open elsewhere, and earlier content is
    // replaced. A failed ASSERT leaves only this helper, not the test.
    void Write(const std::string& name, const std::string& text) {
        HANDLE file = CreateFileA(PathOf(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr));
        ASSERT_TRUE(CloseHandle(file));
    }

    // A failed open comes back as text, so a comparison with the expected content shows the error
    // code: a missing file gives "<error 2>".
    std::string Read(const std::string& name) {
        HANDLE file = CreateFileA(PathOf(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "<error " + std::to_string(GetLastError()) + ">";
        std::string text(GetFileSize(file, nullptr), '\0');
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(file, text.data(), DWORD(text.size()), &read, nullptr));
        CloseHandle(file);
        // Cut to the bytes that were read, so a short read does not leave zero bytes at the end.
        return text.substr(0, read);
    }

    vqtest::ScopedHive folder_;  // a temporary folder of the test's own
};

TEST_F(SystemFile, ShareModesOfTwoOpens) {
    constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
    // The check works both ways: the second access must be allowed by the first share mode, and
    // the first access by the second share mode.
    struct Case {
        const char* name;
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    };
    // In "second denies the first's writing" the first open shares everything, yet the second
    // shares reading only while a writer exists, so it is refused. In the last case the first open
    // does not share reading, which is no obstacle to a second that only writes.
    static constexpr Case kCases[] = {
        {"both read, sharing all", R, SR | SW, R, SR | SW, true},
        {"writer holds exclusively", W, 0, R, SR | SW, false},
        {"reader denies writing", R, SR, W, SR | SW, false},
        {"reader denies writing, second reads", R, SR, R, SR | SW, true},
        {"second denies the first's writing", W, SR | SW, R, SR, false},
        {"second shares the first's writing", W, SR | SW, R, SR | SW, true},
        {"first denies reading", R | W, SW, W, SR | SW, true},
    };
    Write("shared.txt", "content");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string path = PathOf("shared.txt");
        HANDLE first = CreateFileA(path.c_str(), c.firstAccess, c.firstShare, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, first);
        // Skips the case but lets the others run; an ASSERT would end the whole table.
        if (first == INVALID_HANDLE_VALUE) continue;
        HANDLE second = CreateFileA(path.c_str(), c.secondAccess, c.secondShare, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(c.secondOpens, second != INVALID_HANDLE_VALUE);
        if (second != INVALID_HANDLE_VALUE) {
            CloseHandle(second);
        } else {
            EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
        }
        // Must be closed before the next round, or its share mode would decide that case as well.
        CloseHandle(first);
    }
}

TEST_F(SystemFile, ExclusiveOpenInAnotherProcessRefusesOurs) {
    Write("held.txt", "kept intact");
    std::string path = PathOf("held.txt");
    // One pipe for each direction: the child reports that it holds the file, and the parent tells
    // it when to let go.
    int toChild[2], toParent[2];
    ASSERT_EQ(0, pipe(toChild));
    ASSERT_EQ(0, pipe(toParent));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other process holds the file with share mode 0 until told to let go.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        // The result of the open travels to the parent, because a failed expectation in the child
        // would not reach the parent's test result.
        char signal = file != INVALID_HANDLE_VALUE ? 'y' : 'n';
        (void)!write(toParent[1], &signal, 1);
        (void)!read(toChild[0], &signal, 1);
        _exit(CloseHandle(file) ? 0 : 1);
    }
    char signal = 0;
    // Blocks until the child has tried its open. Without this the parent could open the file first
    // and the test would depend on timing.
    ASSERT_EQ(1, read(toParent[0], &signal, 1));
    ASSERT_EQ('y', signal);

    HANDLE reader =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, reader);
    EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
    // A refused CREATE_ALWAYS leaves the held file as it was.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // CREATE_ALWAYS would empty the file, so the share check has to come before any truncation.
    // The read at the end of the test confirms it.
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());

    // The byte's value does not matter; its arrival ends the child's blocking read.
    ASSERT_EQ(1, write(toChild[1], "x", 1));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Possible only after waitpid: by then the child has closed its exclusive handle.
    EXPECT_EQ("kept intact", Read("held.txt"));
}

TEST_F(SystemFile, ErrorCodes) {
    Write("exists.txt", "x");
    mkdir(PathOf("folder").c_str(), 0777);
    ASSERT_EQ(0, symlink(PathOf("exists.txt").c_str(), PathOf("link.txt").c_str()));
    struct Case {
        const char* name;
        std::string path;
        DWORD access, disposition, expectedError;
    };
    // A missing last part and a missing folder give different codes. The byte 0xFC cannot occur in
    // UTF-8, so that name is refused even though CREATE_ALWAYS could otherwise create it.
    const Case kCases[] = {
        {"missing file", PathOf("missing.txt"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"missing folder", PathOf("nofolder/file.txt"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"a folder", PathOf("folder"), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"create new over existing", PathOf("exists.txt"), GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
        {"create new over a link", PathOf("link.txt"), GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
        {"not UTF-8", PathOf("bad\xFCname.txt"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_INVALID_NAME},
        {"empty name", "", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(c.path.c_str(), c.access, 0, nullptr, c.disposition, 0, nullptr));
        EXPECT_EQ(c.expectedError, GetLastError());
    }
    EXPECT_EQ("x", Read("exists.txt")) << "nothing went through the link";
    // A full disk, as /dev/full reports it.
    HANDLE full =
        CreateFileA("/dev/full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, full);
    // Starts at 1, so the zero expected below must have been written by the failing call.
    DWORD written = 1;
    EXPECT_FALSE(WriteFile(full, "x", 1, &written, nullptr));
    EXPECT_EQ(DWORD(ERROR_DISK_FULL), GetLastError());
    EXPECT_EQ(DWORD(0), written);
    CloseHandle(full);
    // The second close of the same handle must be recognised as invalid and not succeed again.
    EXPECT_FALSE(CloseHandle(full));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
}

TEST_F(SystemFile, ReadWriteMoveAndDelete) {
    // '\' separates folders as '/' does; names are UTF-8.
    std::string name =
        "gr\xC3\xBC\xC3\x9F"
        "e.txt";
    // The name's literal is in two pieces because a hex escape takes in all hex digits that
    // follow: without the break, the "e" would become part of \x9F.
    std::string windowsPath = folder_.Folder() + "\\" + name;
    HANDLE file = CreateFileA(windowsPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // CREATE_ALWAYS sets the last error on success too: ERROR_SUCCESS for a new file here,
    // ERROR_ALREADY_EXISTS for a replaced one further down.
    EXPECT_EQ(DWORD(ERROR_SUCCESS), GetLastError());
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(file, "hello", 5, &count, nullptr));
    EXPECT_TRUE(FlushFileBuffers(file));
    char buffer[8];
    EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));  // opened for writing only
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    // Preset to 1 to show that the call fills in the upper half of the size.
    DWORD high = 1;
    EXPECT_EQ(DWORD(5), GetFileSize(file, &high));
    EXPECT_EQ(DWORD(0), high);
    CloseHandle(file);
    // Read builds its path with '/', so finding the text proves that '\' named the same folder and
    // did not become part of the file name.
    EXPECT_EQ("hello", Read(name));

    // CREATE_ALWAYS replaces, and tells that the file was there.
    file = CreateFileA(PathOf(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_EQ(DWORD(0), GetFileSize(file, nullptr));
    CloseHandle(file);

    Write("other.txt", "other");
    // Without the replace flag an existing target stops the move, and the source stays in place
    // for the second attempt.
    EXPECT_FALSE(MoveFileExA(PathOf("other.txt").c_str(), PathOf(name).c_str(), 0));
    EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_TRUE(MoveFileExA(PathOf("other.txt").c_str(), PathOf(name).c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ("other", Read(name));
    EXPECT_TRUE(DeleteFileA(PathOf(name).c_str()));
    EXPECT_FALSE(DeleteFileA(PathOf(name).c_str()));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST_F(SystemFile, AnotherProgramsFlockMakesOpensFailAtOnce) {
    struct Case {
        const char* name;
        int lock;
    };
    // Even a shared lock refuses an open that only reads and shares everything.
    static constexpr Case kCases[] = {{"shared lock", LOCK_SH}, {"exclusive lock", LOCK_EX}};
    Write("locked.txt", "kept");
    const std::string path = PathOf("locked.txt");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Lives for one round, so the lock is gone before the next case and before the final Read.
        vqtest::FlockHolder holder(path, c.lock);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
        EXPECT_FALSE(DeleteFileA(path.c_str()));
        EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
        auto waited = std::chrono::steady_clock::now() - start;
        // The limit covers the open and the delete together.
        EXPECT_LT(waited, std::chrono::milliseconds(100)) << "no waiting for the other program";
    }
    EXPECT_EQ("kept", Read("locked.txt"));
}

TEST_F(SystemFile, TemporaryFileIsPrivateUntilMadePlain) {
    struct Case {
        const char* name;
        DWORD attributes;                // at creation
        mode_t createUmask, plainUmask;  // the umask at creation, and when made plain
        mode_t created, plain;           // the mode after creation, and after attributes without TEMPORARY
    };
    // The plain mode is 0666 without the umask bits: 022 gives 0644 and 027 gives 0640. In the
    // last case the file was created as 0600 under 077 and stays so, although umask 022 would
    // allow 0644.
    static constexpr Case kCases[] = {
        {"temporary under umask 022", FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN, 022, 022, 0600, 0644},
        {"temporary, made plain under umask 027", FILE_ATTRIBUTE_TEMPORARY, 022, 027, 0600, 0640},
        {"plain file is never widened", 0, 077, 022, 0600, 0600},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf(".~temporary");
        // The umask belongs to the whole process, so the old value is kept and put back before the
        // checks.
        const mode_t previous = umask(c.createUmask);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, c.attributes, nullptr);
        struct stat created {
        }, plain{};
        stat(path.c_str(), &created);
        umask(c.plainUmask);
        FILE_BASIC_INFO basic{};
        // NORMAL replaces the attributes and thereby drops TEMPORARY. The times stay zero, which
        // asks for no change to them.
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        EXPECT_TRUE(SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic));
        stat(path.c_str(), &plain);
        umask(previous);
        // Masks off the file type bits, leaving the permissions.
        EXPECT_EQ(c.created, created.st_mode & 07777);
        EXPECT_EQ(c.plain, plain.st_mode & 07777);
        basic.LastWriteTime.QuadPart = 1;
        EXPECT_FALSE(SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) << "times are not kept";
        EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
        CloseHandle(file);
        // The next case uses the same name with CREATE_NEW, which fails if the file is still
        // there.
        DeleteFileA(path.c_str());
    }
}

TEST_F(SystemFile, FinalPathResolvesEveryLink) {
    mkdir(PathOf("sub").c_str(), 0777);
    Write("sub/file.txt", "x");
    // A chain of two links, first to second to sub/file.txt. Relative targets are resolved from
    // the folder that holds the link.
    ASSERT_EQ(0, symlink("sub/file.txt", PathOf("second").c_str()));
    ASSERT_EQ(0, symlink("second", PathOf("first").c_str()));
    // The temporary folder may itself lie behind a link, so the expected path is resolved as well.
    // realpath allocates the result, which is freed once copied.
    char* real = realpath(PathOf("sub/file.txt").c_str(), nullptr);
    const std::string expected = real;
    std::free(real);

    HANDLE file =
        CreateFileA(PathOf("first").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    char small[4];
    // Too small a buffer returns the size with the terminator, while success returns the length
    // without it: for a path of 20 characters, 21 and then 20.
    EXPECT_EQ(DWORD(expected.size() + 1), GetFinalPathNameByHandleA(file, small, sizeof small, FILE_NAME_NORMALIZED))
        << "the size needed";
    char path[PATH_MAX];
    EXPECT_EQ(DWORD(expected.size()), GetFinalPathNameByHandleA(file, path, sizeof path, FILE_NAME_NORMALIZED));
    EXPECT_EQ(expected, path);
    CloseHandle(file);
}

}  // namespace
