// The Win32 subset of the Windows stand-in: files with share modes, memory blocks, modules and
// their resources, the registry, code-page conversions, formatting and system messages, time
// and threads. Including it also brings in the COM and OLE Automation declarations.
#pragma once

#include "objbase.h"
#include "oleauto.h"
#include "winerror.h"
#include "wtypes.h"

#include <cstdarg>

// ---- errors ----------------------------------------------------------------------------------
STDAPI_(DWORD) GetLastError();
STDAPI_(void) SetLastError(DWORD dwErrCode);

// ---- files -----------------------------------------------------------------------------------
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_WRITE_THROUGH 0x00000008
#define FILE_NAME_NORMALIZED 0x0
#define VOLUME_NAME_DOS 0x0

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// File names cross this API as UTF-8, Linux's form of 8-bit names; '\' and '/' both separate. A
// new file is created with mode 0666 less the umask, or 0600 with FILE_ATTRIBUTE_TEMPORARY.
STDAPI_(HANDLE)
CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
            DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
STDAPI_(BOOL)
ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
         LPOVERLAPPED lpOverlapped);
STDAPI_(BOOL)
WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
          LPOVERLAPPED lpOverlapped);
STDAPI_(DWORD) GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
STDAPI_(BOOL) FlushFileBuffers(HANDLE hFile);
STDAPI_(BOOL) CloseHandle(HANDLE hObject);
STDAPI_(BOOL) DeleteFileA(LPCSTR lpFileName);
STDAPI_(BOOL) MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
// Puts the replacement file in the replaced file's place, keeping the replaced file's access
// rights (on Linux its mode, and its group where the caller may set it). No backup file or flags.
STDAPI_(BOOL)
ReplaceFileA(LPCSTR lpReplacedFileName, LPCSTR lpReplacementFileName, LPCSTR lpBackupFileName, DWORD dwReplaceFlags,
             LPVOID lpExclude, LPVOID lpReserved);
// The path of the file an open handle stands for, with every symbolic link resolved (on Linux an
// absolute path without a volume prefix). Too small a buffer: the size needed with the NUL.
STDAPI_(DWORD) GetFinalPathNameByHandleA(HANDLE hFile, LPSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags);

enum FILE_INFO_BY_HANDLE_CLASS { FileBasicInfo = 0 };
struct FILE_BASIC_INFO {
    LARGE_INTEGER CreationTime;
    LARGE_INTEGER LastAccessTime;
    LARGE_INTEGER LastWriteTime;
    LARGE_INTEGER ChangeTime;
    DWORD FileAttributes;
};
// Sets a file's attributes through its handle (FileBasicInfo only). Linux files carry no
// attributes; what counts is FILE_ATTRIBUTE_TEMPORARY: a file that CREATE_NEW created with it
// (private, mode 0600) gets from attributes without it the mode a plain create gives (0666 less
// the umask). Times are not set here: nonzero times are refused with ERROR_INVALID_PARAMETER.
STDAPI_(BOOL)
SetFileInformationByHandle(HANDLE hFile, FILE_INFO_BY_HANDLE_CLASS FileInformationClass, LPVOID lpFileInformation,
                           DWORD dwBufferSize);

// ---- memory ----------------------------------------------------------------------------------
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
STDAPI_(HGLOBAL) GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
STDAPI_(HGLOBAL) GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
STDAPI_(SIZE_T) GlobalSize(HGLOBAL hMem);
STDAPI_(LPVOID) GlobalLock(HGLOBAL hMem);
STDAPI_(BOOL) GlobalUnlock(HGLOBAL hMem);
STDAPI_(HGLOBAL) GlobalFree(HGLOBAL hMem);
STDAPI_(HLOCAL) LocalAlloc(UINT uFlags, SIZE_T uBytes);
STDAPI_(HLOCAL) LocalFree(HLOCAL hMem);

// ---- modules ---------------------------------------------------------------------------------
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
typedef INT_PTR(WINAPI* FARPROC)();
STDAPI_(HMODULE) LoadLibraryA(LPCSTR lpLibFileName);
STDAPI_(BOOL) FreeLibrary(HMODULE hLibModule);
STDAPI_(FARPROC) GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
STDAPI_(HMODULE) GetModuleHandleA(LPCSTR lpModuleName);
STDAPI_(DWORD) GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
STDAPI_(BOOL) DisableThreadLibraryCalls(HMODULE hLibModule);

// ---- resources -------------------------------------------------------------------------------
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_VERSION MAKEINTRESOURCEA(16)
#define RT_HTML MAKEINTRESOURCEA(23)
#define RT_MANIFEST MAKEINTRESOURCEA(24)
STDAPI_(HRSRC) FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
STDAPI_(HGLOBAL) LoadResource(HMODULE hModule, HRSRC hResInfo);
STDAPI_(DWORD) SizeofResource(HMODULE hModule, HRSRC hResInfo);
STDAPI_(LPVOID) LockResource(HGLOBAL hResData);
STDAPI_(BOOL) FreeResource(HGLOBAL hResData);
STDAPI_(int) LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// ---- registry --------------------------------------------------------------------------------
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
STDAPI_(LSTATUS)
RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
STDAPI_(LSTATUS) RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
STDAPI_(LSTATUS)
RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
STDAPI_(LSTATUS)
RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
STDAPI_(LSTATUS) RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
STDAPI_(LSTATUS) RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
STDAPI_(LSTATUS) RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
STDAPI_(LSTATUS)
RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
              LPDWORD lpcchClass, FILETIME* lpftLastWriteTime);
STDAPI_(LSTATUS) RegCloseKey(HKEY hKey);

// ---- code pages ------------------------------------------------------------------------------
// The ANSI code page is Windows-1252 on this platform. CP_UTF8 is the platform's one UTF-8 codec:
// with MB_ERR_INVALID_CHARS (decoding) or WC_ERR_INVALID_CHARS (encoding) it fails with
// ERROR_NO_UNICODE_TRANSLATION on malformed input; without them that input becomes U+FFFD.
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400
STDAPI_(int)
MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                    int cchWideChar);
STDAPI_(int)
WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                    int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
STDAPI_(UINT) GetACP();

// ---- formatting and system messages ----------------------------------------------------------
// wsprintfA: the Windows formatter; %ws prints UTF-16 text, a NULL string prints "(null)".
extern "C" int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
STDAPI_(DWORD)
FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize,
               va_list* Arguments);

// ---- time, threads, version ------------------------------------------------------------------
STDAPI_(void) Sleep(DWORD dwMilliseconds);
STDAPI_(void) GetLocalTime(LPSYSTEMTIME lpSystemTime);
STDAPI_(void) GetSystemTime(LPSYSTEMTIME lpSystemTime);
STDAPI_(DWORD) GetCurrentThreadId();
STDAPI_(DWORD) GetCurrentProcessId();
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;
STDAPI_(BOOL) GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);

// ---- C runtime functions of the Windows compiler that the system uses ------------------------
// _vsnprintf: bounded formatting that does not terminate a text that fills the buffer (it then
// returns -1); like wsprintfA it knows %ws for UTF-16 text and prints "(null)" for a NULL string.
extern "C" int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
extern "C" int _snprintf(char* buffer, size_t count, const char* format, ...);
extern "C" int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);
// Multibyte upper-casing in the ANSI code page (Windows-1252): a-z and the Latin-1 lower-case
// letters become upper case, ß has no upper-case form and stays.
extern "C" unsigned int _mbctoupper(unsigned int c);
extern "C" unsigned char* _mbsupr(unsigned char* str);
