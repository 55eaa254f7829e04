// The persistence frame through the test file object: loading and saving by name and through
// streams, the dirty flag, the current name, retries on a file another process holds, and saves
// that fail without harming the existing file.
#include "frame_test_support.h"
#include "client_stream.h"
#include "flock_holder.h"

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace frametest {
namespace {

class FramePersist : public FrameTest {
protected:
    void SetUp() override {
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
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names in the test's folder, sorted.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(hive_.Folder()))
            names.push_back(entry.path().filename().string());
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
        CComBSTR name;
        HRESULT hr = file_->get_CurrentFilename(&name);
        return {hr, std::move(name)};
    }
    void SetText(const OLECHAR* text) { ASSERT_EQ(S_OK, file_->put_Text(CComBSTR(text))); }
    // The description of the thread's error object, empty when there is none.
    static std::string ErrorDescription() {
        CComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, &info) != S_OK || !info) return std::string();
        CComBSTR description;
        info->GetDescription(&description);
        std::string narrow;
        for (UINT i = 0; i < description.Length(); ++i) narrow.push_back(static_cast<char>(description.m_str[i]));
        return narrow;
    }

    CComPtr<IFrameTestFile> file_;
};

TEST_F(FramePersist, LoadRefusesAMissingNameAndKeepsTheName) {
    for (BSTR name : {static_cast<BSTR>(nullptr), CComBSTR(OLESTR("")).Detach()}) {
        EXPECT_EQ(E_INVALIDARG, file_->Load(name));
        SysFreeString(name);
    }
    EXPECT_EQ(S_FALSE, CurrentName().first);
    EXPECT_FALSE(CurrentName().second);

    CComQIPtr<IPersistFile> persist(file_);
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
    EXPECT_EQ(Wide(missing), name);
    EXPECT_EQ(CComBSTR(OLESTR("before")), Text());
}

TEST_F(FramePersist, LoadReadsTheFileAndClearsTheDirtyFlag) {
    const std::string path = PathOf("a.txt");
    WriteBytes(path, "hello\n");
    SetText(OLESTR("changed"));
    ASSERT_EQ(S_OK, file_->Load(Wide(path)));
    EXPECT_EQ(CComBSTR(OLESTR("hello")), Text());
    EXPECT_FALSE(Dirty());
    SetText(OLESTR("again"));
    EXPECT_TRUE(Dirty());

    // A reader that fails leaves what it stored, and the flag it set.
    WriteBytes(path, "BAD data\n");
    EXPECT_EQ(NTE_BAD_DATA, file_->Load(Wide(path)));
    EXPECT_EQ(CComBSTR(OLESTR("BAD data")), Text());
    EXPECT_TRUE(Dirty());
}

TEST_F(FramePersist, SaveWithoutAnyNameOnlyRunsTheWriter) {
    SetText(OLESTR("unsaved"));
    const std::vector<std::string> before = FolderNames();
    EXPECT_EQ(S_OK, file_->Save());
    EXPECT_TRUE(Dirty());
    EXPECT_EQ(before, FolderNames()) << "nothing is written anywhere";
    ASSERT_EQ(S_OK, file_->put_RefuseWrite(VARIANT_TRUE));
    EXPECT_EQ(E_INVALIDARG, file_->Save());
    EXPECT_EQ("refused", ErrorDescription());
}

TEST_F(FramePersist, SaveCopyAsSaveAsAndSaveKeepOrMoveTheCurrentName) {
    const std::string a = PathOf("a.txt"), b = PathOf("b.txt"), c = PathOf("c.txt");
    WriteBytes(a, "original\n");
    ASSERT_EQ(S_OK, file_->Load(Wide(a)));
    SetText(OLESTR("copy"));

    ASSERT_EQ(S_OK, file_->SaveCopyAs(Wide(b)));
    EXPECT_EQ("copy\n", ReadBytes(b));
    EXPECT_EQ(Wide(a), CurrentName().second);
    EXPECT_TRUE(Dirty());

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
    EXPECT_EQ(E_INVALIDARG, file_->SaveAs(Wide(a)));
    EXPECT_EQ("original\n", ReadBytes(a));
    EXPECT_TRUE(Dirty());
}

TEST_F(FramePersist, SaveAsToAnUncreatablePathStillRemembersTheName) {
    const std::string path = PathOf("no-such-folder/x.txt");
    SetText(OLESTR("x"));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), file_->SaveAs(Wide(path)));
    EXPECT_EQ(Wide(path), CurrentName().second);
    EXPECT_TRUE(Dirty()) << "nothing was saved";
}

// A name with an unpaired surrogate has no exact UTF-8 form: it is refused, and no file under a
// converted name (U+FFFD in its place) is read or written.
TEST_F(FramePersist, NamesWithAnUnpairedSurrogateAreRefused) {
    struct Case {
        const char* name;
        std::u16string suffix;
    };
    const Case cases[] = {
        {"high surrogate at the end", u"\xD800"},
        {"low surrogate alone", u"\xDC00x.txt"},
        {"high surrogate before a letter", u"\xDBFFx.txt"},
    };
    SetText(OLESTR("x"));
    const std::vector<std::string> before = FolderNames();
    const std::string replaced = PathOf("a\xEF\xBF\xBDx.txt");  // what a lenient conversion would open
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
    SetText(CComBSTR(std::string(4096, 'x').c_str()));

    // Writes past 64 bytes fail from here on (the test runs in a process of its own).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = 64;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    HRESULT hr = file_->Save();
    setrlimit(RLIMIT_FSIZE, &previous);

    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), hr);
    EXPECT_EQ("original\n", ReadBytes(a));
    EXPECT_TRUE(Dirty()) << "the edits were not saved";
    for (const std::string& name : FolderNames()) EXPECT_EQ(std::string::npos, name.find(".tmp")) << name;
}

TEST_F(FramePersist, SaveNeverWritesThroughAnExistingFileBesideTheTarget) {
    const std::string a = PathOf("a.txt"), victim = PathOf("victim.txt");
    WriteBytes(victim, "untouched\n");
    // A link where the save would first put its new file.
    const std::string taken = a + ".~" + std::to_string(getpid()) + "-0.tmp";
    std::filesystem::create_symlink(victim, taken);
    SetText(OLESTR("saved"));
    ASSERT_EQ(S_OK, file_->SaveAs(Wide(a)));
    EXPECT_EQ("saved\n", ReadBytes(a));
    EXPECT_EQ("untouched\n", ReadBytes(victim));
    EXPECT_TRUE(std::filesystem::is_symlink(taken));
}

TEST_F(FramePersist, SaveKeepsTheAccessRightsOfTheFileItReplaces) {
    namespace fs = std::filesystem;
    const std::string a = PathOf("a.txt"), b = PathOf("b.txt");
    WriteBytes(a, "original\n");
    WriteBytes(b, "other\n");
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
        EXPECT_GE(waited.count(), c.expected == S_OK ? 100 : 290);
        EXPECT_LT(waited.count(), 1200);
    }

    // Saving waits the same way, and a file that stays held keeps its bytes.
    SetText(OLESTR("replacement"));
    ExclusiveHolder holder(path, 1500);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), file_->SaveAs(Wide(path)));
    EXPECT_EQ("held\n", ReadBytes(path));
}

TEST_F(FramePersist, StreamLoadAndSaveWorkOnTheClientsStream) {
    CComQIPtr<IPersistStreamInit> persist(file_);
    ASSERT_TRUE(persist);
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(S_OK, stream->Write("abc\nrest", 8, nullptr));
    LARGE_INTEGER zero{};
    ASSERT_EQ(S_OK, stream->Seek(zero, STREAM_SEEK_SET, nullptr));

    SetText(OLESTR("x"));
    ASSERT_EQ(S_OK, persist->Load(stream));
    EXPECT_EQ(CComBSTR(OLESTR("abc")), Text());
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    ULARGE_INTEGER position{};
    ASSERT_EQ(S_OK, stream->Seek(zero, STREAM_SEEK_CUR, &position));
    EXPECT_EQ(4u, position.QuadPart) << "the stream stands right after what the reader consumed";

    SetText(OLESTR("out"));
    CComPtr<IStream> target;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &target));
    ASSERT_EQ(S_OK, persist->Save(target, FALSE));
    EXPECT_EQ(S_OK, persist->IsDirty());
    ASSERT_EQ(S_OK, persist->Save(target, TRUE));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    STATSTG stat{};
    ASSERT_EQ(S_OK, target->Stat(&stat, STATFLAG_NONAME));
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

    EXPECT_EQ(S_OK, streamInit->InitNew());
    EXPECT_EQ(CComBSTR(OLESTR("kept")), Text());
    EXPECT_TRUE(Dirty());
    ULARGE_INTEGER size{};
    EXPECT_EQ(E_NOTIMPL, streamInit->GetSizeMax(&size));
    EXPECT_EQ(E_NOTIMPL, stream->GetSizeMax(&size));
    EXPECT_EQ(S_OK, persistFile->SaveCompleted(nullptr));
    EXPECT_EQ(S_OK, stream->IsDirty());
    EXPECT_EQ(S_OK, persistFile->IsDirty());

    for (IPersist* each : {static_cast<IPersist*>(persist.p), static_cast<IPersist*>(stream.p),
                           static_cast<IPersist*>(persistFile.p)}) {
        CLSID clsid{};
        EXPECT_EQ(S_OK, each->GetClassID(&clsid));
        EXPECT_EQ(CLSID_FrameTestFile, clsid);
        EXPECT_EQ(E_POINTER, each->GetClassID(nullptr));
    }
    EXPECT_EQ(E_POINTER, file_->get_IsDirty(nullptr));
    EXPECT_EQ(E_POINTER, file_->get_CurrentFilename(nullptr));
}

TEST_F(FramePersist, AnotherProgramsLockFailsLoadAndSaveAfterTheRetries) {
    struct Case {
        const char* name;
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
        vqtest::FlockHolder holder(path, c.lock);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), c.save ? file_->SaveCopyAs(Wide(path)) : file_->Load(Wide(path)));
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_GE(waited.count(), 290) << "the retries apply";
        EXPECT_LT(waited.count(), 1200);
        EXPECT_EQ("held\n", ReadBytes(path));
    }
    EXPECT_EQ(S_OK, file_->Load(Wide(path))) << "once the lock is gone";
}

TEST_F(FramePersist, FailedSaveKeepsTheEditsUnsaved) {
    struct Case {
        const char* name;
        bool stream;  // through IPersistStreamInit, else SaveAs
        bool failing;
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
        ASSERT_TRUE(Dirty());
        vqtest::ClientStream stream;
        stream.failWriteNumber = c.failing ? 1 : 0;
        const std::string path = PathOf(c.failing ? "missing/x.dta" : "x.dta");
        EXPECT_EQ(c.expected, c.stream ? persist->Save(&stream, TRUE) : file_->SaveAs(Wide(path)));
        EXPECT_EQ(c.failing, Dirty());
        if (!c.failing) {
            EXPECT_EQ(c.textLength + 1, c.stream ? stream.data.size() : ReadBytes(path).size());
        }
    }
}

}  // namespace
}  // namespace frametest
