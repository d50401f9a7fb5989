#include "Platform/Desktop/MainExecutorEventLoopDriver.h"

#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/Task.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace corvaline::desktop {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;

// Runs the toolkit's loop (and nothing else) until `done`, for at most ten seconds of real time.
bool processToolkitEventsUntil(const std::function<bool()>& done) {
    const uint64_t deadline = Clock::systemUptimeNanoseconds() + 10'000'000'000ULL;
    while (!done()) {
        if (Clock::systemUptimeNanoseconds() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// No test executor here: the main executor is the process's main run loop.
TEST(MainExecutorEventLoopDriverTest, TheToolkitLoopRunsPostedDelayedAndTaskWork) {
    auto driver = MainExecutorEventLoopDriver::install();
    std::vector<std::string> ran;
    std::thread poster([&] { MainRunLoop::shared().post([&] { ran.push_back("posted from another thread"); }); });
    poster.join();
    MainRunLoop::shared().postAfter(20ms, [&] { ran.push_back("delayed"); });
    auto task = Task<int>::start([]() -> Async<int> {
        co_await sleepFor(30ms);
        co_return 7;
    });

    ASSERT_TRUE(processToolkitEventsUntil([&] { return ran.size() == 2 && task.isFinished(); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"posted from another thread", "delayed"}));
    EXPECT_EQ(task.result(), 7);
}

TEST(MainExecutorEventLoopDriverTest, WorkWaitsInTheRunLoopOnceTheDriverIsGone) {
    MainExecutorEventLoopDriver::install().reset();
    bool ran = false;
    MainRunLoop::shared().post([&] { ran = true; });
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_FALSE(ran);

    // A new driver drains what waited.
    auto driver = MainExecutorEventLoopDriver::install();
    EXPECT_TRUE(processToolkitEventsUntil([&] { return ran; }));
}

}  // namespace
}  // namespace corvaline::desktop
