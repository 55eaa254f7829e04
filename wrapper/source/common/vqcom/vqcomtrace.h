// Trace lines: a header naming process, thread and local time, followed by a formatted message,
// handed as one 8-bit line to the product's main library, which decides what becomes of it.
#pragma once

#include <windows.h>

// Formats the message (cut to 4049 characters) behind the header and hands the line to the main
// library's error-trace entry. Never fails; any thread may call it.
void WriteErrorTrace(LPCSTR format, ...);

// The same line, handed to the main library's second trace entry (used by the registry settings).
void WriteTrace(LPCSTR format, ...);

// The message alone (cut to 2049 characters, no header), handed to the second trace entry.
void WriteTraceMessage(LPCSTR format, ...);

namespace vqCOM {

// The process name of the header: the part of the executable's path after the last separator,
// cut at its last '.'. Exposed for the tests of the header.
void ProcessNameFromPath(LPCSTR path, LPSTR name, size_t size);

}  // namespace vqCOM
