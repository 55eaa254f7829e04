// Whole-file reading and writing for vqCOM::PersistFile: opening with retries while another
// process holds the file, reading a file whole into memory, and replacing a file with new bytes
// so that an interrupted save never destroys the existing file.
#pragma once

#include <windows.h>

#include <algorithm>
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

// Throws the Win32 error as its HRESULT.
[[noreturn]] inline void ThrowWin32(DWORD error, LPCSTR sourcePath, int line) {
    throw Exception(HRESULT_FROM_WIN32(error), sourcePath, line);
}

// The 8-bit form of a file name. Windows converts with the thread's ANSI code page; here the
// 8-bit file API takes UTF-8, so the name is converted to UTF-8, and a name that does not convert
// exactly (an unpaired surrogate) is refused with ERROR_INVALID_NAME rather than opening another file.
inline std::string NarrowFileName(LPCOLESTR name) {
    int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) ThrowWin32(ERROR_INVALID_NAME, VQCOM_LOCATION);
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
        if (!held || attempt == kOpenRetries) ThrowWin32(error, VQCOM_LOCATION);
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
    if (size == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) ThrowWin32(::GetLastError(), VQCOM_LOCATION);
    std::string content(size, '\0');
    DWORD total = 0;
    while (total < size) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), content.data() + total, size - total, &read, nullptr))
            ThrowWin32(::GetLastError(), VQCOM_LOCATION);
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
        if (!::WriteFile(file, content.data() + total, chunk, &written, nullptr))
            ThrowWin32(::GetLastError(), VQCOM_LOCATION);
        if (written == 0) ThrowWin32(ERROR_WRITE_FAULT, VQCOM_LOCATION);
        total += written;
    }
}

// Creates a new file beside the named one, under a name that did not exist (never an existing
// file or link, so nothing else is overwritten), and gives its name.
inline FileHandle CreateTemporaryBeside(const std::string& name, std::string* temporary) {
    const std::string stem = name + ".~" + std::to_string(::GetCurrentProcessId()) + "-";
    for (int attempt = 0;; ++attempt) {
        *temporary = stem + std::to_string(attempt) + ".tmp";
        HANDLE handle = ::CreateFileA(temporary->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return FileHandle(handle);
        DWORD error = ::GetLastError();
        bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        if (!taken || attempt == 99) {
            temporary->clear();
            ThrowWin32(error, VQCOM_LOCATION);
        }
    }
}

// Replaces the file with the content. The file itself is first opened for writing, sharing only
// deletion (with the retries), which waits for and holds off other readers and writers of the
// file while letting the finished new file take its place. The bytes go to a new file in the same
// folder, which takes the old one's place, with the old one's access rights (as a file rewritten
// in place keeps them), only once every byte is written and flushed. On any failure the new file
// is removed and the old file stays as it was (a target that did not exist before is removed again).
inline void ReplaceWholeFile(LPCOLESTR fileName, const std::string& content) {
    const std::string name = NarrowFileName(fileName);
    bool existed = true;
    FileHandle guard;
    try {
        guard = OpenWithRetry(name, GENERIC_WRITE, FILE_SHARE_DELETE, OPEN_EXISTING, 0);
    } catch (const Exception& error) {
        if (error.GetHResult() != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) throw;
        existed = false;
        guard = OpenWithRetry(name, GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW, 0);
    }
    std::string temporary;
    try {
        FileHandle file = CreateTemporaryBeside(name, &temporary);
        WriteAll(file.Get(), content);
        if (!::FlushFileBuffers(file.Get())) ThrowWin32(::GetLastError(), VQCOM_LOCATION);
        file.Close();
        if (!::ReplaceFileA(name.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr))
            ThrowWin32(::GetLastError(), VQCOM_LOCATION);
    } catch (...) {
        if (!temporary.empty()) ::DeleteFileA(temporary.c_str());
        guard.Close();
        if (!existed) ::DeleteFileA(name.c_str());
        throw;
    }
}

}  // namespace persistfile
}  // namespace vqCOM
