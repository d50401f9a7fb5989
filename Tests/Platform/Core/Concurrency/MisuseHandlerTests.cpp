#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Tests/Platform/Core/Concurrency/MisuseRecorder.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

Async<int> doubled(int value) { co_return value * 2; }

void dropAContinuationUnresumed() {
    TestExecutor executor;
    auto task = Task<>::start([]() -> Async<void> {
        co_await withContinuation<void>([](const Continuation<void>&) {});
    });
    executor.runUntilIdle();
}

void resumeAContinuationTwice() {
    TestExecutor executor;
    auto task = Task<>::start([]() -> Async<void> {
        co_await withContinuation<void>([](const Continuation<void>& continuation) {
            continuation.resume();
            continuation.resume();
        });
    });
    executor.runUntilIdle();
}

// The test main installs a handler that fails the running test; these check that it does.
TEST(ConcurrencyMisuseHandler, FailsTheRunningTest) {
    EXPECT_NONFATAL_FAILURE(dropAContinuationUnresumed(), "dropped without being resumed");
    EXPECT_NONFATAL_FAILURE(resumeAContinuationTwice(), "resumed more than once");
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        std::thread([] { reportConcurrencyMisuse("reported from another thread"); }).join(),
        "reported from another thread");
}

TEST(Async, AwaitingTheSameAsyncTwiceIsAMisuseThatThrowsAtTheSecondAwait) {
    testing::MisuseRecorder misuse;
    TestExecutor executor;
    std::vector<std::string> seen;
    auto task = Task<int>::start([&]() -> Async<int> {
        auto work = doubled(21);
        const int first = co_await std::move(work);
        try {
            co_await std::move(work);  // NOLINT(bugprone-use-after-move): the misuse under test
            seen.emplace_back("no exception");
        } catch (const std::logic_error& error) {
            seen.emplace_back(error.what());
        }
        co_return first;
    });
    executor.runUntilIdle();
    EXPECT_EQ(task.result(), 42);
    EXPECT_EQ(seen, (std::vector<std::string>{"an Async was awaited a second time; it runs only once"}));
    EXPECT_EQ(misuse.messages(), seen);
}

}  // namespace
}  // namespace corvaline
