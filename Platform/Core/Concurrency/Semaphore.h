#pragma once

// A counting semaphore whose waits may be bounded. The event tap's thread hand-shakes use it;
// their time-outs are real time, since the platform waits for the thread in real time.

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>

namespace corvaline {

class Semaphore final {
public:
    void signal() {
        MutexLock guard(lock_);
        ++count_;
        available_.notify_one();
    }

    void wait() {
        UniqueMutexLock guard(lock_);
        guard.wait(available_, [&]() REQUIRES(lock_) { return count_ > 0; });
        --count_;
    }

    // Whether a signal was taken before `timeout` passed.
    bool waitFor(std::chrono::nanoseconds timeout) {
        UniqueMutexLock guard(lock_);
        if (!guard.waitFor(available_, timeout, [&]() REQUIRES(lock_) { return count_ > 0; })) return false;
        --count_;
        return true;
    }

private:
    Mutex lock_;
    std::condition_variable available_;
    uint64_t count_ GUARDED_BY(lock_) = 0;
};

}  // namespace corvaline
