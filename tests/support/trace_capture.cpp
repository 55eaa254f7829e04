/*
 * Passes itself as the trace hook's context and stores each line with its entry number under one
 * lock, so equal indexes in both vectors belong together.
 */
#include "trace_capture.h"

#include <vqtal.h>

namespace vqtest {

TraceCapture::TraceCapture() { vqTALSetTraceHook(&TraceCapture::Hook, this); }

TraceCapture::~TraceCapture() { vqTALSetTraceHook(nullptr, nullptr); }

void TraceCapture::Hook(int entry, const char* line, void* context) {
    auto* self = static_cast<TraceCapture*>(context);
    std::lock_guard lock(self->mutex_);
    self->lines_.emplace_back(line ? line : "");
    self->entries_.push_back(entry);
}

// Returns a copy; a line arriving between Lines and Entries makes the second result longer.
std::vector<std::string> TraceCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<int> TraceCapture::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void TraceCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    entries_.clear();
}

}  // namespace vqtest
