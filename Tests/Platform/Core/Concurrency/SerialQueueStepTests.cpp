#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Concurrency/SerialQueueStep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Tests/Main/SpinWait.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// A block on a queue's own thread, run on behalf of a task: it sees the task's cancellation, and
// the task goes on on the main thread with what the block returned or threw.
TEST(SerialQueueStep, LendsTheTasksCancellationToTheBlockAndResumesOnTheMainThread) {
    TestExecutor executor;
    SerialQueue queue("com.corvaline.serial-queue-step", SerialQueue::ownThread);
    std::atomic<bool> release{false};
    std::atomic<bool> blockSawCancellation{false};
    std::atomic<bool> blockStarted{false};
    std::atomic<bool> resumedOnMainThread{false};
    std::thread::id blockThread;

    auto task = Task<int>::start([&]() -> Async<int> {
        const int value = co_await runOnSerialQueue<int>(queue, [&] {
            blockThread = std::this_thread::get_id();
            const bool before = isCurrentTaskCancelled();
            blockStarted = true;
            while (!release) std::this_thread::yield();
            blockSawCancellation = !before && isCurrentTaskCancelled();
            return 7;
        });
        resumedOnMainThread = isMainThread();
        co_return value;
    });
    executor.runUntilIdle();
    ASSERT_TRUE(testing::spinUntil([&] { return blockStarted.load(); }, "the block started"));
    task.cancel();
    release = true;
    ASSERT_TRUE(testing::spinUntil(
        [&] {
            executor.runUntilIdle();
            return task.isFinished();
        },
        "the task finished"));
    EXPECT_EQ(task.result(), 7);  // cancellation does not cut the await short
    EXPECT_TRUE(blockSawCancellation);
    EXPECT_TRUE(resumedOnMainThread);
    EXPECT_NE(blockThread, std::this_thread::get_id());

    // Outside the block the queue's thread runs for no task; an exception reaches the awaiter.
    std::atomic<bool> outsideSawTask{true};
    queue.async([&] { outsideSawTask = isCurrentTaskCancelled(); });
    auto failing = Task<std::string>::start([&]() -> Async<std::string> {
        try {
            co_return co_await runOnSerialQueue<std::string>(queue, []() -> std::string { throw std::runtime_error("no"); });
        } catch (const std::runtime_error& error) {
            co_return std::string(error.what());
        }
    });
    ASSERT_TRUE(testing::spinUntil(
        [&] {
            executor.runUntilIdle();
            return failing.isFinished();
        },
        "the failing task finished"));
    EXPECT_EQ(failing.result(), "no");
    EXPECT_FALSE(outsideSawTask);
}

}  // namespace
}  // namespace corvaline
