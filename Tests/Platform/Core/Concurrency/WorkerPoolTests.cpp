#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Platform/Core/Concurrency/WorkerPool.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;

// A gate the jobs wait at until the test opens it (bounded, so a fault cannot hang the run).
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool open = false;

    void pass() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait_for(lock, 10s, [&] { return open; });
    }
    bool waitForWaiting(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return waiting >= count; });
    }
    void openGate() {
        std::lock_guard lock(mutex);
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
    pool.submit([&] { ++finished; });      // queued: both threads are busy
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

} // namespace
} // namespace corvaline
