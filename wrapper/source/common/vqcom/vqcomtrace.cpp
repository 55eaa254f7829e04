// Trace lines for the main library's two trace entries.
#include "vqcomtrace.h"

#include <vqtal.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kMessageSize = 4050;  // 4049 characters and the forced terminator
constexpr size_t kPlainMessageSize = 2050;

// The main library's error-trace and second trace entries are imported by ordinal (6 and 5) on
// Windows; the stand-in exports them by name.
typedef void(WINAPI* TraceEntry)(LPCSTR line);

// Formats with the bounded formatter, which leaves a text that fills the buffer unterminated;
// the last byte is forced to NUL so an over-long message keeps its first size-1 characters.
void FormatMessageText(char* buffer, size_t size, LPCSTR format, va_list arguments) {
    _vsnprintf(buffer, size, format, arguments);
    buffer[size - 1] = '\0';
}

// Writes the header into the buffer and returns its length; fixed buffers only, so that tracing
// cannot fail on the way out of an exception.
size_t FormatHeader(char* buffer, size_t size) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char time[32];
    _snprintf(time, sizeof time, "%02d/%02d/%04d %02d:%02d:%02d", now.wDay, now.wMonth, now.wYear, now.wHour,
              now.wMinute, now.wSecond);
    time[sizeof time - 1] = '\0';

    char path[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    path[MAX_PATH] = '\0';
    char process[MAX_PATH + 1];
    vqCOM::ProcessNameFromPath(path, process, sizeof process);

    _snprintf(buffer, size, "----------------[%s,%u,%s]\r\n", process, static_cast<unsigned>(GetCurrentThreadId()),
              time);
    buffer[size - 1] = '\0';
    return std::strlen(buffer);
}

void WriteLine(TraceEntry entry, LPCSTR format, va_list arguments) {
    constexpr size_t kHeaderSize = MAX_PATH + 64;
    char line[kHeaderSize + kMessageSize];
    const size_t headerLength = FormatHeader(line, kHeaderSize);
    FormatMessageText(line + headerLength, kMessageSize, format, arguments);
    entry(line);
}

}  // namespace

void WriteErrorTrace(LPCSTR format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLine(vqTALErrorTrace, format, arguments);
    va_end(arguments);
}

void WriteTrace(LPCSTR format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLine(vqTALTrace, format, arguments);
    va_end(arguments);
}

void WriteTraceMessage(LPCSTR format, ...) {
    char message[kPlainMessageSize];
    va_list arguments;
    va_start(arguments, format);
    FormatMessageText(message, sizeof message, format, arguments);
    va_end(arguments);
    vqTALTrace(message);
}

namespace vqCOM {

// The name is taken after the last path separator first and then cut at its last '.', so that
// a dot in a folder ("~/.local/bin/client") never cuts the name. Windows separates with '\';
// on Linux the separator is '/', and both count.
void ProcessNameFromPath(LPCSTR path, LPSTR name, size_t size) {
    if (size == 0) return;
    size_t begin = std::strlen(path);
    while (begin > 0 && path[begin - 1] != '\\' && path[begin - 1] != '/') --begin;
    const char* dot = std::strrchr(path + begin, '.');
    size_t count = dot ? static_cast<size_t>(dot - (path + begin)) : std::strlen(path + begin);
    if (count > size - 1) count = size - 1;
    std::memcpy(name, path + begin, count);
    name[count] = '\0';
}

}  // namespace vqCOM
