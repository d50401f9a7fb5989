#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "Tests/Platform/Core/Concurrency/MisuseRecorder.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Locked.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// Where a pending continuation waits for whichever comes first: its callback or a cancellation.
struct PendingReply {
    Locked<std::optional<Continuation<int>>> continuation;
};

// The standard shape of a cancellable wait: the body parks the continuation unless the task is
// already cancelled, the handler takes it back out; both under one lock, so no wake-up is lost.
Async<int> awaitReply(std::shared_ptr<PendingReply> pending, int onCancel) {
    auto operation = [pending, onCancel]() -> Async<int> {
        co_return co_await withContinuation<int>([&](Continuation<int> continuation) {
            pending->continuation.withLock([&](auto& slot) {
                if (isCurrentTaskCancelled()) continuation.resume(onCancel);
                else slot = continuation;
            });
        });
    };
    auto cancel = [pending, onCancel] {
        auto parked = pending->continuation.withLock([](auto& slot) { return std::exchange(slot, std::nullopt); });
        if (parked) parked->tryResume(onCancel);
    };
    co_return co_await withTaskCancellationHandler(operation, cancel);
}

void spin(int iterations) {
    for (std::atomic<int> i = 0; i < iterations; ++i) {
    }
}

std::optional<Continuation<int>> takeParked(PendingReply& pending) {
    return pending.continuation.withLock([](auto& slot) { return std::exchange(slot, std::nullopt); });
}

TEST(Continuation, ResumedFromAnotherThreadGoesOnOnTheMainThreadOnALaterTurn) {
    TestExecutor executor;
    std::optional<Continuation<std::string>> parked;
    bool resumedOnMain = false;
    auto task = Task<std::string>::start([&]() -> Async<std::string> {
        auto text = co_await withContinuation<std::string>([&](Continuation<std::string> c) { parked = c; });
        resumedOnMain = isMainThread();
        co_return text;
    });
    executor.runUntilIdle();
    ASSERT_TRUE(parked);

    bool accepted = false;
    std::thread([&] { accepted = parked->resume("from the worker"); }).join();
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(task.isFinished()) << "the task goes on only when the main executor runs";
    executor.runUntilIdle();
    EXPECT_EQ(task.result(), "from the worker");
    EXPECT_TRUE(resumedOnMain);
}

TEST(Continuation, ResumedInsideItsBodyStillGoesOnOnALaterTurn) {
    TestExecutor executor;
    int order = 0;
    int bodyAt = 0;
    int resumedAt = 0;
    auto task = Task<>::start([&]() -> Async<void> {
        co_await withContinuation<void>([&](Continuation<void> c) {
            c.resume();
            bodyAt = ++order;
        });
        resumedAt = ++order;
    });
    executor.runUntilIdle();
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(bodyAt, 1);
    EXPECT_EQ(resumedAt, 2);
}

TEST(Continuation, ASecondResumeIsRefusedAndReportedAndTryResumeIsSilent) {
    testing::MisuseRecorder misuse;
    TestExecutor executor;
    std::optional<Continuation<int>> parked;
    auto task = Task<int>::start([&]() -> Async<int> {
        co_return co_await withContinuation<int>([&](Continuation<int> c) { parked = c; });
    });
    executor.runUntilIdle();
    EXPECT_TRUE(parked->resume(1));
    EXPECT_FALSE(parked->tryResume(2));
    EXPECT_TRUE(misuse.messages().empty());
    EXPECT_FALSE(parked->resume(3));
    EXPECT_FALSE(parked->resumeThrowing(std::make_exception_ptr(std::runtime_error("late"))));
    executor.runUntilIdle();
    EXPECT_EQ(task.result(), 1);
    EXPECT_EQ(misuse.messages().size(), 2u);
}

TEST(Continuation, DroppedUnresumedIsReported) {
    testing::MisuseRecorder misuse;
    TestExecutor executor;
    auto task = Task<int>::start([]() -> Async<int> {
        co_return co_await withContinuation<int>([](Continuation<int>) {});
    });
    executor.runUntilIdle();
    EXPECT_FALSE(task.isFinished());
    ASSERT_EQ(misuse.messages().size(), 1u);
    EXPECT_NE(misuse.messages()[0].find("dropped"), std::string::npos);
}

TEST(Continuation, ErrorsReachTheAwaiter) {
    TestExecutor executor;
    auto resumedThrowing = Task<int>::start([]() -> Async<int> {
        co_return co_await withContinuation<int>([](Continuation<int> c) {
            c.resumeThrowing(std::make_exception_ptr(std::runtime_error("refused")));
        });
    });
    auto bodyThrew = Task<int>::start([]() -> Async<int> {
        co_return co_await withContinuation<int>([](Continuation<int>) { throw std::invalid_argument("bad body"); });
    });
    testing::MisuseRecorder misuse;
    executor.runUntilIdle();
    EXPECT_THROW(resumedThrowing.result(), std::runtime_error);
    EXPECT_THROW(bodyThrew.result(), std::invalid_argument);
    EXPECT_TRUE(misuse.messages().empty()) << "a throwing body is not a dropped continuation";
}

// The awaiter takes the error out of the continuation: once it has handled it, the error is gone
// although the resuming side still holds its copy (a worker's job may outlive the await), so the
// thread that handled it is the one that freed it.
TEST(Continuation, TheAwaiterTakesTheErrorSoACopyKeptByTheResumerDoesNotHoldIt) {
    struct Tracked : std::runtime_error {
        explicit Tracked(std::shared_ptr<int> alive) : std::runtime_error("tracked"), alive(std::move(alive)) {}
        std::shared_ptr<int> alive;
    };
    TestExecutor executor;
    std::optional<Continuation<int>> kept;
    std::weak_ptr<int> alive;
    auto task = Task<int>::start([&]() -> Async<int> {
        try {
            co_return co_await withContinuation<int>([&](Continuation<int> c) {
                kept = c;
                auto token = std::make_shared<int>(0);
                alive = token;
                c.resumeThrowing(std::make_exception_ptr(Tracked(std::move(token))));
            });
        } catch (const Tracked&) {
            co_return -1;
        }
    });
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(task.result(), -1);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(alive.expired()) << "the resumer's copy of the continuation still holds the error";
}

TEST(Continuation, ResumedOnCancelWhenTheTaskIsCancelledWhileWaitingOrBefore) {
    for (bool cancelFirst : {false, true}) {
        SCOPED_TRACE(cancelFirst ? "cancelled before it waits" : "cancelled while it waits");
        TestExecutor executor;
        auto pending = std::make_shared<PendingReply>();
        auto task = Task<int>::start([pending]() -> Async<int> { co_return co_await awaitReply(pending, -1); });
        if (cancelFirst) task.cancel();
        executor.runUntilIdle();
        if (!cancelFirst) task.cancel();
        executor.runUntilIdle();
        ASSERT_TRUE(task.isFinished());
        EXPECT_EQ(task.result(), -1);
    }
}

// A reply from a worker thread and a cancellation from the main thread race for one continuation:
// exactly one of them wins, the task goes on exactly once, with the winner's value.
TEST(Continuation, CancellationRacingAResumeFromAnotherThreadResumesExactlyOnce) {
    testing::MisuseRecorder misuse;
    int replies = 0;
    int cancellations = 0;
    for (int round = 0; round < 300; ++round) {
        TestExecutor executor;
        auto pending = std::make_shared<PendingReply>();
        auto task = Task<int>::start([pending]() -> Async<int> { co_return co_await awaitReply(pending, -1); });
        executor.runUntilIdle();

        std::atomic<bool> ready = false;
        std::atomic<bool> go = false;
        std::atomic<bool> replyAccepted = false;
        // Both sides start together and are staggered differently each round, so that each wins some.
        const int stagger = (round % 40) * 25;
        std::thread worker([&] {
            ready = true;
            while (!go.load()) {
            }
            spin(1000 - stagger);
            if (auto parked = takeParked(*pending)) replyAccepted = parked->tryResume(7);
        });
        while (!ready.load()) {
        }
        go = true;
        spin(stagger);
        task.cancel();
        worker.join();
        executor.runUntilIdle();

        ASSERT_TRUE(task.isFinished()) << "round " << round;
        const int value = task.result();
        ASSERT_TRUE(value == 7 || value == -1);
        EXPECT_EQ(value == 7, replyAccepted.load());
        (value == 7 ? replies : cancellations) += 1;
    }
    EXPECT_TRUE(misuse.messages().empty());
    EXPECT_EQ(replies + cancellations, 300);
}

// The cancellation arrives from another thread while the task is just starting to wait:
// the handler must not be lost between the cancellation check and the registration.
TEST(Continuation, CancellationFromAnotherThreadWhileTheTaskStartsWaitingIsNeverLost) {
    for (int round = 0; round < 300; ++round) {
        TestExecutor executor;
        auto pending = std::make_shared<PendingReply>();
        auto task = Task<int>::start([pending]() -> Async<int> { co_return co_await awaitReply(pending, -1); });
        std::atomic<bool> go = false;
        std::thread canceller([&] {
            while (!go.load()) {
            }
            task.cancel();
        });
        go = true;
        executor.runUntilIdle();
        canceller.join();
        executor.runUntilIdle();
        ASSERT_TRUE(task.isFinished()) << "round " << round;
        EXPECT_EQ(task.result(), -1);
    }
}

}  // namespace
}  // namespace corvaline
