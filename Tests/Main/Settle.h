#pragma once

// Driving the test executor in a test or a benchmark: until a task ends, or until nothing is left
// to do within a span of virtual time.
//
//     ASSERT_TRUE(testing::drive(executor, task)) << "the operation never ended";
//     ASSERT_TRUE(testing::settle(executor)) << "the work never settled";
//     // Work that other threads deliver (the input system, off-main reads) is waited for first.
//     ASSERT_TRUE(testing::settle(executor, 300ms, [&] { return system.waitUntilIdle(); }));

#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>

namespace corvaline::testing {

// Runs ready work and timers until the task ends; false if it never does (no work is left, or
// `maximumTimers` timers fired first).
template <class T>
bool drive(TestExecutor& executor, const Task<T>& task, int maximumTimers = 1000) {
    executor.runUntilIdle();
    for (int timers = 0; !task.isFinished() && timers < maximumTimers; ++timers) {
        if (!executor.advanceToNextTimer()) executor.runUntilIdle();
        if (!task.isFinished() && !executor.hasReadyJobs() && executor.pendingTimerCount() == 0) break;
    }
    return task.isFinished();
}

// A span of virtual time with no end: every timer, however far.
inline constexpr std::chrono::nanoseconds everyTimer = std::chrono::nanoseconds::max();

// Runs the executor until nothing is left to do within `horizon` of virtual time from now: its
// ready work, then each timer due by then, in deadline order, with the work each sets off.
// `deliver` waits for what other threads post to it (the input system going idle, reads off the
// main thread) and returns false when that never happens; it runs after each round of ready work,
// and what it delivered runs in the next. True once settled; false when `deliver` failed or work
// kept coming for `maximumRounds` rounds.
template <class Deliver>
bool settle(TestExecutor& executor, std::chrono::nanoseconds horizon, Deliver&& deliver, int maximumRounds = 4000) {
    const uint64_t now = Clock::uptimeNanoseconds();
    const uint64_t span = horizon.count() < 0 ? 0 : static_cast<uint64_t>(horizon.count());
    const uint64_t until = span > std::numeric_limits<uint64_t>::max() - now ? std::numeric_limits<uint64_t>::max() : now + span;
    for (int round = 0; round < maximumRounds; ++round) {
        executor.runUntilIdle();
        if (!deliver()) return false;
        if (executor.hasReadyJobs()) continue;
        const std::optional<uint64_t> next = executor.nextTimerDeadline();
        if (!next || *next > until) return true;
        executor.advanceToNextTimer();
    }
    return false;
}

// The same with nothing to wait for from other threads; one second of virtual time by default.
inline bool settle(TestExecutor& executor, std::chrono::nanoseconds horizon = std::chrono::seconds(1),
                   int maximumRounds = 4000) {
    return settle(
        executor, horizon, [] { return true; }, maximumRounds);
}

// Runs ready work until `done` holds, letting other threads (a network server, workers) post
// back meanwhile; false when it does not within `limit` of real time.
template <class Predicate>
bool runUntil(TestExecutor& executor, Predicate&& done, std::chrono::nanoseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        executor.runUntilIdle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
}

}  // namespace corvaline::testing
