#pragma once

// Internal to the concurrency layer: a thread-safe loop of jobs on real time,
// shared by the main run loop and RunLoopThread.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <optional>
#include <thread>

#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/JobQueue.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

namespace corvaline::detail {

class RunLoopCore final : public Executor {
public:
    RunLoopCore() = default;
    ~RunLoopCore() override;

    void post(Job job) override { tryPost(std::move(job)); }
    TimerId postAfter(std::chrono::nanoseconds delay, Job job) override { return tryPostAfter(delay, std::move(job)); }
    // False (0) once closed; the job is then destroyed at once.
    bool tryPost(Job job);
    TimerId tryPostAfter(std::chrono::nanoseconds delay, Job job);
    bool cancelTimer(TimerId timer) override;
    bool isCurrent() const override { return runner_.load(std::memory_order_acquire) == std::this_thread::get_id(); }

    // Runs jobs until stop() (from a job or any thread).
    void run();
    void stop();
    size_t drainReady();
    std::optional<uint64_t> nextDeadline() const;
    void setWakeHandler(std::function<void()> handler);
    // Refuses every later post and makes run() return once the ready jobs have run.
    void closeAfterReady();
    bool isClosed() const;

private:
    // Taken under the lock, acted on after it is released.
    struct Wake {
        bool sleeping = false;
        std::function<void()> handler;
    };
    Wake wakeLocked() const REQUIRES(mutex_) { return Wake{.sleeping = sleeping_, .handler = wakeHandler_}; }
    void wake(const Wake& wake) EXCLUDES(mutex_);

    mutable Mutex mutex_;
    std::condition_variable workArrived_;
    JobQueue queue_ GUARDED_BY(mutex_);
    bool stopRequested_ GUARDED_BY(mutex_) = false;
    bool closed_ GUARDED_BY(mutex_) = false;
    bool sleeping_ GUARDED_BY(mutex_) = false;
    std::function<void()> wakeHandler_ GUARDED_BY(mutex_);
    std::atomic<std::thread::id> runner_{};
};

}  // namespace corvaline::detail
