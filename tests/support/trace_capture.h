// Collects the trace lines handed to the main library while the object lives (through its test
// hook), from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace vqtest {

class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // The lines so far, in the order they arrived.
    std::vector<std::string> Lines() const;
    // The trace entries (6 or 5) that the lines arrived at, in the same order.
    std::vector<int> Entries() const;
    void Clear();

private:
    static void Hook(int entry, const char* line, void* context);

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<int> entries_;
};

}  // namespace vqtest
