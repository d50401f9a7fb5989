#pragma once

// A deterministic main executor and clock for tests, on virtual time.
//
//     TEST(Thing, Works) {
//         TestExecutor executor;                 // installs itself for this test
//         auto task = Task<int>::start([]() -> Async<int> { co_await sleepFor(5ms); co_return 1; });
//         executor.runUntilIdle();               // the task starts and sleeps
//         executor.advance(5ms);                 // its timer fires, it finishes
//         EXPECT_EQ(task.result(), 1);
//     }
//
// Virtual uptime starts at one second and moves only through advance() and
// advanceToNextTimer(). Only one TestExecutor may live at a time. Its thread
// (the constructing thread, or the one that last ran it) is the main thread.
//
// Destroying it destroys what it still holds: queued jobs, timers, and the
// frames of tasks that never finished (a task waiting on a continuation nobody
// resumes is simply destroyed; its pending continuations then resume nothing).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

namespace corvaline {

namespace detail {
class JobQueue;
}

class TestExecutor final : public Executor, public ClockSource {
public:
    TestExecutor();
    ~TestExecutor() override;
    TestExecutor(const TestExecutor&) = delete;
    TestExecutor& operator=(const TestExecutor&) = delete;

    // The TestExecutor that is installed, if any.
    static TestExecutor* installed();

    // Each executor gets a generation of its own, never reused within the process.
    uint64_t generation() const { return generation_; }
    // Calls `use` with the executor of `generation` while it is still installed, and keeps
    // it installed until `use` returns; false, without calling `use`, once it is gone.
    // Lets objects that outlive a test (a queue held by a long-lived owner) post safely.
    template <class Use>
    static bool withInstalled(uint64_t generation, Use&& use) {
        MutexLock lock(registryMutex());
        TestExecutor* executor = installed();
        if (executor == nullptr || executor->generation_ != generation) return false;
        use(*executor);
        return true;
    }

    void post(Job job) override;
    TimerId postAfter(std::chrono::nanoseconds delay, Job job) override;
    bool cancelTimer(TimerId timer) override;
    bool isCurrent() const override;

    // Runs every ready job, including jobs posted meanwhile (from any thread) and
    // delayed jobs due at the current virtual time, until none is left. Returns how many ran.
    size_t runUntilIdle();
    // Moves virtual time forward by `duration`, running each delayed job when its
    // deadline is reached, in deadline order, with the ready work in between.
    void advance(std::chrono::nanoseconds duration);
    // Moves virtual time to the earliest delayed job and runs until idle; false when there is none.
    bool advanceToNextTimer();

    size_t pendingTimerCount() const;
    std::optional<uint64_t> nextTimerDeadline() const;
    bool hasReadyJobs() const;

    uint64_t uptimeNanoseconds() const override;
    Date date() const override;
    // Sets the wall-clock date at the current virtual uptime; it moves with virtual time.
    void setDate(Date date);

private:
    static Mutex& registryMutex();
    bool runOne();
    void advanceTo(uint64_t uptime);

    mutable Mutex mutex_;
    const std::unique_ptr<detail::JobQueue> queue_ PT_GUARDED_BY(mutex_);
    std::atomic<uint64_t> uptime_;
    Date dateAtOrigin_ GUARDED_BY(mutex_);
    uint64_t dateOrigin_ GUARDED_BY(mutex_);
    std::atomic<std::thread::id> owner_;
    bool tearingDown_ GUARDED_BY(mutex_) = false;
    // Set once, under the registry's mutex, before the executor is installed.
    uint64_t generation_ = 0;
};

}  // namespace corvaline
