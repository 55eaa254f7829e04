// Stand-in of the product's main library: trace lines go to the file or stream that VQTAL_TRACE
// names, and to a test hook when one is set.
#include "vqtal.h"

#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_traceMutex;
VQTAL_TRACE_HOOK g_hook = nullptr;
void* g_hookContext = nullptr;

// Writes one line to the destination of the setting; the setting is read at every line so that
// a process can change it while it runs.
void Emit(int entry, LPCSTR line) {
    if (line == nullptr) return;
    std::string copy(line);  // the caller frees its buffer right after the call
    std::lock_guard<std::mutex> lock(g_traceMutex);
    if (g_hook != nullptr) g_hook(entry, copy.c_str(), g_hookContext);
    const char* destination = std::getenv("VQTAL_TRACE");
    if (destination == nullptr || *destination == '\0') return;
    if (std::strcmp(destination, "stderr") == 0) {
        std::fputs(copy.c_str(), stderr);
        return;
    }
    if (FILE* file = std::fopen(destination, "ab")) {
        std::fputs(copy.c_str(), file);
        std::fclose(file);
    }
}

}  // namespace

extern "C" {

void WINAPI vqTALErrorTrace(LPCSTR line) { Emit(6, line); }

void WINAPI vqTALTrace(LPCSTR line) { Emit(5, line); }

// The text entry: the two numbers as "first.second" in decimal (for example "3.14"), a version-like
// text; the caller owns the BSTR.
BSTR WINAPI vqTALGetText(LONG first, LONG second) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d", static_cast<int>(first), static_cast<int>(second));
    OLECHAR wide[32];
    size_t i = 0;
    for (; text[i] != '\0'; ++i) wide[i] = static_cast<OLECHAR>(text[i]);
    return SysAllocStringLen(wide, static_cast<UINT>(i));
}

void vqTALSetTraceHook(VQTAL_TRACE_HOOK hook, void* context) {
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_hook = hook;
    g_hookContext = context;
}

}  // extern "C"
