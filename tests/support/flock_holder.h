// What a second process holds on a file, as another program might, until a given time has passed
// or the holder goes: an open with a share mode, or a whole-file flock.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vqtest {

class HeldByAnotherProcess {
public:
    // Runs `take` in a second process, which holds what it took for `milliseconds` (-1: until
    // the holder goes); `take` has succeeded once the constructor returns.
    HeldByAnotherProcess(const std::function<bool()>& take, int milliseconds = -1) {
        int ready[2];
        EXPECT_EQ(0, pipe(ready));
        EXPECT_EQ(0, pipe(release_));
        child_ = fork();
        if (child_ == 0) {
            char signal = take() ? 'y' : 'n';
            (void)!write(ready[1], &signal, 1);
            pollfd release{release_[0], POLLIN, 0};
            poll(&release, 1, milliseconds);
            _exit(0);
        }
        char signal = 0;
        EXPECT_EQ(1, read(ready[0], &signal, 1));
        EXPECT_EQ('y', signal);
        close(ready[0]);
        close(ready[1]);
    }
    ~HeldByAnotherProcess() {
        // This process keeps the pipe's reading end, so the write cannot fail on a child gone.
        (void)!write(release_[1], "x", 1);
        int status = 0;
        waitpid(child_, &status, 0);
        close(release_[0]);
        close(release_[1]);
    }
    HeldByAnotherProcess(const HeldByAnotherProcess&) = delete;
    HeldByAnotherProcess& operator=(const HeldByAnotherProcess&) = delete;

private:
    pid_t child_;
    int release_[2];
};

// A whole-file flock (LOCK_SH or LOCK_EX) on the file, held until the holder goes.
class FlockHolder : public HeldByAnotherProcess {
public:
    FlockHolder(const std::string& path, int operation)
        : HeldByAnotherProcess([&] {
              int fd = open(path.c_str(), O_RDONLY);
              return fd >= 0 && flock(fd, operation) == 0;
          }) {}
};

}  // namespace vqtest
