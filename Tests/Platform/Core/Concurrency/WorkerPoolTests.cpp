#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>

#include "Platform/Core/Concurrency/WorkerPool.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;

// A gate the jobs wait at until the test opens it (bounded, so a fault cannot hang the run).
struct Gate {
    Mutex mutex;
    std::condition_variable changed;
    int waiting GUARDED_BY(mutex) = 0;
    bool open GUARDED_BY(mutex) = false;

    void pass() {
        UniqueMutexLock lock(mutex);
        ++waiting;
        changed.notify_all();
        lock.waitFor(changed, 10s, [&]() REQUIRES(mutex) { return open; });
    }
    bool waitForWaiting(int count) {
        UniqueMutexLock lock(mutex);
        return lock.waitFor(changed, 10s, [&]() REQUIRES(mutex) { return waiting >= count; });
    }
    void openGate() {
        MutexLock lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(WorkerPoolTests, BlockedJobsDoNotHoldUpLaterOnesUntilThePoolIsFull) {
    WorkerPool pool("test", 2);
    Gate gate;
    std::atomic<int> finished{0};
    pool.submit([&] { gate.pass(); ++finished; });
    pool.submit([&] { gate.pass(); ++finished; });
    ASSERT_TRUE(gate.waitForWaiting(2));  // both run at once
    pool.submit([&] { ++finished; });     // queued: both threads are busy
    EXPECT_FALSE(pool.waitUntilIdle(20ms));
    EXPECT_EQ(pool.threadCount(), 2u);
    gate.openGate();
    ASSERT_TRUE(pool.waitUntilIdle(10s));
    EXPECT_EQ(finished.load(), 3);
}

TEST(WorkerPoolTests, DestructionLetsQueuedJobsFinish) {
    std::atomic<int> finished{0};
    {
        WorkerPool pool("test", 1);
        for (int index = 0; index < 20; ++index) pool.submit([&] { ++finished; });
    }
    EXPECT_EQ(finished.load(), 20);
}

}  // namespace
}  // namespace corvaline
