// The product's main library vqTAL: the three entries the common library imports from it
// (by ordinal on Windows: 6, 5 and 9; by name here) and the hook through which tests see lines.
#pragma once

#include <wtypes.h>

extern "C" {
// Ordinal 6: takes one finished 8-bit trace line (NUL-terminated), copies it and writes it to the
// destination named by the environment variable VQTAL_TRACE: a file path (lines are appended),
// "stderr", or unset/empty for nowhere. Safe from any thread at any time.
void WINAPI vqTALErrorTrace(LPCSTR line);
// Ordinal 5: the second trace entry, of the same form and destination.
void WINAPI vqTALTrace(LPCSTR line);
// Ordinal 9: a text for two numbers, as a new BSTR owned by the caller (what it computes is
// documented at its definition).
BSTR WINAPI vqTALGetText(LONG first, LONG second);

// Test hook: while set, every line handed to either trace entry is also passed to the hook
// (entry 6 or 5 as `entry`), after the line has been copied. NULL removes the hook.
typedef void (*VQTAL_TRACE_HOOK)(int entry, LPCSTR line, void* context);
void vqTALSetTraceHook(VQTAL_TRACE_HOOK hook, void* context);
}
