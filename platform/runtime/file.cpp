// Files over POSIX with Win32 semantics: creation dispositions, Win32 error codes through
// SetLastError, and share modes that hold between every open of the layer, in this process and
// in others.
//
// Share modes are kept as advisory open-file-description locks on bytes far beyond any real
// data: each open holds a shared lock on the bytes that stand for the access it has (read, write)
// and for the access it denies to others (read, write, delete). A new open first tests the bytes
// that conflict with it, then takes its own, both under a whole-file flock that serialises opens.
// Only opens through this layer take part, as only Windows programs see Windows share modes; a
// whole-file flock that another program holds counts as the file being in use.
//
// File names arrive as UTF-8, Linux's 8-bit form of names; a name that is not valid UTF-8 is
// refused with ERROR_INVALID_NAME. '\' separates folders as well as '/'.
#include <windows.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

struct FileHandle {
    int fd = -1;
    int lockFd = -1;  // the descriptor that holds the share locks (fd itself when readable)
    bool canRead = false;
    bool canWrite = false;
    bool temporary = false;  // created by this open with FILE_ATTRIBUTE_TEMPORARY, so still mode 0600
};

std::mutex gFilesMutex;
std::set<FileHandle*> gFiles;

// ---- the share-mode bytes ----------------------------------------------------------------------
constexpr off_t kShareBase = 0x7FFFFFFF00000000LL;
enum ShareByte : off_t { kHasRead = 1, kHasWrite, kDeniesRead, kDeniesWrite, kDeniesDelete };

struct flock ShareLock(short type, ShareByte byte) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShareBase + byte;
    lock.l_len = 1;
    return lock;
}

// Whether another open holds the byte (a lock by any other open file description, in any
// process, conflicts with this test).
bool Held(int lockFd, ShareByte byte) {
    struct flock lock = ShareLock(F_WRLCK, byte);
    if (fcntl(lockFd, F_OFD_GETLK, &lock) != 0) return false;
    return lock.l_type != F_UNLCK;
}

bool Hold(int lockFd, ShareByte byte) {
    struct flock lock = ShareLock(F_RDLCK, byte);
    return fcntl(lockFd, F_OFD_SETLK, &lock) == 0;
}

// The layer's own opens hold the guard below for a few microseconds; waiting this long for it
// covers them, while a flock that another program holds makes the open fail instead of waiting.
constexpr auto kGuardWait = std::chrono::milliseconds(5);
constexpr auto kGuardPoll = std::chrono::microseconds(100);

// Serialises the test-and-take of share bytes between opens of the same file, waiting at most
// kGuardWait for it. Not Taken: the file is held by a whole-file lock of another program.
class OpenGuard {
public:
    explicit OpenGuard(int fd) : fd_(fd), taken_(Lock(fd)) {}
    ~OpenGuard() {
        if (taken_) flock(fd_, LOCK_UN);
    }
    OpenGuard(const OpenGuard&) = delete;
    OpenGuard& operator=(const OpenGuard&) = delete;

    bool Taken() const { return taken_; }

private:
    // Where the file system offers no flock, the opens go unserialised rather than failing.
    static bool Lock(int fd) {
        const auto deadline = std::chrono::steady_clock::now() + kGuardWait;
        for (;;) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(kGuardPoll);
        }
    }

    int fd_;
    bool taken_;
};

// Tests what the other opens hold against the access and share mode asked for, and takes this
// open's share bytes; false on a sharing violation.
bool TakeShare(int lockFd, bool read, bool write, DWORD shareMode) {
    OpenGuard guard(lockFd);
    if (!guard.Taken()) return false;
    bool sharesRead = shareMode & FILE_SHARE_READ, sharesWrite = shareMode & FILE_SHARE_WRITE;
    if ((read && Held(lockFd, kDeniesRead)) || (write && Held(lockFd, kDeniesWrite)) ||
        (!sharesRead && Held(lockFd, kHasRead)) || (!sharesWrite && Held(lockFd, kHasWrite))) {
        return false;
    }
    bool held = (!read || Hold(lockFd, kHasRead)) && (!write || Hold(lockFd, kHasWrite)) &&
                (sharesRead || Hold(lockFd, kDeniesRead)) && (sharesWrite || Hold(lockFd, kDeniesWrite)) &&
                ((shareMode & FILE_SHARE_DELETE) || Hold(lockFd, kDeniesDelete));
    return held;
}

// ---- names and errors --------------------------------------------------------------------------
// Whether the name is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF),
// by the runtime's strict decoder.
bool ValidUtf8(const std::string& text) {
    return text.size() <= size_t(INT_MAX) &&
           MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0) > 0;
}

// The Linux path for a Windows-style 8-bit name, or false with the error already set.
bool LinuxPath(LPCSTR name, std::string& path) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    path = name;
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (!ValidUtf8(path)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return true;
}

bool FolderExists(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;
    struct stat info;
    return stat(slash == 0 ? "/" : path.substr(0, slash).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The Win32 error for an errno of a call on `path` (empty when no name is involved).
DWORD Win32Error(int error, const std::string& path = std::string()) {
    switch (error) {
        case ENOENT: return FolderExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        case ENOTDIR:
        case ELOOP: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return ERROR_DISK_FULL;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EBUSY: return ERROR_BUSY;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        default: return ERROR_GEN_FAILURE;
    }
}

template <class T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

FileHandle* Lookup(HANDLE handle) {
    std::lock_guard lock(gFilesMutex);
    auto it = gFiles.find(static_cast<FileHandle*>(handle));
    return it == gFiles.end() ? nullptr : *it;
}

void CloseDescriptors(const FileHandle& file) {
    if (file.lockFd >= 0 && file.lockFd != file.fd) close(file.lockFd);
    if (file.fd >= 0) close(file.fd);
}

// Makes a rename into the folder of `path` durable.
void SyncFolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Whether an open elsewhere denies deleting the file at `path` (it lacks FILE_SHARE_DELETE).
bool DeleteDenied(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool denied;
    {
        OpenGuard guard(fd);
        denied = !guard.Taken() || Held(fd, kDeniesDelete);
    }
    close(fd);
    return denied;
}

// Moves `from` to `to` unless `to` exists (EEXIST then), in one step. A file system that cannot
// rename so (NFS) gets the same from a hard link and the removal of the old name.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return -1;
    if (link(from.c_str(), to.c_str()) != 0) return -1;
    unlink(from.c_str());
    return 0;
}

// The mode a plain create gives: 0666 less the umask. The umask is read from the process's status,
// since setting it to read it back would change it for other threads meanwhile.
mode_t PlainCreateMode() {
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(status);
    } else {
        static std::mutex maskMutex;
        std::lock_guard lock(maskMutex);
        mask = umask(022);
        umask(mask);
    }
    return 0666 & ~mask;
}

}  // namespace

STDAPI_(HANDLE)
CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
            DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    std::string path;
    if (!LinuxPath(lpFileName, path)) return INVALID_HANDLE_VALUE;
    bool read = dwDesiredAccess & GENERIC_READ, write = dwDesiredAccess & GENERIC_WRITE;
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    if (dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
    bool truncate = false;
    switch (dwCreationDisposition) {
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS:
            flags |= O_CREAT;
            truncate = true;
            break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING:
            if (!write) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
            truncate = true;
            break;
        default: return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    bool existed = access(path.c_str(), F_OK) == 0;
    // A temporary file may hold data that its folder's readers must not see before it is done.
    // Only CREATE_NEW tells for certain that this open created the file, so that its mode may
    // later be widened through the handle.
    bool temporary = dwFlagsAndAttributes & FILE_ATTRIBUTE_TEMPORARY;
    // Truncation waits until the share check has passed: a file that another open holds
    // exclusively must stay as it is.
    int fd = open(path.c_str(), flags, temporary ? 0600 : 0666);
    if (fd < 0) return Fail(Win32Error(errno, path), INVALID_HANDLE_VALUE);
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    auto* file = new FileHandle{fd, read ? fd : open(path.c_str(), O_RDONLY | O_CLOEXEC), read, write,
                                temporary && dwCreationDisposition == CREATE_NEW};
    // A file that cannot be opened for reading cannot carry share locks either; its opens are
    // then not checked against each other.
    if (file->lockFd >= 0 && !TakeShare(file->lockFd, read, write, dwShareMode)) {
        CloseDescriptors(*file);
        delete file;
        return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    }
    if (truncate && ftruncate(fd, 0) != 0) {
        DWORD error = Win32Error(errno);
        CloseDescriptors(*file);
        delete file;
        return Fail(error, INVALID_HANDLE_VALUE);
    }
    if (dwFlagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    {
        std::lock_guard lock(gFilesMutex);
        gFiles.insert(file);
    }
    // As on Windows, CREATE_ALWAYS and OPEN_ALWAYS tell that the file was there already.
    bool reportsExisting = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
    SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return file;
}

namespace {

// Reads or writes (`reading` tells which) until all bytes have moved, the end of the file or an
// error; `moved` receives the count in every case. Overlapped transfers are not offered: every
// file here is opened for synchronous use.
BOOL Transfer(HANDLE handle, bool reading, char* buffer, DWORD size, LPDWORD moved, LPOVERLAPPED overlapped) {
    if (moved) *moved = 0;
    FileHandle* file = Lookup(handle);
    if (!file) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (overlapped || (!buffer && size)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (!(reading ? file->canRead : file->canWrite)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    DWORD done = 0;
    DWORD error = ERROR_SUCCESS;
    while (done < size) {
        ssize_t count =
            reading ? read(file->fd, buffer + done, size - done) : write(file->fd, buffer + done, size - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            error = errno == EIO ? (reading ? ERROR_READ_FAULT : ERROR_WRITE_FAULT) : Win32Error(errno);
            break;
        }
        if (count == 0) {
            // The end of the file ends a read with fewer bytes, as on Windows; a write that
            // moves nothing has found the disk full.
            if (!reading) error = ERROR_DISK_FULL;
            break;
        }
        done += static_cast<DWORD>(count);
    }
    if (moved) *moved = done;
    return error == ERROR_SUCCESS ? TRUE : Fail(error, FALSE);
}

}  // namespace

STDAPI_(BOOL)
ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
         LPOVERLAPPED lpOverlapped) {
    return Transfer(hFile, true, static_cast<char*>(lpBuffer), nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
}

STDAPI_(BOOL)
WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
          LPOVERLAPPED lpOverlapped) {
    // The buffer is only read from: Transfer writes through it only when reading.
    return Transfer(hFile, false, static_cast<char*>(const_cast<void*>(lpBuffer)), nNumberOfBytesToWrite,
                    lpNumberOfBytesWritten, lpOverlapped);
}

STDAPI_(DWORD) GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    FileHandle* file = Lookup(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE, INVALID_FILE_SIZE);
    struct stat info;
    if (fstat(file->fd, &info) != 0) return Fail(Win32Error(errno), INVALID_FILE_SIZE);
    auto size = static_cast<ULONGLONG>(info.st_size);
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    // A low part that equals INVALID_FILE_SIZE is told apart by a last error of NO_ERROR.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

STDAPI_(BOOL) FlushFileBuffers(HANDLE hFile) {
    FileHandle* file = Lookup(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (!file->canWrite) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (fsync(file->fd) != 0) return Fail(errno == EIO ? ERROR_WRITE_FAULT : Win32Error(errno), FALSE);
    return TRUE;
}

STDAPI_(BOOL) CloseHandle(HANDLE hObject) {
    FileHandle* file = static_cast<FileHandle*>(hObject);
    {
        std::lock_guard lock(gFilesMutex);
        if (gFiles.erase(file) == 0) return Fail(ERROR_INVALID_HANDLE, FALSE);
    }
    // Closing the descriptors releases the share locks.
    CloseDescriptors(*file);
    delete file;
    return TRUE;
}

STDAPI_(BOOL) DeleteFileA(LPCSTR lpFileName) {
    std::string path;
    if (!LinuxPath(lpFileName, path)) return FALSE;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return Fail(Win32Error(errno, path), FALSE);
    if (S_ISDIR(info.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (DeleteDenied(path)) return Fail(ERROR_SHARING_VIOLATION, FALSE);
    if (unlink(path.c_str()) != 0) return Fail(Win32Error(errno, path), FALSE);
    return TRUE;
}

STDAPI_(BOOL) MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    std::string from, to;
    if (!LinuxPath(lpExistingFileName, from)) return FALSE;
    // A missing new name asks for deletion at the next restart, which does not exist here.
    if (!LinuxPath(lpNewFileName, to)) return FALSE;
    struct stat info;
    if (lstat(from.c_str(), &info) != 0) return Fail(Win32Error(errno, from), FALSE);
    if (DeleteDenied(from)) return Fail(ERROR_SHARING_VIOLATION, FALSE);
    bool replace = dwFlags & MOVEFILE_REPLACE_EXISTING;
    if (access(to.c_str(), F_OK) == 0) {
        if (!replace) return Fail(ERROR_ALREADY_EXISTS, FALSE);
        if (DeleteDenied(to)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    }
    int result = replace ? rename(from.c_str(), to.c_str()) : RenameWithoutReplacing(from, to);
    if (result != 0) return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : Win32Error(errno, to), FALSE);
    if (dwFlags & MOVEFILE_WRITE_THROUGH) SyncFolderOf(to);
    return TRUE;
}

STDAPI_(BOOL)
ReplaceFileA(LPCSTR lpReplacedFileName, LPCSTR lpReplacementFileName, LPCSTR lpBackupFileName, DWORD dwReplaceFlags,
             LPVOID, LPVOID) {
    if (lpBackupFileName || dwReplaceFlags) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::string replaced, replacement;
    if (!LinuxPath(lpReplacedFileName, replaced) || !LinuxPath(lpReplacementFileName, replacement)) return FALSE;
    struct stat target, source;
    if (stat(replaced.c_str(), &target) != 0) return Fail(Win32Error(errno, replaced), FALSE);
    if (lstat(replacement.c_str(), &source) != 0) return Fail(Win32Error(errno, replacement), FALSE);
    if (!S_ISREG(target.st_mode) || !S_ISREG(source.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (DeleteDenied(replaced)) return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED, FALSE);
    if (DeleteDenied(replacement)) return Fail(ERROR_SHARING_VIOLATION, FALSE);
    // The group first, since changing it may clear mode bits; a group the caller may not give
    // leaves the caller's own, as a new file would have.
    if (source.st_gid != target.st_gid) (void)!chown(replacement.c_str(), static_cast<uid_t>(-1), target.st_gid);
    if (chmod(replacement.c_str(), target.st_mode & 07777) != 0) return Fail(Win32Error(errno, replacement), FALSE);
    if (rename(replacement.c_str(), replaced.c_str()) != 0) return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT, FALSE);
    SyncFolderOf(replaced);
    return TRUE;
}

STDAPI_(DWORD) GetFinalPathNameByHandleA(HANDLE hFile, LPSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags) {
    FileHandle* file = Lookup(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE, DWORD(0));
    if (dwFlags != (FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) return Fail(ERROR_INVALID_PARAMETER, DWORD(0));
    struct stat info;
    if (fstat(file->fd, &info) != 0) return Fail(Win32Error(errno), DWORD(0));
    // A file whose last name is gone has no path any more.
    if (info.st_nlink == 0) return Fail(ERROR_FILE_NOT_FOUND, DWORD(0));
    // The kernel keeps the resolved path of every open descriptor.
    char path[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(file->fd);
    ssize_t length = readlink(link.c_str(), path, sizeof path);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof path)) return Fail(ERROR_PATH_NOT_FOUND, DWORD(0));
    auto size = static_cast<DWORD>(length);
    if (!lpszFilePath || cchFilePath <= size) return size + 1;
    std::memcpy(lpszFilePath, path, size);
    lpszFilePath[size] = '\0';
    return size;
}

STDAPI_(BOOL)
SetFileInformationByHandle(HANDLE hFile, FILE_INFO_BY_HANDLE_CLASS FileInformationClass, LPVOID lpFileInformation,
                           DWORD dwBufferSize) {
    FileHandle* file = Lookup(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (FileInformationClass != FileBasicInfo || !lpFileInformation || dwBufferSize < sizeof(FILE_BASIC_INFO))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const auto& basic = *static_cast<const FILE_BASIC_INFO*>(lpFileInformation);
    for (const LARGE_INTEGER& time : {basic.CreationTime, basic.LastAccessTime, basic.LastWriteTime, basic.ChangeTime})
        if (time.QuadPart != 0) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // Attributes of 0 leave them as they are.
    if (basic.FileAttributes != 0 && !(basic.FileAttributes & FILE_ATTRIBUTE_TEMPORARY) && file->temporary) {
        if (fchmod(file->fd, PlainCreateMode()) != 0) return Fail(Win32Error(errno), FALSE);
        file->temporary = false;
    }
    return TRUE;
}
