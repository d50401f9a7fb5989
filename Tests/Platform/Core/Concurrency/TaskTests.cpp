#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Tests/Platform/Core/Concurrency/MisuseRecorder.h"
#include "Platform/Core/Concurrency/AsyncStream.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;

Async<int> twice(int value) { co_return value * 2; }

Async<int> failing(std::string message) {
    co_await sleepFor(1ms);
    throw std::runtime_error(message);
}

Async<int> depth(int levels) {
    if (levels == 0) co_return 0;
    co_return 1 + co_await depth(levels - 1);
}

TEST(Task, BeginsOnALaterTurnAndDeliversItsValue) {
    TestExecutor executor;
    std::vector<std::string> steps;
    auto task = Task<int>::start([&]() -> Async<int> {
        steps.push_back("body");
        co_return co_await twice(21);
    });
    steps.push_back("started");
    EXPECT_FALSE(task.isFinished());
    EXPECT_THROW(task.result(), std::logic_error);

    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(task.result(), 42);
    EXPECT_EQ(steps, (std::vector<std::string>{"started", "body"}));
}

TEST(Task, RunsOnTheMainThreadAndSeesItselfAsTheCurrentTask) {
    TestExecutor executor;
    bool onMain = false;
    bool cancelledInside = true;
    auto task = Task<>::start([&]() -> Async<void> {
        onMain = isMainThread();
        cancelledInside = isCurrentTaskCancelled();
        co_return;
    });
    executor.runUntilIdle();
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(cancelledInside);
    EXPECT_FALSE(isCurrentTaskCancelled()) << "outside any task";
}

TEST(Task, ExceptionsReachTheAwaiterOfAnAsyncAndOfATaskValue) {
    TestExecutor executor;
    std::string caughtInside;
    auto thrower = Task<int>::start([]() -> Async<int> { co_return co_await failing("from the task"); });
    auto catcher = Task<>::start([&]() -> Async<void> {
        try {
            co_await failing("from an async");
        } catch (const std::runtime_error& error) {
            caughtInside = error.what();
        }
    });
    auto awaiter = Task<std::string>::start([thrower]() -> Async<std::string> {
        try {
            co_await thrower.value();
        } catch (const std::runtime_error& error) {
            co_return error.what();
        }
        co_return "no exception";
    });
    executor.advance(1ms);

    EXPECT_EQ(caughtInside, "from an async");
    EXPECT_TRUE(catcher.isFinished());
    EXPECT_THROW(thrower.result(), std::runtime_error);
    EXPECT_EQ(awaiter.result(), "from the task");
}

TEST(Task, ItsValueCanBeAwaitedFromSeveralTasksBeforeAndAfterItFinishes) {
    TestExecutor executor;
    auto producer = Task<std::string>::start([]() -> Async<std::string> {
        co_await sleepFor(10ms);
        co_return "done";
    });
    auto first = Task<std::string>::start([producer]() -> Async<std::string> { co_return co_await producer.value(); });
    auto second = Task<std::string>::start([producer]() -> Async<std::string> { co_return co_await producer.value(); });
    executor.runUntilIdle();
    EXPECT_FALSE(first.isFinished());

    executor.advance(10ms);
    auto late = Task<std::string>::start([producer]() -> Async<std::string> { co_return co_await producer.value(); });
    executor.runUntilIdle();
    EXPECT_EQ(first.result(), "done");
    EXPECT_EQ(second.result(), "done");
    EXPECT_EQ(late.result(), "done");
}

TEST(Task, KeepsItsLambdaCapturesAliveAcrossSuspensionsAndReleasesThemAtTheEnd) {
    TestExecutor executor;
    auto tracker = std::make_shared<int>(7);
    std::string seen;
    {
        auto task = Task<>::start([tracker, text = std::string(64, 'x'), &seen]() -> Async<void> {
            co_await sleepFor(5ms);
            // After a suspension: a destroyed lambda object would make these reads use-after-free.
            seen = text + std::to_string(*tracker);
        });
        executor.runUntilIdle();
        EXPECT_EQ(tracker.use_count(), 2);
    }
    executor.advance(5ms);
    EXPECT_EQ(seen, std::string(64, 'x') + "7");
    EXPECT_EQ(tracker.use_count(), 1) << "the callable is released when the task finishes";
}

TEST(Task, DroppingTheHandleDoesNotStopTheTask) {
    TestExecutor executor;
    bool ran = false;
    Task<>::start([&]() -> Async<void> {
        co_await sleepFor(1ms);
        ran = true;
    });
    executor.advance(1ms);
    EXPECT_TRUE(ran);
}

TEST(Task, LongAndDeepChainsOfAwaitsDoNotGrowTheStack) {
    TestExecutor executor;
    auto loop = Task<long>::start([]() -> Async<long> {
        long sum = 0;
        for (int i = 0; i < 1'000'000; ++i) sum += co_await twice(1);
        co_return sum;
    });
    auto deep = Task<int>::start([]() -> Async<int> { co_return co_await depth(100'000); });
    executor.runUntilIdle();
    EXPECT_EQ(loop.result(), 2'000'000);
    EXPECT_EQ(deep.result(), 100'000);
}

TEST(Task, CancellationIsAFlagTheTaskObservesAndIsNotInherited) {
    TestExecutor executor;
    std::vector<bool> observed;
    std::optional<Task<>> inner;
    auto outer = Task<>::start([&]() -> Async<void> {
        observed.push_back(isCurrentTaskCancelled());
        co_await sleepFor(1h);
        observed.push_back(isCurrentTaskCancelled());
        inner = Task<>::start([&]() -> Async<void> {
            observed.push_back(isCurrentTaskCancelled());
            co_return;
        });
        auto separate = Task<>::start([&]() -> Async<void> {
            observed.push_back(isCurrentTaskCancelled());
            co_return;
        });
    });
    executor.runUntilIdle();
    std::thread([outer] { outer.cancel(); }).join();
    EXPECT_TRUE(outer.isCancelled());
    executor.runUntilIdle();
    EXPECT_TRUE(outer.isFinished());
    ASSERT_TRUE(inner);
    EXPECT_FALSE(inner->isCancelled());
    EXPECT_EQ(observed, (std::vector<bool>{false, true, false, false}));
}

TEST(Task, CancellationHandlerRunsExactlyOnce) {
    struct Case {
        const char* name;
        bool cancelBefore;
        bool cancelDuring;
        bool cancelAfter;
        int expectedRuns;
    };
    const Case cases[] = {
        {"cancelled while the operation waits, twice", false, true, false, 1},
        {"already cancelled when registered", true, false, false, 1},
        {"cancelled only after the operation returned", false, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestExecutor executor;
        std::atomic<int> runs = 0;
        auto gate = std::make_shared<std::optional<Task<>>>();
        auto task = Task<bool>::start([&]() -> Async<bool> {
            co_await sleepFor(1ms);
            co_return co_await withTaskCancellationHandler(sleepFor(10ms), [&] { ++runs; });
        });
        if (c.cancelBefore) task.cancel();
        executor.advance(1ms);
        EXPECT_EQ(runs, c.cancelBefore ? 1 : 0);
        if (c.cancelDuring) {
            task.cancel();
            task.cancel();
        }
        executor.advance(10ms);
        if (c.cancelAfter) task.cancel();
        executor.runUntilIdle();
        ASSERT_TRUE(task.isFinished());
        EXPECT_EQ(task.result(), !c.cancelBefore && !c.cancelDuring);
        EXPECT_EQ(runs, c.expectedRuns);
    }
}

// An owner whose timer task refers to it weakly, as every long-lived object's tasks do.
class Blinker final : public std::enable_shared_from_this<Blinker> {
public:
    explicit Blinker(std::vector<std::string>& log) : log_(log) {}
    ~Blinker() {
        if (cancelOnDestruction_) timer_->cancel();
    }

    void schedule(bool cancelOnDestruction) {
        cancelOnDestruction_ = cancelOnDestruction;
        timer_ = Task<>::start([weak = weak_from_this(), &log = log_]() -> Async<void> {
            const bool elapsed = co_await sleepFor(100ms);
            auto self = weak.lock();
            log.push_back(std::string(elapsed ? "elapsed" : "cancelled") + (self ? ", owner alive" : ", owner gone"));
            if (self) self->blinks_ += 1;
        });
    }

private:
    std::vector<std::string>& log_;
    std::optional<Task<>> timer_;
    bool cancelOnDestruction_ = false;
    int blinks_ = 0;
};

TEST(Task, ThatRefersWeaklyToAnOwnerDestroyedWhileItSleeps) {
    for (bool cancelOnDestruction : {false, true}) {
        SCOPED_TRACE(cancelOnDestruction ? "owner cancels its timer" : "owner leaves its timer running");
        TestExecutor executor;
        std::vector<std::string> log;
        auto owner = std::make_shared<Blinker>(log);
        owner->schedule(cancelOnDestruction);
        executor.advance(50ms);
        owner.reset();
        if (cancelOnDestruction) {
            executor.runUntilIdle();
            EXPECT_EQ(executor.pendingTimerCount(), 0u) << "the cancelled sleep leaves no timer behind";
        } else {
            executor.advance(50ms);
        }
        EXPECT_EQ(log, std::vector<std::string>{cancelOnDestruction ? "cancelled, owner gone" : "elapsed, owner gone"});
    }
}

TEST(Task, UnfinishedTasksAreDestroyedWithTheirExecutorWithoutLeaksOrCrashes) {
    testing::MisuseRecorder misuse;
    auto captured = std::make_shared<int>(0);
    std::function<void()> lateResume;
    std::optional<AsyncStream<int>::Continuation> producer;
    {
        TestExecutor executor;
        // Waits on a continuation that is resumed only after the executor is gone.
        Task<int>::start([captured, &lateResume]() -> Async<int> {
            co_return co_await withContinuation<int>([&](Continuation<int> continuation) {
                lateResume = [continuation] { EXPECT_FALSE(continuation.resume(1)); };
            });
        });
        // Waits on a continuation nobody keeps (reported as dropped, and simply never goes on).
        Task<int>::start([captured]() -> Async<int> {
            co_return co_await withContinuation<int>([](Continuation<int>) {});
        });
        // Sleeps, waits on a stream, awaits another task, and one that never started.
        auto sleeper = Task<bool>::start([captured]() -> Async<bool> { co_return co_await sleepFor(1h); });
        auto [stream, continuation] = AsyncStream<int>::makeStream();
        producer = continuation;
        Task<>::start([captured, stream = stream]() -> Async<void> { co_await stream.next(); });
        Task<>::start([captured, sleeper]() -> Async<void> { co_await sleeper.value(); });
        executor.runUntilIdle();
        Task<>::start([captured]() -> Async<void> { co_return; });
        EXPECT_GT(captured.use_count(), 1);
    }
    EXPECT_EQ(captured.use_count(), 1) << "every frame and callable was destroyed";
    lateResume();
    EXPECT_TRUE(producer->yield(1).is<AsyncStream<int>::YieldResult::Terminated>());
    EXPECT_EQ(misuse.messages().size(), 1u);
}

TEST(Task, EqualityIsIdentity) {
    TestExecutor executor;
    auto a = Task<>::start([]() -> Async<void> { co_return; });
    auto b = Task<>::start([]() -> Async<void> { co_return; });
    auto copy = a;
    EXPECT_EQ(a, copy);
    EXPECT_NE(a, b);
    executor.runUntilIdle();
}

}  // namespace
}  // namespace corvaline
