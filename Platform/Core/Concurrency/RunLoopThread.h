#pragma once

// A named thread that runs its own loop of jobs (the event tap's thread).
//
//     RunLoopThread thread("Corvaline.EventTap");
//     if (!thread.start(std::chrono::seconds(1))) { ... }   // waits until the loop runs
//     thread.perform([] { ... });
//     thread.performAfter(10s, [] { ... });
//     thread.stop();                                        // runs what is queued, then joins
//
// Delays are real monotonic time, whatever clock is installed. Jobs performed
// before start() wait for it; after stop() nothing more is accepted, and delayed
// jobs not yet due are dropped. The destructor stops the thread.
//
// Every operation may be called from any thread, start() and stop() too: the first
// start makes the thread and every start waits for the same loop; the first stop ends
// it, and any other stop waits until it has been joined (except on the loop's own
// thread, which cannot wait for itself).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

namespace corvaline {

namespace detail {
class RunLoopCore;
}

class RunLoopThread final {
public:
    explicit RunLoopThread(std::string name);
    ~RunLoopThread();
    RunLoopThread(const RunLoopThread&) = delete;
    RunLoopThread& operator=(const RunLoopThread&) = delete;

    const std::string& name() const { return name_; }

    // Starts the thread and waits at most `timeout` for its loop to run; false
    // when it did not get there in time (or the thread was already stopped).
    bool start(std::chrono::nanoseconds timeout = std::chrono::seconds(1));
    // Runs the jobs already queued, ends the loop and joins the thread. Idempotent. From a job of
    // the thread itself (one that drops the thread's owner) it cannot wait: the loop then ends on
    // its own once that job and the ones already queued have returned.
    void stop();

    // Queues a job on the thread; false once stopped. Any thread.
    bool perform(Executor::Job job);
    bool performAfter(std::chrono::nanoseconds delay, Executor::Job job);

    bool isRunning() const;
    bool isCurrent() const;
    // The thread as an executor (posts after stop() are dropped).
    Executor& executor();

private:
    std::string name_;
    // Shared with the loop, which may outlive this object when stopped from inside.
    std::shared_ptr<detail::RunLoopCore> core_;

    // Guards the fields below; never held while waiting for the loop or the thread.
    Mutex lifecycleLock_;
    std::condition_variable joined_;
    std::thread thread_ GUARDED_BY(lifecycleLock_);
    std::shared_future<void> running_ GUARDED_BY(lifecycleLock_);
    bool joining_ GUARDED_BY(lifecycleLock_) = false;
    // Written under the lock, read anywhere.
    std::atomic<bool> started_{false};
    std::atomic<bool> stopped_{false};
};

}  // namespace corvaline
