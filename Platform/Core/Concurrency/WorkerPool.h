#pragma once

// A small pool of threads for blocking calls that must stay off the main thread
// (keychain reads and writes, file system work).
//
//     WorkerPool::userInitiated()->submit([] { blockingCall(); });
//
// At most `maximumThreadCount` threads run jobs at once; more jobs wait in
// submission order. Threads start when work arrives and stay until the pool is
// destroyed; the destructor lets queued and running jobs finish, then joins.
// A job that needs the main thread posts back to the main executor itself.
// Jobs must not throw (an escaping exception is reported as a misuse).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

namespace corvaline {

class WorkerPool final {
public:
    WorkerPool(std::string name, std::size_t maximumThreadCount);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The process's pool for work a person is waiting on. Never destroyed.
    static std::shared_ptr<WorkerPool> userInitiated();

    const std::string& name() const { return name_; }
    std::size_t maximumThreadCount() const { return maximumThreadCount_; }

    // Queues `job`. Any thread. Jobs submitted after destruction began are dropped.
    void submit(Executor::Job job);

    // Waits, in real time and for at most `timeout`, until no job is queued or running;
    // false when that did not happen in time. For tests that hand work to the pool.
    bool waitUntilIdle(std::chrono::nanoseconds timeout);

    std::size_t threadCount() const;

private:
    void run();

    std::string name_;
    std::size_t maximumThreadCount_;
    mutable Mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable becameIdle_;
    std::deque<Executor::Job> queue_ GUARDED_BY(mutex_);
    std::vector<std::thread> threads_ GUARDED_BY(mutex_);
    std::size_t idleThreads_ GUARDED_BY(mutex_) = 0;
    std::size_t running_ GUARDED_BY(mutex_) = 0;
    bool stopping_ GUARDED_BY(mutex_) = false;
};

}  // namespace corvaline
