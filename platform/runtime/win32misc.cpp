// Thread-local last-error value, time, threads, process and version queries.
#include <windows.h>

#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace {

// Serves Win32 calls through the Linux C library and the kernel. Both time calls go through
// ReadClock, which reads the clock once and lets FillSystemTime convert the fields. The last-error
// value is kept per thread, so a failure recorded in one thread is not seen by another.
thread_local DWORD tLastError = 0;

void FillSystemTime(const struct tm& fields, long microseconds, LPSYSTEMTIME out) {
    // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    out->wYear = WORD(fields.tm_year + 1900);
    out->wMonth = WORD(fields.tm_mon + 1);
    out->wDayOfWeek = WORD(fields.tm_wday);
    out->wDay = WORD(fields.tm_mday);
    out->wHour = WORD(fields.tm_hour);
    out->wMinute = WORD(fields.tm_min);
    out->wSecond = WORD(fields.tm_sec > 59 ? 59 : fields.tm_sec);  // a leap second has no SYSTEMTIME form
    // Division drops the remainder: 999999 microseconds give 999, never 1000.
    out->wMilliseconds = WORD(microseconds / 1000);
}

void ReadClock(bool local, LPSYSTEMTIME out) {
    if (!out) return;
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm fields;
    if (local)
        localtime_r(&now.tv_sec, &fields);
    else
        gmtime_r(&now.tv_sec, &fields);
    FillSystemTime(fields, now.tv_usec, out);
}

}  // namespace

STDAPI_(DWORD) GetLastError() { return tLastError; }

STDAPI_(void) SetLastError(DWORD dwErrCode) { tLastError = dwErrCode; }

STDAPI_(void) Sleep(DWORD dwMilliseconds) {
    // 2500 ms become 2 s and 500000000 ns; the remainder keeps the nanoseconds below one second,
    // as nanosleep requires.
    struct timespec wait {
        time_t(dwMilliseconds / 1000), long(dwMilliseconds % 1000) * 1000000L
    };
    // A signal can end the wait early; nanosleep then stores the remaining time in the same
    // struct, and the loop sleeps for the rest.
    while (nanosleep(&wait, &wait) != 0) {
    }
}

STDAPI_(void) GetLocalTime(LPSYSTEMTIME lpSystemTime) { ReadClock(true, lpSystemTime); }

STDAPI_(void) GetSystemTime(LPSYSTEMTIME lpSystemTime) { ReadClock(false, lpSystemTime); }

// The kernel's thread id: small, unique among the live threads and stable for a thread's life.
STDAPI_(DWORD) GetCurrentThreadId() { return DWORD(syscall(SYS_gettid)); }

STDAPI_(DWORD) GetCurrentProcessId() { return DWORD(getpid()); }

// Reports Windows 7 (6.1), the platform the component was built for.
STDAPI_(BOOL) GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    // The caller must set the size field beforehand; a larger structure is accepted, but only the
    // base fields are filled.
    if (!lpVersionInformation || lpVersionInformation->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    lpVersionInformation->dwMajorVersion = 6;
    lpVersionInformation->dwMinorVersion = 1;
    lpVersionInformation->dwBuildNumber = 7601;
    lpVersionInformation->dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
    std::memset(lpVersionInformation->szCSDVersion, 0, sizeof(lpVersionInformation->szCSDVersion));
    return TRUE;
}
