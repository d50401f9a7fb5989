#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Core/Concurrency/Locked.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/RunLoopThread.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;

// Real threads are only ever waited for with a bound.
constexpr auto patience = std::chrono::seconds(10);

template <class T>
bool arrives(std::future<T>& future) {
    return future.wait_for(patience) == std::future_status::ready;
}

TEST(SerialQueue, RunsItsBlocksInOrderOnTheTestExecutorsVirtualTime) {
    TestExecutor executor;
    SerialQueue queue("com.corvaline.ordered-input-delivery");
    std::vector<std::string> ran;
    bool insideIsCurrent = false;
    queue.asyncAfter(200ms, [&] { ran.push_back("retry after 200ms"); });
    queue.asyncAfter(100ms, [&] { ran.push_back("retry after 100ms"); });
    queue.async([&] { ran.push_back("first"); });
    queue.async([&] {
        ran.push_back("second");
        insideIsCurrent = queue.isCurrent();
        queue.async([&] { ran.push_back("queued by the second"); });
    });
    EXPECT_EQ(queue.name(), "com.corvaline.ordered-input-delivery");
    EXPECT_FALSE(queue.isCurrent());

    executor.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "queued by the second"}));
    EXPECT_TRUE(insideIsCurrent);
    executor.advance(100ms);
    EXPECT_EQ(ran.back(), "retry after 100ms");
    executor.advance(100ms);
    EXPECT_EQ(ran.back(), "retry after 200ms");
    EXPECT_EQ(ran.size(), 5u);
}

// A long-lived owner can keep a queue made under one test's executor: once that executor
// is gone its blocks are dropped, and they never leak onto the next test's executor.
TEST(SerialQueue, OutlivingItsTestExecutorDropsItsBlocks) {
    auto first = std::make_unique<TestExecutor>();
    SerialQueue queue("com.corvaline.event-post-access");
    first.reset();

    TestExecutor second;
    bool ran = false;
    queue.async([&] { ran = true; });
    queue.asyncAfter(1s, [&] { ran = true; });
    std::thread poster([&] { queue.async([&] { ran = true; }); });
    poster.join();
    second.advance(2s);
    EXPECT_FALSE(ran);
    EXPECT_EQ(second.pendingTimerCount(), 0u);
}

TEST(SerialQueue, DropsItsDelayedBlocksWhenDestroyedButRunsThoseAlreadyQueued) {
    TestExecutor executor;
    std::vector<std::string> ran;
    {
        SerialQueue queue("q");
        queue.async([&] { ran.push_back("queued"); });
        queue.asyncAfter(10ms, [&] { ran.push_back("delayed"); });
    }
    executor.advance(10ms);
    EXPECT_EQ(ran, std::vector<std::string>{"queued"});
}

TEST(SerialQueue, RunsOnAGivenExecutor) {
    TestExecutor executor;
    RunLoopThread thread("given");
    ASSERT_TRUE(thread.start());
    SerialQueue queue("on a given thread", thread.executor());
    std::promise<bool> onThread;
    auto done = onThread.get_future();
    queue.async([&] { onThread.set_value(thread.isCurrent() && queue.isCurrent()); });
    ASSERT_TRUE(arrives(done));
    EXPECT_TRUE(done.get());
    EXPECT_EQ(executor.runUntilIdle(), 0u) << "nothing went to the test executor";
}

TEST(SerialQueue, WithoutATestExecutorRunsInOrderOnItsOwnThread) {
    ASSERT_EQ(TestExecutor::installed(), nullptr);
    std::vector<int> ran;
    std::promise<void> finished;
    auto done = finished.get_future();
    std::atomic<bool> offMain = true;
    {
        SerialQueue queue("com.corvaline.event-post-access");
        for (int i = 0; i < 100; ++i) {
            queue.async([&, i] {
                if (isMainThread()) offMain = false;
                ran.push_back(i);
            });
        }
        queue.asyncAfter(1ms, [&] { finished.set_value(); });
        ASSERT_TRUE(arrives(done));
    }
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[i], i);
    EXPECT_TRUE(offMain);
}

TEST(SerialQueue, CanBeDestroyedByOneOfItsOwnBlocks) {
    // As when a block's locked weak reference turns out to be its owner's last one.
    ASSERT_EQ(TestExecutor::installed(), nullptr);
    auto queue = std::make_unique<SerialQueue>("com.corvaline.ordered-input-delivery");
    std::promise<void> gate;
    auto open = gate.get_future().share();
    auto destroyed = std::make_shared<std::promise<void>>();
    auto later = std::make_shared<std::promise<bool>>();
    auto destroyedDone = destroyed->get_future();
    auto laterRan = later->get_future();
    queue->async([&queue, open, destroyed] {
        open.wait();
        queue.reset();
        destroyed->set_value();
    });
    queue->async([later] { later->set_value(true); });
    gate.set_value();
    ASSERT_TRUE(arrives(destroyedDone));
    ASSERT_TRUE(arrives(laterRan)) << "a block queued before the queue went still runs";
    EXPECT_EQ(queue, nullptr);
}

TEST(RunLoopThread, StartsRunsPerformedJobsInOrderAndStops) {
    RunLoopThread thread("Corvaline.EventTap");
    std::vector<int> ran;
    EXPECT_TRUE(thread.perform([&] { ran.push_back(0); })) << "jobs performed before start wait for it";
    EXPECT_FALSE(thread.isRunning());
    ASSERT_TRUE(thread.start(1s));
    EXPECT_TRUE(thread.isRunning());
    EXPECT_TRUE(thread.start()) << "starting again is harmless";

    std::promise<std::string> identity;
    auto named = identity.get_future();
    for (int i = 1; i <= 50; ++i) thread.perform([&, i] { ran.push_back(i); });
    thread.perform([&] {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        identity.set_value(std::string(name) + (thread.isCurrent() ? " current" : "") + (isMainThread() ? " main" : ""));
    });
    ASSERT_TRUE(arrives(named));
    EXPECT_EQ(named.get(), "Corvaline.Event current") << "the system keeps 15 characters of the name";
    EXPECT_FALSE(thread.isCurrent());

    // Stop runs what is already queued, then joins; nothing is accepted after it.
    for (int i = 51; i <= 100; ++i) thread.perform([&, i] { ran.push_back(i); });
    thread.stop();
    EXPECT_FALSE(thread.isRunning());
    ASSERT_EQ(ran.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(ran[i], i);
    EXPECT_FALSE(thread.perform([] {}));
    EXPECT_FALSE(thread.performAfter(1ms, [] {}));
    EXPECT_FALSE(thread.start());
    thread.stop();
}

TEST(RunLoopThread, StoppedFromAnotherThreadWhileAJobRunsFinishesItAndThoseQueuedBehindIt) {
    RunLoopThread thread("stopped");
    ASSERT_TRUE(thread.start());
    std::promise<void> entered;
    auto running = entered.get_future();
    std::promise<void> release;
    auto released = release.get_future();
    std::atomic<int> ran = 0;
    thread.perform([&] {
        entered.set_value();
        released.wait();
        ++ran;
    });
    thread.perform([&] { ++ran; });
    ASSERT_TRUE(arrives(running));
    std::thread stopper([&] { thread.stop(); });
    release.set_value();
    stopper.join();
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(thread.perform([] {}));
}

TEST(RunLoopThread, PerformsDelayedJobsInDeadlineOrderAndDropsThoseNotDueAtStop) {
    RunLoopThread thread("delays");
    ASSERT_TRUE(thread.start());
    Mutex mutex;
    std::vector<int> ran;
    std::promise<void> both;
    auto done = both.get_future();
    thread.performAfter(20ms, [&] {
        MutexLock lock(mutex);
        ran.push_back(20);
        both.set_value();
    });
    thread.performAfter(5ms, [&] {
        MutexLock lock(mutex);
        ran.push_back(5);
    });
    thread.performAfter(1h, [&] {
        MutexLock lock(mutex);
        ran.push_back(3600);
    });
    ASSERT_TRUE(arrives(done));
    thread.stop();
    EXPECT_EQ(ran, (std::vector<int>{5, 20}));
}

TEST(RunLoopThread, WaitsQuietlyOnATimerTooFarAheadForTheClock) {
    // A task that sleeps "forever" until it is cancelled leaves such a timer behind.
    RunLoopThread thread("far timer");
    ASSERT_TRUE(thread.start());
    std::promise<pthread_t> handle;
    auto loopThread = handle.get_future();
    thread.perform([&] { handle.set_value(pthread_self()); });
    ASSERT_TRUE(arrives(loopThread));
    thread.performAfter(std::chrono::nanoseconds::max(), [] {});
    // The one real wait of these tests: the loop must be asleep through it, not spinning.
    std::this_thread::sleep_for(200ms);
    clockid_t cpuClock;
    ASSERT_EQ(pthread_getcpuclockid(loopThread.get(), &cpuClock), 0);
    timespec used{};
    clock_gettime(cpuClock, &used);
    std::promise<void> performed;
    auto reached = performed.get_future();
    thread.perform([&] { performed.set_value(); });
    EXPECT_TRUE(arrives(reached));
    thread.stop();
    EXPECT_LT(used.tv_sec * 1'000'000'000L + used.tv_nsec, 50'000'000L) << "CPU time of the waiting loop";
}

TEST(RunLoopThread, StopsWhenDestroyedAndStopWithoutStartIsHarmless) {
    std::atomic<int> ran = 0;
    {
        RunLoopThread thread("destroyed");
        ASSERT_TRUE(thread.start());
        for (int i = 0; i < 10; ++i) thread.perform([&] { ++ran; });
    }
    EXPECT_EQ(ran, 10);
    RunLoopThread never("never started");
    never.perform([&] { ++ran; });
    never.stop();
    EXPECT_EQ(ran, 10);
}

// Owners start and stop the event tap's thread from whichever thread they run on.
TEST(RunLoopThread, StartAndStopMayRaceFromAnyThreads) {
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        auto thread = std::make_unique<RunLoopThread>("racing");
        std::atomic<int> ran = 0;
        thread->perform([&] { ++ran; });
        std::promise<void> go;
        std::shared_future<void> going = go.get_future().share();
        std::atomic<int> started = 0;
        std::vector<std::thread> callers;
        for (int i = 0; i < 2; ++i) {
            callers.emplace_back([&] {
                going.wait();
                if (thread->start(patience)) ++started;
            });
        }
        // Every stop returns only once the loop has ended: the job queued first has run, or the
        // loop never started and never will.
        std::atomic<int> stoppedEarly = 0;
        for (int i = 0; i < 2; ++i) {
            callers.emplace_back([&] {
                going.wait();
                thread->stop();
                if (thread->perform([] {})) ++stoppedEarly;
            });
        }
        go.set_value();
        for (auto& caller : callers) caller.join();
        EXPECT_EQ(stoppedEarly, 0);
        EXPECT_FALSE(thread->isRunning());
        EXPECT_FALSE(thread->start());
        EXPECT_EQ(ran, started > 0 ? 1 : 0) << "a loop that ran, ran its queued job";
        thread.reset();
    }
}

TEST(RunLoopThread, ASecondStopWaitsUntilTheFirstHasJoinedTheThread) {
    RunLoopThread thread("two stops");
    ASSERT_TRUE(thread.start());
    std::promise<void> entered;
    auto running = entered.get_future();
    std::promise<void> release;
    auto released = release.get_future();
    std::atomic<bool> finished = false;
    thread.perform([&] {
        entered.set_value();
        released.wait();
        finished = true;
    });
    ASSERT_TRUE(arrives(running));
    std::atomic<int> sawUnfinished = 0;
    auto stopper = [&] {
        thread.stop();
        if (!finished) ++sawUnfinished;
    };
    std::thread first(stopper);
    std::thread second(stopper);
    release.set_value();
    first.join();
    second.join();
    EXPECT_EQ(sawUnfinished, 0);
}

TEST(Locked, GuardsItsValueAcrossThreads) {
    Locked<std::vector<int>> values;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) values.withLock([&](auto& list) { list.push_back(t); });
        });
    }
    for (auto& writer : writers) writer.join();
    const auto& readOnly = values;
    EXPECT_EQ(readOnly.withLock([](const auto& list) { return list.size(); }), 4000u);
}

}  // namespace
}  // namespace corvaline
