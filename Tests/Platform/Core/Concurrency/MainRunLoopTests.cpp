#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;

// These use the process's real main run loop; each leaves it empty. A guard timer stops
// run() if the awaited work never arrives, so a fault fails the test instead of hanging it.
class MainRunLoopTest : public ::testing::Test {
protected:
    MainRunLoop& loop = MainRunLoop::shared();

    bool runWithin(std::chrono::seconds limit) {
        bool timedOut = false;
        const auto guard = loop.postAfter(limit, [&] {
            timedOut = true;
            loop.stop();
        });
        loop.run();
        loop.cancelTimer(guard);
        return !timedOut;
    }
};

TEST_F(MainRunLoopTest, IsTheMainExecutorOutsideTests) {
    ASSERT_EQ(TestExecutor::installed(), nullptr);
    EXPECT_EQ(&mainExecutor(), &loop);
    EXPECT_TRUE(isMainThread()) << "the process's initial thread";
    EXPECT_TRUE(loop.isCurrent());
    bool workerIsMain = true;
    std::thread([&] { workerIsMain = isMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
}

TEST_F(MainRunLoopTest, RunsTasksAndWorkPostedFromOtherThreadsUntilStopped) {
    std::vector<std::string> ran;
    auto task = Task<int>::start([&]() -> Async<int> {
        ran.push_back("task began");
        const bool slept = co_await sleepFor(1ms);
        ran.push_back("task slept");
        co_return slept ? 1 : 0;
    });
    // The loop stops once both the worker's post and the task's end have been seen.
    int seen = 0;
    auto saw = [&] {
        if (++seen == 2) loop.stop();
    };
    std::thread worker;
    loop.post([&] {
        worker = std::thread([&] {
            loop.post([&] {
                ran.push_back("posted by a worker");
                saw();
            });
        });
    });
    Task<>::start([&, task]() -> Async<void> {
        co_await task.value();
        saw();
    });
    ASSERT_TRUE(runWithin(10s));
    worker.join();
    EXPECT_EQ(task.result(), 1);
    EXPECT_EQ(ran.size(), 3u);
    EXPECT_EQ(loop.drainReady(), 0u);
}

TEST_F(MainRunLoopTest, CanBeDrivenFromAnOuterEventLoop) {
    std::atomic<int> wakes = 0;
    loop.setWakeHandler([&] { ++wakes; });
    std::vector<int> ran;
    loop.post([&] {
        ran.push_back(1);
        loop.post([&] { ran.push_back(3); });
    });
    loop.post([&] { ran.push_back(2); });
    EXPECT_EQ(wakes, 2);
    const auto readyAt = loop.nextDeadline();
    ASSERT_TRUE(readyAt);
    EXPECT_LE(*readyAt, Clock::uptimeNanoseconds()) << "ready work is due now";

    EXPECT_EQ(loop.drainReady(), 2u) << "work posted while draining waits for the next drain";
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(loop.drainReady(), 1u);
    EXPECT_EQ(loop.nextDeadline(), std::nullopt);

    const auto timer = loop.postAfter(1h, [] {});
    ASSERT_TRUE(loop.nextDeadline());
    EXPECT_GT(*loop.nextDeadline(), Clock::uptimeNanoseconds() + 3'500'000'000'000u);
    EXPECT_TRUE(loop.cancelTimer(timer));
    loop.setWakeHandler(nullptr);
}

}  // namespace
}  // namespace corvaline
