// The persistence frame through the test file object: loading and saving by name and through
// streams, the dirty flag, the current name, retries on a file another process holds, and saves
// that fail without harming the existing file. How a save behaves on Linux: the new file private
// and hidden until it is complete, symbolic links kept, other programs' locks, long names.
#include "frame_test_support.h"
#include "client_stream.h"
#include "flock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace frametest {
namespace {

// Gives each test a fresh file object, a folder of its own and short helpers that check the
// HRESULT on the way, so the test bodies can compare plain values.
class FramePersist : public FrameTest {
protected:
    void SetUp() override {
        // The base class goes first, since NewFile needs what it prepares; TearDown runs in the
        // opposite order, so the object is gone before the base cleans up.
        FrameTest::SetUp();
        file_ = NewFile();
        ASSERT_TRUE(file_);
    }
    void TearDown() override {
        file_.Release();
        FrameTest::TearDown();
    }

    std::string PathOf(const char* name) const { return hive_.Folder() + "/" + name; }
    static CComBSTR Wide(const std::string& text) { return CComBSTR(text.c_str()); }
    static void WriteBytes(const std::string& path, const std::string& bytes) {
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file when the helper returns. An existing file is truncated first.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadBytes(const std::string& path) {
        // A file that cannot be opened reads as an empty string, so comparing with non-empty text
        // also proves that the file exists.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names in the test's folder, sorted.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(hive_.Folder()))
            names.push_back(entry.path().filename().string());
        // The order of directory_iterator is unspecified; sorting makes two listings of an
        // unchanged folder compare equal.
        std::sort(names.begin(), names.end());
        return names;
    }
    bool Dirty() {
        VARIANT_BOOL dirty = 0;
        EXPECT_EQ(S_OK, file_->get_IsDirty(&dirty));
        return dirty == VARIANT_TRUE;
    }
    CComBSTR Text() {
        CComBSTR text;
        EXPECT_EQ(S_OK, file_->get_Text(&text));
        return text;
    }
    // The current name with the HRESULT of CurrentFilename.
    std::pair<HRESULT, CComBSTR> CurrentName() {
        // Without a current name the method answers S_FALSE and a null string, so callers look at
        // both halves of the pair.
        CComBSTR name;
        HRESULT hr = file_->get_CurrentFilename(&name);
        return {hr, std::move(name)};
    }
    // Setting the text also sets the dirty flag, which many tests use to reach a state with
    // unsaved edits. The ASSERT leaves just this helper; the calling test goes on after a failure.
    void SetText(const OLECHAR* text) { ASSERT_EQ(S_OK, file_->put_Text(CComBSTR(text))); }
    // The description of the thread's error object, empty when there is none.
    static std::string ErrorDescription() {
        CComPtr<IErrorInfo> info;
        // GetErrorInfo takes the error object away from the thread, so a second call without a new
        // error gives an empty string.
        if (GetErrorInfo(0, &info) != S_OK || !info) return std::string();
        CComBSTR description;
        info->GetDescription(&description);
        std::string narrow;
        // Keeps the low byte of each UTF-16 unit, which is exact for the ASCII descriptions
        // compared here.
        for (UINT i = 0; i < description.Length(); ++i) narrow.push_back(static_cast<char>(description.m_str[i]));
        return narrow;
    }

    CComPtr<IFrameTestFile> file_;
};

TEST_F(FramePersist, LoadRefusesAMissingNameAndKeepsTheName) {
    // Covers a null BSTR and an allocated empty one. Detach hands the second to the loop, which
    // frees it; SysFreeString ignores null, so both take the same path.
    for (BSTR name : {static_cast<BSTR>(nullptr), CComBSTR(OLESTR("")).Detach()}) {
        EXPECT_EQ(E_INVALIDARG, file_->Load(name));
        SysFreeString(name);
    }
    EXPECT_EQ(S_FALSE, CurrentName().first);
    EXPECT_FALSE(CurrentName().second);

    CComQIPtr<IPersistFile> persist(file_);
    // Starts with a non-null value, so the check below proves that GetCurFile wrote null and did
    // not just leave the variable alone.
    LPOLESTR current = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(S_FALSE, persist->GetCurFile(&current));
    EXPECT_EQ(nullptr, current);
}

TEST_F(FramePersist, LoadOfAMissingFileFailsButRemembersTheName) {
    SetText(OLESTR("before"));
    const std::string missing = PathOf("missing.txt");
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), file_->Load(Wide(missing)));
    auto [hr, name] = CurrentName();
    EXPECT_EQ(S_OK, hr);
    // The name is taken over although the load failed, while the text stays as it was: the file
    // could not be opened, so the reader had nothing to store.
    EXPECT_EQ(Wide(missing), name);
    EXPECT_EQ(CComBSTR(OLESTR("before")), Text());
}

TEST_F(FramePersist, LoadReadsTheFileAndClearsTheDirtyFlag) {
    const std::string path = PathOf("a.txt");
    WriteBytes(path, "hello\n");
    SetText(OLESTR("changed"));
    ASSERT_EQ(S_OK, file_->Load(Wide(path)));
    // The reader takes the line without its newline: "hello\n" in the file becomes "hello".
    EXPECT_EQ(CComBSTR(OLESTR("hello")), Text());
    EXPECT_FALSE(Dirty());
    SetText(OLESTR("again"));
    EXPECT_TRUE(Dirty());

    // A reader that fails leaves what it stored, and the flag it set.
    WriteBytes(path, "BAD data\n");
    // Here the file opens and the reader itself refuses the contents, after storing them. So the
    // text changes, unlike with a missing file, and the dirty flag set by "again" is not cleared.
    EXPECT_EQ(NTE_BAD_DATA, file_->Load(Wide(path)));
    EXPECT_EQ(CComBSTR(OLESTR("BAD data")), Text());
    EXPECT_TRUE(Dirty());
}

TEST_F(FramePersist, SaveWithoutAnyNameOnlyRunsTheWriter) {
    SetText(OLESTR("unsaved"));
    const std::vector<std::string> before = FolderNames();
    // With no name there is no place to write to, yet the call succeeds. The flag stays set, since
    // nothing was saved.
    EXPECT_EQ(S_OK, file_->Save());
    EXPECT_TRUE(Dirty());
    EXPECT_EQ(before, FolderNames()) << "nothing is written anywhere";
    // Makes the writer fail, which shows that Save does run it without a name: both the code and
    // the description "refused" come from the writer.
    ASSERT_EQ(S_OK, file_->put_RefuseWrite(VARIANT_TRUE));
    EXPECT_EQ(E_INVALIDARG, file_->Save());
    EXPECT_EQ("refused", ErrorDescription());
}

TEST_F(FramePersist, SaveCopyAsSaveAsAndSaveKeepOrMoveTheCurrentName) {
    const std::string a = PathOf("a.txt"), b = PathOf("b.txt"), c = PathOf("c.txt");
    WriteBytes(a, "original\n");
    ASSERT_EQ(S_OK, file_->Load(Wide(a)));
    SetText(OLESTR("copy"));

    // A copy changes neither the current name nor the dirty flag, so the object still counts as
    // unsaved with respect to a.txt.
    ASSERT_EQ(S_OK, file_->SaveCopyAs(Wide(b)));
    EXPECT_EQ("copy\n", ReadBytes(b));
    EXPECT_EQ(Wide(a), CurrentName().second);
    EXPECT_TRUE(Dirty());

    // SaveAs moves the current name to c.txt and clears the flag; the Save that follows has to go
    // there, and a.txt keeps its first contents to the end.
    ASSERT_EQ(S_OK, file_->SaveAs(Wide(c)));
    EXPECT_EQ("copy\n", ReadBytes(c));
    EXPECT_EQ(Wide(c), CurrentName().second);
    EXPECT_FALSE(Dirty());

    SetText(OLESTR("third"));
    ASSERT_EQ(S_OK, file_->Save());
    EXPECT_EQ("third\n", ReadBytes(c));
    EXPECT_FALSE(Dirty());
    EXPECT_EQ("original\n", ReadBytes(a));
    EXPECT_EQ(S_OK, file_->SaveCopyAs(nullptr)) << "a NULL name acts like Save";
}

TEST_F(FramePersist, RefusingWriterLeavesTheExistingFileAlone) {
    const std::string a = PathOf("a.txt");
    WriteBytes(a, "original\n");
    ASSERT_EQ(S_OK, file_->Load(Wide(a)));
    SetText(OLESTR("new"));
    ASSERT_EQ(S_OK, file_->put_RefuseWrite(VARIANT_TRUE));
    EXPECT_EQ(E_INVALIDARG, file_->Save());
    // Saving under the file's own name takes the same course as Save: the writer's refusal comes
    // before the old contents are touched.
    EXPECT_EQ(E_INVALIDARG, file_->SaveAs(Wide(a)));
    EXPECT_EQ("original\n", ReadBytes(a));
    EXPECT_TRUE(Dirty());
}

TEST_F(FramePersist, SaveAsToAnUncreatablePathStillRemembersTheName) {
    const std::string path = PathOf("no-such-folder/x.txt");
    SetText(OLESTR("x"));
    // The code is about the path and not the file, because the folder is what is missing. The name
    // is kept even though no file came into being.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), file_->SaveAs(Wide(path)));
    EXPECT_EQ(Wide(path), CurrentName().second);
    EXPECT_TRUE(Dirty()) << "nothing was saved";
}

// A name with an unpaired surrogate has no exact UTF-8 form: it is refused, and no file under a
// converted name (U+FFFD in its place) is read or written.
TEST_F(FramePersist, NamesWithAnUnpairedSurrogateAreRefused) {
    struct Case {
        const char* name;
        // Kept as UTF-16, because a lone surrogate cannot be carried through the narrow path
        // helpers.
        std::u16string suffix;
    };
    const Case cases[] = {
        {"high surrogate at the end", u"\xD800"},
        {"low surrogate alone", u"\xDC00x.txt"},
        {"high surrogate before a letter", u"\xDBFFx.txt"},
    };
    SetText(OLESTR("x"));
    // Taken before the decoy file is written, so the decoy has to be removed again before the two
    // listings are compared.
    const std::vector<std::string> before = FolderNames();
    const std::string replaced = PathOf("a\xEF\xBF\xBDx.txt");  // what a lenient conversion would open
    // The decoy bears the name that the second and third case would get from a lenient conversion.
    // Loading it would give the reader's error and the text "BAD", so the expected code and the
    // unchanged "x" show that it was not opened.
    WriteBytes(replaced, "BAD\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string name = std::u16string(Wide(PathOf("a")).m_str) + c.suffix;
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_NAME), file_->SaveCopyAs(CComBSTR(name.c_str())));
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_NAME), file_->Load(CComBSTR(name.c_str())));
        EXPECT_EQ(CComBSTR(OLESTR("x")), Text());
    }
    std::filesystem::remove(replaced);
    EXPECT_EQ(before, FolderNames());
}

TEST_F(FramePersist, InterruptedWriteKeepsTheOldFile) {
    const std::string a = PathOf("a.txt");
    WriteBytes(a, "original\n");
    ASSERT_EQ(S_OK, file_->Load(Wide(a)));
    // 4096 characters are far above the limit of 64 bytes set below, so the write is sure to break
    // off.
    SetText(CComBSTR(std::string(4096, 'x').c_str()));

    // Writes past 64 bytes fail from here on (the test runs in a process of its own).
    std::signal(SIGXFSZ, SIG_IGN);
    // The signal has to be ignored first: by default SIGXFSZ ends the process, whereas now the
    // write just returns an error that the save can report.
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    // Lowers the soft limit and leaves the hard one, so the old value can be restored without
    // special rights.
    limited.rlim_cur = 64;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    HRESULT hr = file_->Save();
    // Restored before the checks, so that files written from here on, such as a test report, are
    // not cut off as well.
    setrlimit(RLIMIT_FSIZE, &previous);

    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), hr);
    EXPECT_EQ("original\n", ReadBytes(a));
    EXPECT_TRUE(Dirty()) << "the edits were not saved";
    // A failed save must also clear away its own new file, whose name ends in ".tmp".
    for (const std::string& name : FolderNames()) EXPECT_EQ(std::string::npos, name.find(".tmp")) << name;
}

TEST_F(FramePersist, SaveKeepsTheAccessRightsOfTheFileItReplaces) {
    namespace fs = std::filesystem;
    const std::string a = PathOf("a.txt"), b = PathOf("b.txt");
    WriteBytes(a, "original\n");
    WriteBytes(b, "other\n");
    // The two files get different rights, 0600 and 0640. The group bit on b.txt shows that the
    // mode is taken from the replaced file and is not just the private mode a save's new file
    // starts with.
    fs::permissions(a, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(b, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(S_OK, file_->Load(Wide(a)));
    SetText(OLESTR("saved"));

    ASSERT_EQ(S_OK, file_->Save());
    ASSERT_EQ(S_OK, file_->SaveCopyAs(Wide(b)));
    EXPECT_EQ("saved\n", ReadBytes(a));
    EXPECT_EQ("saved\n", ReadBytes(b));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(a).permissions());
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, fs::status(b).permissions());
}

// Holds the file open with share mode 0 in a second process for the given time.
class ExclusiveHolder : public vqtest::HeldByAnotherProcess {
public:
    ExclusiveHolder(const std::string& path, int milliseconds)
        : HeldByAnotherProcess(
              [&] {
                  // Share mode 0 shuts out other opens through this interface. The handle is left
                  // open on purpose, since the hold lasts as long as it does.
                  return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                     nullptr) != INVALID_HANDLE_VALUE;
              },
              milliseconds) {}
};

TEST_F(FramePersist, LoadAndSaveRetryAFileThatAnotherProcessHolds) {
    const std::string path = PathOf("held.txt");
    WriteBytes(path, "held\n");
    struct Case {
        const char* name;
        int holdMs;
        HRESULT expected;
    };
    // The hold of 1500 ms must exceed the upper bound of 1200 ms below, so a load that simply
    // waited for the release would be noticed. 150 ms lies within the retries, which last at least
    // about 290 ms.
    const Case kCases[] = {
        {"held past the retries", 1500, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)},
        {"released during the retries", 150, S_OK},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ExclusiveHolder holder(path, c.holdMs);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.expected, file_->Load(Wide(path)));
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The lower bound for success is 100 and not 150, because the clock starts after the
        // holder is set up and part of its time may have passed. A failure has to use up the
        // retries, hence 290.
        EXPECT_GE(waited.count(), c.expected == S_OK ? 100 : 290);
        EXPECT_LT(waited.count(), 1200);
    }

    // Saving waits the same way, and a file that stays held keeps its bytes.
    SetText(OLESTR("replacement"));
    ExclusiveHolder holder(path, 1500);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), file_->SaveAs(Wide(path)));
    // ReadBytes uses a plain file stream and not CreateFileA, so the share mode does not keep it
    // from looking while the file is held.
    EXPECT_EQ("held\n", ReadBytes(path));
}

TEST_F(FramePersist, StreamLoadAndSaveWorkOnTheClientsStream) {
    CComQIPtr<IPersistStreamInit> persist(file_);
    ASSERT_TRUE(persist);
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(S_OK, stream->Write("abc\nrest", 8, nullptr));
    LARGE_INTEGER zero{};
    // The write left the position at the end; without going back the reader would find nothing.
    ASSERT_EQ(S_OK, stream->Seek(zero, STREAM_SEEK_SET, nullptr));

    SetText(OLESTR("x"));
    ASSERT_EQ(S_OK, persist->Load(stream));
    EXPECT_EQ(CComBSTR(OLESTR("abc")), Text());
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    ULARGE_INTEGER position{};
    ASSERT_EQ(S_OK, stream->Seek(zero, STREAM_SEEK_CUR, &position));
    // "abc\n" is 4 bytes, so "rest" stays unread for the client. A reader that buffers ahead has
    // to put the stream back to this point.
    EXPECT_EQ(4u, position.QuadPart) << "the stream stands right after what the reader consumed";

    SetText(OLESTR("out"));
    CComPtr<IStream> target;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &target));
    // FALSE asks for the dirty flag to be kept, so it still reads S_OK, meaning changed; the
    // second save passes TRUE and clears it.
    ASSERT_EQ(S_OK, persist->Save(target, FALSE));
    EXPECT_EQ(S_OK, persist->IsDirty());
    ASSERT_EQ(S_OK, persist->Save(target, TRUE));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    STATSTG stat{};
    ASSERT_EQ(S_OK, target->Stat(&stat, STATFLAG_NONAME));
    // "out\n" is 4 bytes, and the second save continues where the first ended: 2 x 4 = 8.
    EXPECT_EQ(8u, stat.cbSize.QuadPart) << "both saves reached the stream: out\\n twice";

    EXPECT_EQ(E_POINTER, persist->Load(nullptr));
    EXPECT_EQ(E_POINTER, persist->Save(nullptr, TRUE));
}

TEST_F(FramePersist, PlainQueriesAnswerWithoutTouchingTheObject) {
    SetText(OLESTR("kept"));
    CComQIPtr<IPersistStreamInit> streamInit(file_);
    CComQIPtr<IPersistStream> stream(file_);
    CComQIPtr<IPersistFile> persistFile(file_);
    CComQIPtr<IPersist> persist(file_);
    ASSERT_TRUE(streamInit && stream && persistFile && persist);

    // InitNew succeeds but resets nothing: text and dirty flag stay as they were.
    EXPECT_EQ(S_OK, streamInit->InitNew());
    EXPECT_EQ(CComBSTR(OLESTR("kept")), Text());
    EXPECT_TRUE(Dirty());
    ULARGE_INTEGER size{};
    EXPECT_EQ(E_NOTIMPL, streamInit->GetSizeMax(&size));
    EXPECT_EQ(E_NOTIMPL, stream->GetSizeMax(&size));
    EXPECT_EQ(S_OK, persistFile->SaveCompleted(nullptr));
    EXPECT_EQ(S_OK, stream->IsDirty());
    EXPECT_EQ(S_OK, persistFile->IsDirty());

    // GetClassID is reached through different interfaces of the same object and has to give the
    // same class id each time.
    for (IPersist* each :
         {static_cast<IPersist*>(persist.p), static_cast<IPersist*>(stream.p), static_cast<IPersist*>(persistFile.p)}) {
        CLSID clsid{};
        EXPECT_EQ(S_OK, each->GetClassID(&clsid));
        EXPECT_EQ(CLSID_FrameTestFile, clsid);
        EXPECT_EQ(E_POINTER, each->GetClassID(nullptr));
    }
    EXPECT_EQ(E_POINTER, file_->get_IsDirty(nullptr));
    EXPECT_EQ(E_POINTER, file_->get_CurrentFilename(nullptr));
}

// ---- how a save behaves on Linux -------------------------------------------------------------

// The permission bits of the file or link at the path (the link's own for a link).
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    // Gives 0 when the path cannot be examined. No case expects mode 0, so a missing file fails
    // the comparison.
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The names in a folder that a save's new file would carry.
std::vector<std::string> LeftoversIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind with start position 0 can match at the beginning alone, which makes it a prefix
        // test.
        if (name.rfind(".~vq", 0) == 0) names.push_back(name);
    }
    return names;
}

// What the signal handler of SaveObserver works with and finds; the handler runs in the saving
// thread, synchronously within the save.
struct ObservedSave {
    // The descriptors, the target's name and createTarget are set by the observer before the save;
    // the remaining fields are results. The names are fixed arrays, since the handler must not
    // allocate memory.
    int folder = -1;
    int watch = -1;
    char target[256] = {};
    bool createTarget = false;
    bool created = false;
    char name[256] = {};
    mode_t mode = 0;
    bool targetExisted = false;
};
// A signal handler gets no context pointer, so its data has to be global. That allows one
// SaveObserver at a time.
ObservedSave gObserved;

// Whether the name has the form of a save's new file: ".~vq", 8 lowercase hex digits, ".tmp".
bool IsSavesNewFileName(const std::string& name) {
    // The parts are 4 + 8 + 4 = 16 characters, as in ".~vq0123abcd.tmp". The search from position
    // 4 has to stop at 12, the dot, which proves that the eight characters between are lowercase
    // hex digits.
    return name.size() == 16 && name.rfind(".~vq", 0) == 0 && name.compare(12, 4, ".tmp") == 0 &&
           name.find_first_not_of("0123456789abcdef", 4) == 12;
}

// Looks into a folder while a save runs in this thread. An inotify watch on the folder signals
// this thread as soon as a name is created there, that is right after the save's open of its new
// file returns and before a byte is written; the handler records the new file's name and mode and
// what stands under the target's name at that moment, and can create the target's name as
// another program might meanwhile.
class SaveObserver {
public:
    // A copy of the results that stays valid after the observer is gone and the global state is
    // reset for the next one.
    struct Seen {
        bool created = false;  // a save's new file appeared in the folder
        std::string name;
        mode_t mode = 0;  // its permission bits when it appeared
        bool targetExisted = false;
    };

    SaveObserver(const std::string& folder, const std::string& targetName, bool createTarget) {
        // Clears the results of an earlier observer before the new handler can run.
        gObserved = ObservedSave{};
        std::snprintf(gObserved.target, sizeof gObserved.target, "%s", targetName.c_str());
        gObserved.createTarget = createTarget;
        gObserved.folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        gObserved.watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        struct sigaction action {};
        action.sa_handler = OnCreate;
        // SA_RESTART lets system calls of the save that the signal interrupts go on, where this is
        // supported, so that watching does not itself make a save fail with EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGIO, &action, &previous_);
        // Directs SIGIO at this thread and not at the process, so the handler interrupts the
        // thread that is saving and holds it until the look into the folder is done.
        f_owner_ex owner{F_OWNER_TID, gettid()};
        // The order counts: watch first, then the owner, and O_ASYNC last, so signals start when
        // their receiver is known. F_SETFL replaces the status flags, so O_NONBLOCK has to be
        // given again.
        ready_ = gObserved.folder >= 0 && gObserved.watch >= 0 &&
                 inotify_add_watch(gObserved.watch, folder.c_str(), IN_CREATE) >= 0 &&
                 fcntl(gObserved.watch, F_SETOWN_EX, &owner) == 0 &&
                 fcntl(gObserved.watch, F_SETFL, O_ASYNC | O_NONBLOCK) == 0;
    }
    ~SaveObserver() {
        // Closing the watch ends the signals before the old handler comes back. The other way
        // round, a late SIGIO could meet the default action, which ends the process.
        close(gObserved.watch);
        close(gObserved.folder);
        sigaction(SIGIO, &previous_, nullptr);
    }
    SaveObserver(const SaveObserver&) = delete;
    SaveObserver& operator=(const SaveObserver&) = delete;

    // A test that gets false here must not save; the tests use E_UNEXPECTED in place of the save's
    // result, so a broken setup fails and does not pass unseen.
    bool Ready() const { return ready_; }
    Seen Result() const { return {gObserved.created, gObserved.name, gObserved.mode, gObserved.targetExisted}; }

private:
    // Only system calls that may run in a signal handler.
    static void OnCreate(int) {
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        // Reads until the queue is empty. The descriptor is non-blocking, so read then returns -1
        // and the loop ends instead of hanging the save.
        while ((length = read(gObserved.watch, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // Events vary in length: len counts the name with its padding. The step comes
                // before the continue below, which would otherwise loop on the same event.
                at += sizeof(inotify_event) + event->len;
                // Keeps the first matching name and ignores later ones, including the event for
                // the target file that this handler may create itself.
                if (gObserved.created || event->len == 0 || std::strncmp(event->name, ".~vq", 4) != 0) continue;
                std::strncpy(gObserved.name, event->name, sizeof gObserved.name - 1);
                struct stat info {};
                if (fstatat(gObserved.folder, gObserved.name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                    gObserved.mode = info.st_mode & 07777;
                // Has to come before the target is created below, or the handler would report its
                // own file. The link itself is examined, so a link to no file counts as existing.
                gObserved.targetExisted = fstatat(gObserved.folder, gObserved.target, &info, AT_SYMLINK_NOFOLLOW) == 0;
                if (gObserved.createTarget) {
                    // O_EXCL makes the open fail if the name is already taken, so the handler
                    // cannot alter a file that was there before.
                    int theirs =
                        openat(gObserved.folder, gObserved.target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                    if (theirs >= 0) {
                        (void)!write(theirs, "theirs\n", 7);
                        close(theirs);
                    }
                }
                gObserved.created = true;
            }
        }
    }

    struct sigaction previous_ {};
    bool ready_ = false;
};

TEST_F(FramePersist, NewFileIsPrivateUntilItTakesTheTargetsPlace) {
    struct Case {
        const char* name;
        bool exists;
        // Used when exists is true, and then finalMode has to equal it whatever the umask. For a
        // new file finalMode is 0666 without the umask's bits: 022 gives 0644, 077 gives 0600, 002
        // gives 0664.
        mode_t existingMode;
        mode_t umask;
        mode_t finalMode;
    };
    static constexpr Case kCases[] = {
        {"new file under umask 022", false, 0, 022, 0644}, {"new file under umask 077", false, 0, 077, 0600},
        {"new file under umask 002", false, 0, 002, 0664}, {"file of mode 0640", true, 0640, 022, 0640},
        {"file of mode 0604", true, 0604, 077, 0604},
    };
    const std::string folder = PathOf("out"), target = folder + "/payments.dta";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    SetText(OLESTR("payments"));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Clears the result of the previous case, so that "new file" is true again; remove does
        // not mind if there is nothing.
        std::filesystem::remove(target);
        if (c.exists) {
            WriteBytes(target, "old\n");
            // chmod sets the exact mode, whereas the mode given at creation would be reduced by
            // the umask.
            ASSERT_EQ(0, chmod(target.c_str(), c.existingMode));
        }
        const mode_t previous = umask(c.umask);
        HRESULT hr;
        SaveObserver::Seen seen;
        {
            SaveObserver observer(folder, "payments.dta", false);
            hr = observer.Ready() ? file_->SaveCopyAs(Wide(target)) : E_UNEXPECTED;
            seen = observer.Result();
        }
        // Put back before the ASSERT lines, which may leave the test; the umask holds for the
        // whole process.
        umask(previous);
        ASSERT_EQ(S_OK, hr);
        ASSERT_TRUE(seen.created);
        // 0600 is expected in all cases, even where the final mode is wider, so the rights are
        // widened after the file was created.
        EXPECT_EQ(0600u, seen.mode) << "while the bank data is written";
        EXPECT_EQ(c.finalMode, ModeOf(target));
        EXPECT_EQ("payments\n", ReadBytes(target));
    }
}

TEST_F(FramePersist, NewFileAppearsUnderItsNameOnlyWhenComplete) {
    struct Case {
        const char* name;
        bool danglingLink;      // a link to no file stands under the name
        bool createdMeanwhile;  // another program creates the name while the save writes
        HRESULT expected;
    };
    // In both refused cases the new file was begun, as seen.created shows, so the refusal comes at
    // the last step, when the name turns out to be taken.
    const Case kCases[] = {
        {"nothing in the way", false, false, S_OK},
        {"another program creates the name meanwhile", false, true, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)},
        {"a link to no file", true, false, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)},
    };
    SetText(OLESTR("payments"));
    int number = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so neither links nor files of the previous one stand in the
        // way.
        const std::string folder = PathOf(("new" + std::to_string(++number)).c_str());
        const std::string target = folder + "/payments.dta";
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        if (c.danglingLink) std::filesystem::create_symlink("nowhere.dta", target);
        HRESULT hr;
        SaveObserver::Seen seen;
        {
            SaveObserver observer(folder, "payments.dta", c.createdMeanwhile);
            hr = observer.Ready() ? file_->SaveCopyAs(Wide(target)) : E_UNEXPECTED;
            seen = observer.Result();
        }
        EXPECT_EQ(c.expected, hr);
        ASSERT_TRUE(seen.created);
        // With createdMeanwhile the value is still false, because the handler looks before it
        // creates the file.
        EXPECT_EQ(c.danglingLink, seen.targetExisted) << "no empty file under the name while the save writes";
        if (c.danglingLink) {
            EXPECT_EQ("nowhere.dta", std::filesystem::read_symlink(target).string());
        } else {
            // The other program's file must survive with its own bytes: a save that began without
            // a target must not replace one that has appeared since.
            EXPECT_EQ(c.createdMeanwhile ? "theirs\n" : "payments\n", ReadBytes(target));
        }
        EXPECT_TRUE(LeftoversIn(folder).empty());
    }
}

TEST_F(FramePersist, SavesUnderEveryNameTheFolderTakes) {
    struct Case {
        const char* name;
        std::u16string fileName;
    };
    // 255 bytes is the usual limit for a name on Linux. 251 + 4 = 255; with umlauts, which take
    // two bytes each in UTF-8, 123 x 2 + 9 = 255. A new file named after the target with something
    // added would exceed it.
    const Case kCases[] = {
        {"one character", u"a"},
        {"255 bytes", std::u16string(251, u'n') + u".dta"},
        {"255 bytes with umlauts", std::u16string(123, u'\u00FC') + u"xname.dta"},
    };
    const std::string folder = hive_.Folder();
    const std::u16string wideFolder(folder.begin(), folder.end());  // the test's folders are ASCII
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CComBSTR path((wideFolder + u"/" + c.fileName).c_str());
        SetText(OLESTR("first"));
        ASSERT_EQ(S_OK, file_->SaveAs(path)) << "as a new file";
        SetText(OLESTR("second"));
        SaveObserver::Seen seen;
        HRESULT hr;
        {
            // The target's name is left empty, since this test uses nothing but the name of the
            // new file.
            SaveObserver observer(folder, "", false);
            hr = observer.Ready() ? file_->Save() : E_UNEXPECTED;
            seen = observer.Result();
        }
        ASSERT_EQ(S_OK, hr) << "over the existing file";
        // The name has 16 characters however long the target's is, so the longest names can be
        // saved too.
        EXPECT_TRUE(IsSavesNewFileName(seen.name)) << seen.name;
        ASSERT_EQ(S_OK, file_->Load(path));
        EXPECT_EQ(CComBSTR(OLESTR("second")), Text());
    }
    EXPECT_TRUE(LeftoversIn(folder).empty());
}

TEST_F(FramePersist, SaveThroughALinkSavesTheFileItPointsTo) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // Listed from the link that the test opens to the last one, whose target is the real file.
        // Relative targets count from the folder that holds the link.
        std::vector<std::pair<std::string, std::string>> links;  // link name, where it points
        bool absolute;                                           // the first link holds an absolute path
    };
    const Case kCases[] = {
        {"link beside its file", {{"link.dta", "file.dta"}}, false},
        {"link into another folder", {{"link.dta", "sub/file.dta"}}, false},
        {"absolute link", {{"link.dta", "sub/file.dta"}}, true},
        {"link to a link", {{"link.dta", "second.dta"}, {"second.dta", "sub/file.dta"}}, false},
    };
    int number = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string folder = PathOf(("links" + std::to_string(++number)).c_str());
        ASSERT_TRUE(fs::create_directories(folder + "/sub"));
        const std::string file = folder + "/" + c.links.back().second;
        WriteBytes(file, "old\n");
        ASSERT_EQ(0, chmod(file.c_str(), 0640));
        for (const auto& [link, pointsTo] : c.links)
            fs::create_symlink(c.absolute ? folder + "/" + pointsTo : pointsTo, folder + "/" + link);
        const std::string link = folder + "/" + c.links.front().first;

        ASSERT_EQ(S_OK, file_->Load(Wide(link)));
        SetText(OLESTR("saved"));
        HRESULT hr;
        SaveObserver::Seen seen;
        {
            // Watches the folder of the real file and not the link's. If the new file were made
            // beside the link, seen.created would stay false in the cases with "sub".
            SaveObserver observer(fs::path(file).parent_path().string(), "file.dta", false);
            hr = observer.Ready() ? file_->Save() : E_UNEXPECTED;
            seen = observer.Result();
        }
        ASSERT_EQ(S_OK, hr);
        EXPECT_TRUE(seen.created) << "the new file lies beside the file it replaces";
        EXPECT_EQ("saved\n", ReadBytes(file));
        EXPECT_EQ(0640u, ModeOf(file));
        for (const auto& [name, pointsTo] : c.links) {
            ASSERT_TRUE(fs::is_symlink(folder + "/" + name)) << name;
            // The links must still hold their former text, absolute or relative. A save that
            // replaced the name it was given would leave a plain file in place of the first link.
            EXPECT_EQ(c.absolute && name == c.links.front().first ? folder + "/" + pointsTo : pointsTo,
                      fs::read_symlink(folder + "/" + name).string());
        }
        // The current name stays the link's path as the client gave it; following the link is a
        // matter of the save alone.
        EXPECT_EQ(Wide(link), CurrentName().second);
        EXPECT_TRUE(LeftoversIn(folder).empty());
        EXPECT_TRUE(LeftoversIn(folder + "/sub").empty());
    }
}

TEST_F(FramePersist, AnotherProgramsLockFailsLoadAndSaveAfterTheRetries) {
    struct Case {
        const char* name;
        // The lock type for flock. Even a shared lock has to stop a load, so both types are tried
        // in both directions.
        int lock;
        bool save;
    };
    static constexpr Case kCases[] = {
        {"shared lock, load", LOCK_SH, false},
        {"exclusive lock, load", LOCK_EX, false},
        {"shared lock, save", LOCK_SH, true},
        {"exclusive lock, save", LOCK_EX, true},
    };
    const std::string path = PathOf("locked.dta");
    WriteBytes(path, "held\n");
    SetText(OLESTR("replacement"));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Lives for one case, so the next case starts without its lock, and the load after the
        // loop finds the file free.
        vqtest::FlockHolder holder(path, c.lock);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION),
                  c.save ? file_->SaveCopyAs(Wide(path)) : file_->Load(Wide(path)));
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_GE(waited.count(), 290) << "the retries apply";
        EXPECT_LT(waited.count(), 1200);
        // flock is advisory: ReadBytes takes no lock itself, so it can read the file while the
        // holder still has it.
        EXPECT_EQ("held\n", ReadBytes(path));
    }
    EXPECT_EQ(S_OK, file_->Load(Wide(path))) << "once the lock is gone";
}

TEST_F(FramePersist, FailedSaveKeepsTheEditsUnsaved) {
    struct Case {
        const char* name;
        bool stream;  // through IPersistStreamInit, else SaveAs
        bool failing;
        // 5 characters stay in the buffer until the final write, while 40000 exceed 16384, so
        // there the first write, the failing one, happens while the writer is still running.
        size_t textLength;  // beyond 16384 bytes the writer itself writes into the client's stream
        HRESULT expected;
    };
    const Case kCases[] = {
        {"file saved", false, false, 5, S_OK},
        {"file in a folder that does not exist", false, true, 5, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {"stream saved", true, false, 5, S_OK},
        {"stream that fails the final write", true, true, 5, STG_E_MEDIUMFULL},
        {"stream that fails a write of the writer", true, true, 40000, STG_E_MEDIUMFULL},
    };
    CComQIPtr<IPersistStreamInit> persist(file_);
    ASSERT_TRUE(persist);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetText(CComBSTR(std::string(c.textLength, 'x').c_str()));
        // The precondition of the case: without unsaved edits the check after the save could not
        // tell a kept flag from one that was clear all along.
        ASSERT_TRUE(Dirty());
        vqtest::ClientStream stream;
        // 1 makes the first write fail, 0 none. The code of the failing write has to reach the
        // caller unchanged.
        stream.failWriteNumber = c.failing ? 1 : 0;
        const std::string path = PathOf(c.failing ? "missing/x.dta" : "x.dta");
        EXPECT_EQ(c.expected, c.stream ? persist->Save(&stream, TRUE) : file_->SaveAs(Wide(path)));
        EXPECT_EQ(c.failing, Dirty());
        if (!c.failing) {
            // The writer adds a newline, so 5 characters of text give 6 bytes in the stream or the
            // file.
            EXPECT_EQ(c.textLength + 1, c.stream ? stream.data.size() : ReadBytes(path).size());
        }
    }
}

}  // namespace
}  // namespace frametest
