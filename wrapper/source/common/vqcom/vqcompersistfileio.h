// Whole-file reading and writing for vqCOM::PersistFile: opening with retries while another
// process holds the file, reading a file whole into memory, and replacing a file with new bytes
// so that an interrupted save never destroys the existing file.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

#include "vqcomexception.h"

namespace vqCOM {
namespace persistfile {

// An open file handle, closed when it goes.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) noexcept : m_handle(handle) {}
    FileHandle(FileHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE)) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            Close();
            m_handle = std::exchange(other.m_handle, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    ~FileHandle() { Close(); }
    HANDLE Get() const noexcept { return m_handle; }
    void Close() noexcept {
        if (m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE m_handle;
};

// Throws the Win32 error as its HRESULT, located where the call is written.
[[noreturn]] inline void ThrowWin32(DWORD error, const std::source_location& where = std::source_location::current()) {
    ThrowException(HRESULT_FROM_WIN32(error), where);
}

// The 8-bit form of a file name. Windows converts with the thread's ANSI code page; here the
// 8-bit file API takes UTF-8, so the name is converted to UTF-8, and a name that does not convert
// exactly (an unpaired surrogate) is refused with ERROR_INVALID_NAME rather than opening another file.
inline std::string NarrowFileName(LPCOLESTR name) {
    int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) ThrowWin32(ERROR_INVALID_NAME);
    std::string narrow(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(length - 1));
    return narrow;
}

// How often an open is retried, and how long it waits before each retry, while another process
// holds the file (sharing or lock violation).
inline constexpr int kOpenRetries = 3;
inline constexpr DWORD kOpenRetryWaitMs = 100;

// Opens with CreateFileA, retrying sharing and lock violations; throws the last error.
inline FileHandle OpenWithRetry(const std::string& name, DWORD access, DWORD shareMode, DWORD disposition,
                                DWORD flags) {
    for (int attempt = 0;; ++attempt) {
        HANDLE handle = ::CreateFileA(name.c_str(), access, shareMode, nullptr, disposition, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return FileHandle(handle);
        DWORD error = ::GetLastError();
        bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (!held || attempt == kOpenRetries) ThrowWin32(error);
        ::Sleep(kOpenRetryWaitMs);
    }
}

// Reads the whole file, opened for reading and sharing read and write access with others. A file
// that shrinks while it is read yields the bytes read up to its new end.
inline std::string ReadWholeFile(LPCOLESTR fileName) {
    FileHandle file = OpenWithRetry(NarrowFileName(fileName), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    ::SetLastError(NO_ERROR);
    DWORD size = ::GetFileSize(file.Get(), nullptr);
    if (size == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) ThrowWin32(::GetLastError());
    std::string content(size, '\0');
    DWORD total = 0;
    while (total < size) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), content.data() + total, size - total, &read, nullptr)) ThrowWin32(::GetLastError());
        if (read == 0) break;
        total += read;
    }
    content.resize(total);
    return content;
}

// Writes all bytes to an open file; a write that makes no progress is a write fault.
inline void WriteAll(HANDLE file, const std::string& content) {
    size_t total = 0;
    while (total < content.size()) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - total, 0x40000000));
        if (!::WriteFile(file, content.data() + total, chunk, &written, nullptr)) ThrowWin32(::GetLastError());
        if (written == 0) ThrowWin32(ERROR_WRITE_FAULT);
        total += written;
    }
}

// The folder part of a file name, with its trailing separator ("" for a bare name).
inline std::string FolderOf(const std::string& name) {
    size_t separator = name.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
}

// A save's new file: created in the target's folder under a short hidden name that any valid
// target name leaves room for (".~vq" and 8 hex digits ".tmp"), never over an existing file or
// link, and private to its owner until it takes the target's place. Removed again unless Keep is
// called once it has taken that place.
class TemporaryFile {
public:
    static constexpr char kPrefix[] = ".~vq";
    static constexpr char kSuffix[] = ".tmp";

    explicit TemporaryFile(const std::string& folder) {
        std::random_device entropy;
        for (int attempt = 0;; ++attempt) {
            char unique[9];
            std::snprintf(unique, sizeof unique, "%08x", static_cast<unsigned>(entropy()));
            m_name = folder + kPrefix + unique + kSuffix;
            HANDLE handle = ::CreateFileA(m_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                m_file = FileHandle(handle);
                return;
            }
            DWORD error = ::GetLastError();
            bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
            if (!taken || attempt == 99) {
                m_name.clear();
                ThrowWin32(error);
            }
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        m_file.Close();
        if (!m_name.empty()) ::DeleteFileA(m_name.c_str());
    }

    const std::string& Name() const noexcept { return m_name; }
    // Writes all bytes and flushes them to the disk, so that the file is whole before it replaces
    // anything, also after a crash of the machine.
    void WriteAndFlush(const std::string& content) {
        WriteAll(m_file.Get(), content);
        if (!::FlushFileBuffers(m_file.Get())) ThrowWin32(::GetLastError());
    }
    // Gives the file the attributes (on Linux the mode) of a plain new file.
    void MakePlain() {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!::SetFileInformationByHandle(m_file.Get(), FileBasicInfo, &basic, sizeof basic))
            ThrowWin32(::GetLastError());
    }
    void Close() noexcept { m_file.Close(); }
    // The file has taken the target's place: it is no longer removed.
    void Keep() noexcept { m_name.clear(); }

private:
    std::string m_name;
    FileHandle m_file;
};

// The path of the open file with every symbolic link resolved.
inline std::string FinalPathOf(HANDLE file) {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD length = ::GetFinalPathNameByHandleA(file, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) ThrowWin32(::GetLastError());
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);
    }
}

// Replaces the file with the content, or creates it. The bytes go to a new file in the target's
// folder, which takes the target's place only once every byte is written and flushed, so that an
// interrupted save never destroys the old file and a new name never appears unfinished.
//
// An existing file is first opened for writing, sharing only deletion (with the retries), which
// waits for and holds off other readers and writers of the file while letting the new file take
// its place; through a symbolic link, the file it points to is replaced and the link kept. The
// new file gets the old one's access rights (as a file rewritten in place keeps them).
//
// A file that did not exist is moved into place without replacing anything, with the access
// rights of a plain new file; a name that someone created meanwhile fails the save as a file
// held by another process does (ERROR_SHARING_VIOLATION), and is left as it is.
inline void ReplaceWholeFile(LPCOLESTR fileName, const std::string& content) {
    const std::string name = NarrowFileName(fileName);
    FileHandle guard;
    try {
        guard = OpenWithRetry(name, GENERIC_WRITE, FILE_SHARE_DELETE, OPEN_EXISTING, 0);
    } catch (const Exception& error) {
        if (error.GetHResult() != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) throw;
    }
    if (guard.Get() == INVALID_HANDLE_VALUE) {
        TemporaryFile file(FolderOf(name));
        file.WriteAndFlush(content);
        file.MakePlain();
        file.Close();
        if (!::MoveFileExA(file.Name().c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) {
            DWORD error = ::GetLastError();
            bool taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
            ThrowWin32(taken ? ERROR_SHARING_VIOLATION : error);
        }
        file.Keep();
        return;
    }
    const std::string target = FinalPathOf(guard.Get());
    TemporaryFile file(FolderOf(target));
    file.WriteAndFlush(content);
    file.Close();
    if (!::ReplaceFileA(target.c_str(), file.Name().c_str(), nullptr, 0, nullptr, nullptr))
        ThrowWin32(::GetLastError());
    file.Keep();
}

}  // namespace persistfile
}  // namespace vqCOM
