#pragma once

// A disk that fills up, for the tests of code that writes files: while a DiskFullInjection
// lives, no file of this process grows beyond `bytes` (writes past it fail with EFBIG, as
// they would with ENOSPC on a full disk, and no signal is raised). The process's limit and
// signal disposition come back when it goes.
//
//     DiskFullInjection full(16);
//     EXPECT_FALSE(defaults.setText("key", std::string(1000, 'x')));

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace corvaline::testing {

class DiskFullInjection final {
public:
    explicit DiskFullInjection(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &previous_), 0);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~DiskFullInjection() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    DiskFullInjection(const DiskFullInjection&) = delete;
    DiskFullInjection& operator=(const DiskFullInjection&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace corvaline::testing
