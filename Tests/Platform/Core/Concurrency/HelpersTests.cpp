#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/RepeatingTimer.h"
#include "Platform/Core/Concurrency/Semaphore.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Core/Concurrency/UniqueFunction.h"
#include "Platform/Core/Generation.h"
#include "Platform/Core/NoDestructor.h"
#include "Tests/Platform/Core/Concurrency/MisuseRecorder.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;

constexpr uint64_t largest = std::numeric_limits<uint64_t>::max();

TEST(Generation, WrapsFromTheLargestValueToOneAndNeverHandsOutZero) {
    struct Case {
        uint64_t counter;
        uint64_t next;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{41, 42}, Case{largest - 1, largest}, Case{largest, 1}}) {
        EXPECT_EQ(nextGeneration(c.counter), c.next) << c.counter;
    }
    uint64_t counter = largest;
    EXPECT_EQ(takeGeneration(counter), largest);
    EXPECT_EQ(takeGeneration(counter), 1u);
    counter = 0;
    EXPECT_EQ(takeGeneration(counter), 1u);
    EXPECT_EQ(counter, 2u);
}

TEST(UniqueFunction, HoldsMoveOnlyCallablesOfAnySizeAndStaysEmptyForAnEmptyStdFunction) {
    auto value = std::make_unique<int>(7);
    UniqueFunction<int(int)> small = [value = std::move(value)](int add) { return *value + add; };
    std::vector<std::string> large(3, std::string(100, 'x'));
    UniqueFunction<int(int)> big = [large, tail = std::make_unique<int>(1)](int add) {
        return static_cast<int>(large.size()) + *tail + add;
    };
    UniqueFunction<int(int)> moved = std::move(small);
    EXPECT_FALSE(small);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved(1), 8);
    big = std::move(moved);
    EXPECT_EQ(big(2), 9);

    UniqueFunction<void()> fromEmpty = std::function<void()>();
    EXPECT_FALSE(fromEmpty);
    EXPECT_THROW(fromEmpty(), std::bad_function_call);
    static_assert(!std::is_copy_constructible_v<UniqueFunction<void()>>);
}

TEST(UniqueFunction, ExecutorsRunJobsThatHoldMoveOnlyValues) {
    TestExecutor executor;
    int seen = 0;
    auto payload = std::make_unique<int>(5);
    executor.post([&seen, payload = std::move(payload)] { seen = *payload; });
    executor.runUntilIdle();
    EXPECT_EQ(seen, 5);
}

void applyTwice(FunctionRef<void(int)> change) {
    change(1);
    change(2);
}

TEST(FunctionRef, CallsTheCallableItRefersToAndCannotBeStored) {
    std::vector<int> seen;
    applyTwice([&](int value) { seen.push_back(value); });
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    static_assert(!std::is_copy_constructible_v<FunctionRef<void()>>);
    static_assert(!std::is_move_constructible_v<FunctionRef<void()>>);
    static_assert(!std::is_copy_assignable_v<FunctionRef<void()>>);
}

TEST(NoDestructor, KeepsItsObjectPastItsOwnEnd) {
    struct Counted {
        int* destroyed;
        ~Counted() { ++*destroyed; }
    };
    int destroyed = 0;
    {
        NoDestructor<Counted> kept(Counted{&destroyed});
        destroyed = 0;  // the temporary that was moved in
        EXPECT_EQ(kept->destroyed, &destroyed);
    }
    EXPECT_EQ(destroyed, 0);
}

TEST(RepeatingTimer, FiresOnItsCadenceOnVirtualTimeUntilCancelled) {
    TestExecutor executor;
    std::vector<uint64_t> firedAt;
    const uint64_t origin = Clock::uptimeNanoseconds();
    std::shared_ptr<RepeatingTimer> timer;
    timer = RepeatingTimer::start("com.corvaline.test-cadence", 1s, [&] {
        firedAt.push_back((Clock::uptimeNanoseconds() - origin) / 1'000'000);
        if (firedAt.size() == 3) timer->cancel();  // from its own handler
    });
    executor.advance(500ms);
    EXPECT_TRUE(firedAt.empty());
    executor.advance(10s);
    EXPECT_EQ(firedAt, (std::vector<uint64_t>{1000, 2000, 3000}));
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
}

TEST(RepeatingTimer, SharesAnExistingQueueAndStopsWhenDropped) {
    TestExecutor executor;
    auto queue = std::make_shared<SerialQueue>("com.corvaline.test-shared");
    std::vector<std::string> ran;
    auto timer = RepeatingTimer::start(queue, 100ms, [&] {
        ran.emplace_back(queue->isCurrent() ? "tick on the queue" : "tick elsewhere");
    });
    queue->asyncAfter(150ms, [&] { ran.emplace_back("block"); });
    executor.advance(200ms);
    timer.reset();
    executor.advance(1s);
    EXPECT_EQ(ran, (std::vector<std::string>{"tick on the queue", "block", "tick on the queue"}));
}

TEST(Semaphore, HandsSignalsAcrossThreadsAndBoundsItsWaits) {
    Semaphore semaphore;
    EXPECT_FALSE(semaphore.waitFor(1ms));
    semaphore.signal();
    EXPECT_TRUE(semaphore.waitFor(0ns));
    std::thread signaller([&] { semaphore.signal(); });
    EXPECT_TRUE(semaphore.waitFor(10s));
    signaller.join();
}

TEST(SerialQueue, SaysWhereItRunsAndReportsARealThreadUnderATestExecutor) {
    auto early = std::make_unique<SerialQueue>("com.corvaline.made-too-early");
    auto explicitThread = std::make_unique<SerialQueue>("com.corvaline.real-thread", SerialQueue::ownThread);
    EXPECT_FALSE(early->runsOnTestExecutor());
    testing::MisuseRecorder misuse;
    {
        TestExecutor executor;
        SerialQueue onVirtualTime("com.corvaline.virtual");
        EXPECT_TRUE(onVirtualTime.runsOnTestExecutor());
        EXPECT_FALSE(explicitThread->runsOnTestExecutor());

        std::promise<void> ran;
        early->async([&] { ran.set_value(); });
        EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
        std::promise<void> ranOnThread;
        explicitThread->async([&] { ranOnThread.set_value(); });
        EXPECT_EQ(ranOnThread.get_future().wait_for(10s), std::future_status::ready);
    }
    ASSERT_EQ(misuse.messages().size(), 1u);
    EXPECT_NE(misuse.messages()[0].find("\"com.corvaline.made-too-early\" runs on a real thread"), std::string::npos);
    early.reset();
    explicitThread.reset();
}

TEST(SerialQueue, OnAnExplicitTestExecutorDropsItsBlocksOnceThatExecutorIsGone) {
    auto executor = std::make_unique<TestExecutor>();
    SerialQueue queue("com.corvaline.explicit", *executor);
    EXPECT_TRUE(queue.runsOnTestExecutor());
    bool ran = false;
    queue.async([&] { ran = true; });
    executor->runUntilIdle();
    EXPECT_TRUE(ran);
    executor.reset();

    TestExecutor next;
    ran = false;
    queue.async([&] { ran = true; });
    queue.asyncAfter(1s, [&] { ran = true; });
    next.advance(2s);
    EXPECT_FALSE(ran);
}

TEST(Task, MoveOnlyValuesGoToTheFirstTaker) {
    TestExecutor executor;
    auto producer = Task<std::unique_ptr<int>>::start([]() -> Async<std::unique_ptr<int>> {
        co_return std::make_unique<int>(3);
    });
    std::vector<std::string> seen;
    auto awaiter = [&seen, producer]() -> Async<void> {
        try {
            auto value = co_await producer.value();
            seen.push_back("got " + std::to_string(*value));
        } catch (const std::logic_error&) {
            seen.emplace_back("already taken");
        }
    };
    auto first = Task<>::start(awaiter);
    auto second = Task<>::start(awaiter);
    executor.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"got 3", "already taken"}));
    EXPECT_THROW(producer.result(), std::logic_error);

    auto kept = Task<std::unique_ptr<int>>::start([]() -> Async<std::unique_ptr<int>> {
        co_return std::make_unique<int>(4);
    });
    executor.runUntilIdle();
    EXPECT_EQ(*kept.result(), 4);
}

}  // namespace
}  // namespace corvaline
