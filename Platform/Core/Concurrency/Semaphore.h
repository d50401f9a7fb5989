#pragma once

// A counting semaphore whose waits may be bounded. The event tap's thread hand-shakes use it;
// their time-outs are real time, since the platform waits for the thread in real time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace corvaline {

class Semaphore final {
public:
    void signal() {
        std::lock_guard guard(lock_);
        ++count_;
        available_.notify_one();
    }

    void wait() {
        std::unique_lock guard(lock_);
        available_.wait(guard, [&] { return count_ > 0; });
        --count_;
    }

    // Whether a signal was taken before `timeout` passed.
    bool waitFor(std::chrono::nanoseconds timeout) {
        std::unique_lock guard(lock_);
        if (!available_.wait_for(guard, timeout, [&] { return count_ > 0; })) return false;
        --count_;
        return true;
    }

private:
    std::mutex lock_;
    std::condition_variable available_;
    uint64_t count_ = 0;
};

}  // namespace corvaline
