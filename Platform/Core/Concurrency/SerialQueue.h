#pragma once

// A named queue that runs blocks one at a time, in the order they were queued.
//
//     SerialQueue queue("com.corvaline.ordered-input-delivery");
//     queue.async([] { ... });
//     queue.asyncAfter(100ms, [] { ... });
//
// Where a queue runs is decided when it is made: a queue made while a
// TestExecutor is installed runs on that executor, on virtual time, so tests
// drive it with runUntilIdle()/advance(); any other runs on a thread of its own.
// runsOnTestExecutor() tells which. A queue made before a test installed its
// executor (a fixture member made too early) would run on a real thread against
// a test that expects virtual time: posting to it while a TestExecutor is installed
// is reported as a misuse, unless the queue asked for its own thread explicitly
// (SerialQueue(name, SerialQueue::ownThread), for tests whose subject is the thread).
// A queue can also be given any serial executor to run on. On a TestExecutor,
// either way, blocks posted once that executor is gone are dropped. Blocks already
// queued when the queue is destroyed still run; delayed blocks not yet due are dropped.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Core/Concurrency/Executor.h"

namespace corvaline {

class RunLoopThread;

class SerialQueue final {
public:
    struct OwnThread {
        explicit OwnThread() = default;
    };
    static constexpr OwnThread ownThread{};

    explicit SerialQueue(std::string name);
    // Always on a thread of its own, even while a TestExecutor is installed.
    SerialQueue(std::string name, OwnThread);
    SerialQueue(std::string name, Executor& executor);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const { return name_; }

    // Any thread.
    void async(Executor::Job block);
    void asyncAfter(std::chrono::nanoseconds delay, Executor::Job block);

    // Whether the caller is a block of this queue.
    bool isCurrent() const;
    // Whether the queue runs on a TestExecutor (on virtual time) rather than a thread.
    bool runsOnTestExecutor() const { return testExecutorGeneration_.has_value(); }

    struct State;

private:
    void startOwnThread();
    void post(std::optional<std::chrono::nanoseconds> delay, Executor::Job job);

    std::string name_;
    std::unique_ptr<RunLoopThread> thread_;
    Executor* executor_;
    // Set for a queue on a TestExecutor, which may be destroyed before the queue.
    std::optional<uint64_t> testExecutorGeneration_;
    // A queue on its own thread that was not asked for one: posts while a test executor is installed are misuse.
    bool reportsRealThreadUnderTest_ = false;
    std::shared_ptr<State> state_;
};

}  // namespace corvaline
