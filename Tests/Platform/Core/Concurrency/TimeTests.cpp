#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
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

TEST(Sleep, AnswersWhetherTheWholeDurationPassed) {
    TestExecutor executor;
    const uint64_t start = Clock::uptimeNanoseconds();
    uint64_t wokeAt = 0;
    auto task = Task<bool>::start([&]() -> Async<bool> {
        const bool elapsed = co_await sleepFor(250ms);
        wokeAt = Clock::uptimeNanoseconds();
        co_return elapsed;
    });
    executor.advance(249ms);
    EXPECT_FALSE(task.isFinished());
    executor.advance(1ms);
    ASSERT_TRUE(task.isFinished());
    EXPECT_TRUE(task.result());
    EXPECT_EQ(wokeAt - start, 250'000'000u);
}

TEST(Sleep, EndsAtOnceWhenTheTaskIsCancelledBeforeOrDuringIt) {
    for (bool fromAnotherThread : {false, true}) {
        SCOPED_TRACE(fromAnotherThread ? "cancelled from another thread" : "cancelled on the main thread");
        TestExecutor executor;
        auto sleeper = Task<bool>::start([]() -> Async<bool> { co_return co_await sleepFor(1h); });
        executor.runUntilIdle();
        ASSERT_EQ(executor.pendingTimerCount(), 1u);
        if (fromAnotherThread) std::thread([&] { sleeper.cancel(); }).join();
        else sleeper.cancel();
        executor.runUntilIdle();
        ASSERT_TRUE(sleeper.isFinished()) << "woke without any virtual time passing";
        EXPECT_FALSE(sleeper.result());
        EXPECT_EQ(executor.pendingTimerCount(), 0u) << "the cancelled sleep's timer is gone";
    }
    TestExecutor executor;
    std::vector<bool> results;
    auto already = Task<>::start([&]() -> Async<void> {
        results.push_back(co_await sleepFor(1ms));
        results.push_back(co_await sleepFor(0ms));
    });
    already.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
}

TEST(Sleep, OfZeroOrLessResumesWithoutVirtualTimePassing) {
    TestExecutor executor;
    auto task = Task<int>::start([]() -> Async<int> {
        int passed = 0;
        passed += co_await sleepFor(0ms);
        passed += co_await sleepFor(-5ms);
        co_return passed;
    });
    executor.runUntilIdle();
    EXPECT_EQ(task.result(), 2);
}

TEST(TestExecutor, FiresTimersInDeadlineOrderWithReadyWorkBetweenThem) {
    TestExecutor executor;
    std::vector<std::pair<std::string, uint64_t>> log;
    const uint64_t start = executor.uptimeNanoseconds();
    auto note = [&](std::string what) { log.emplace_back(std::move(what), (Clock::uptimeNanoseconds() - start) / 1'000'000); };
    for (auto [name, delay] : {std::pair{"c", 30ms}, std::pair{"a", 10ms}, std::pair{"b", 20ms}, std::pair{"a2", 10ms}}) {
        executor.postAfter(delay, [&, name = std::string(name)] {
            note(name);
            executor.post([&, name] { note(name + " follow-up"); });
        });
    }
    executor.advance(25ms);
    EXPECT_EQ(executor.uptimeNanoseconds() - start, 25'000'000u);
    executor.advance(1h);
    const std::vector<std::pair<std::string, uint64_t>> expected{
        {"a", 10}, {"a2", 10}, {"a follow-up", 10}, {"a2 follow-up", 10}, {"b", 20}, {"b follow-up", 20}, {"c", 30}, {"c follow-up", 30}};
    EXPECT_EQ(log, expected);
}

TEST(TestExecutor, RunsTimersPostedDuringAnAdvanceInDeadlineOrderWithinIt) {
    TestExecutor executor;
    std::vector<int> fired;
    executor.postAfter(10ms, [&] { fired.push_back(10); });
    executor.postAfter(2ms, [&] {
        fired.push_back(2);
        executor.postAfter(3ms, [&] { fired.push_back(5); });    // before the one already waiting
        executor.postAfter(20ms, [&] { fired.push_back(22); });  // beyond this advance
    });
    const uint64_t start = executor.uptimeNanoseconds();
    executor.advance(15ms);
    EXPECT_EQ(fired, (std::vector<int>{2, 5, 10}));
    EXPECT_EQ(executor.uptimeNanoseconds() - start, 15'000'000u);
    EXPECT_EQ(executor.nextTimerDeadline(), start + 22'000'000);
}

TEST(TestExecutor, AdvancesToTheNextTimerOnRequestAndOnlyThen) {
    TestExecutor executor;
    std::vector<int> fired;
    executor.postAfter(7ms, [&] { fired.push_back(7); });
    const auto cancelled = executor.postAfter(3ms, [&] { fired.push_back(3); });
    executor.postAfter(5ms, [&] { fired.push_back(5); });
    EXPECT_TRUE(executor.cancelTimer(cancelled));
    EXPECT_FALSE(executor.cancelTimer(cancelled));
    const uint64_t start = executor.uptimeNanoseconds();

    executor.runUntilIdle();
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(executor.uptimeNanoseconds(), start) << "the clock moves only when told";
    EXPECT_EQ(executor.nextTimerDeadline(), start + 5'000'000);

    EXPECT_TRUE(executor.advanceToNextTimer());
    EXPECT_EQ(fired, std::vector<int>{5});
    EXPECT_EQ(executor.uptimeNanoseconds(), start + 5'000'000);
    EXPECT_TRUE(executor.advanceToNextTimer());
    EXPECT_FALSE(executor.advanceToNextTimer());
    EXPECT_EQ(fired, (std::vector<int>{5, 7}));
}

TEST(TestExecutor, RunsWorkPostedFromOtherThreadsAndFromRunningJobs) {
    TestExecutor executor;
    std::vector<std::string> ran;
    std::thread([&] { executor.post([&] { ran.push_back("from a worker"); }); }).join();
    executor.post([&] {
        ran.push_back("first");
        executor.post([&] { ran.push_back("posted meanwhile"); });
    });
    EXPECT_EQ(executor.runUntilIdle(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"from a worker", "first", "posted meanwhile"}));
    EXPECT_FALSE(executor.hasReadyJobs());
}

TEST(TestExecutor, IsTheMainExecutorAndItsThreadTheMainThread) {
    EXPECT_EQ(TestExecutor::installed(), nullptr);
    {
        TestExecutor executor;
        EXPECT_EQ(TestExecutor::installed(), &executor);
        bool ran = false;
        mainExecutor().post([&] { ran = true; });
        EXPECT_EQ(executor.runUntilIdle(), 1u);
        EXPECT_TRUE(ran);
        EXPECT_TRUE(mainExecutor().isCurrent());
        EXPECT_TRUE(isMainThread());
        bool otherThreadIsMain = true;
        std::thread([&] { otherThreadIsMain = isMainThread(); }).join();
        EXPECT_FALSE(otherThreadIsMain);
        EXPECT_THROW(TestExecutor second, std::logic_error);
    }
    EXPECT_EQ(TestExecutor::installed(), nullptr);
    EXPECT_NE(dynamic_cast<MainRunLoop*>(&mainExecutor()), nullptr);
}

// What a thread holds of the main executor while a test ends: it must never reach the executor
// that is gone (the executor lives on the heap here, so the sanitizer would see it).
TEST(TestExecutor, TheMainExecutorHandedOutOutlivesTheTestsExecutor) {
    auto first = std::make_unique<TestExecutor>();
    Executor& held = mainExecutor();
    std::vector<std::string> ran;
    held.post([&] { ran.push_back("on the first"); });
    first->runUntilIdle();
    first.reset();
    TestExecutor second;
    EXPECT_TRUE(held.isCurrent());
    held.post([&] { ran.push_back("on the second"); });
    const auto timer = held.postAfter(std::chrono::milliseconds(5), [&] { ran.push_back("cancelled"); });
    EXPECT_TRUE(held.cancelTimer(timer));
    second.advance(std::chrono::milliseconds(10));
    EXPECT_EQ(ran, (std::vector<std::string>{"on the first", "on the second"}));
}

TEST(Clock, IsVirtualUnderTheTestExecutor) {
    TestExecutor executor;
    const uint64_t uptime = Clock::uptimeNanoseconds();
    const Date date = Clock::now();
    EXPECT_EQ(uptime, 1'000'000'000u);
    executor.advance(1500ms);
    EXPECT_EQ(Clock::uptimeNanoseconds() - uptime, 1'500'000'000u);
    EXPECT_DOUBLE_EQ(Clock::now().timeIntervalSince(date), 1.5);

    executor.setDate(Date{.secondsSince1970 = 86'400});
    executor.advance(250ms);
    EXPECT_DOUBLE_EQ(Clock::now().secondsSince1970, 86'400.25);
    EXPECT_EQ(Date{.secondsSince1970 = 1}.addingTimeInterval(2), Date{.secondsSince1970 = 3});
    EXPECT_LT(Date{.secondsSince1970 = 1}, Date{.secondsSince1970 = 2});
}

TEST(Clock, IsRealWithoutTheTestExecutor) {
    const uint64_t first = Clock::uptimeNanoseconds();
    const uint64_t second = Clock::uptimeNanoseconds();
    EXPECT_LE(first, second);
    EXPECT_GT(Clock::now().secondsSince1970, 1'600'000'000.0);
}

}  // namespace
}  // namespace corvaline
