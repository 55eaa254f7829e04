// A watch on one file that tells whether anything opened or read it while the watch lived: the
// proof that a parser fetched no external entity or DTD that a document names.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace vqtest {

class FileAccessWatch {
public:
    explicit FileAccessWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK)) {
        watching_ = fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS) >= 0;
    }
    ~FileAccessWatch() {
        if (fd_ >= 0) close(fd_);
    }
    FileAccessWatch(const FileAccessWatch&) = delete;
    FileAccessWatch& operator=(const FileAccessWatch&) = delete;

    // Whether the watch could be set up; without it Touched is always false.
    bool Watching() const { return watching_; }
    // Whether the file was opened or read since the watch began (or since the last call).
    bool Touched() const {
        char buffer[4096];
        return read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
    bool watching_ = false;
};

}  // namespace vqtest
