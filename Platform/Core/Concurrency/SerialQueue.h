#pragma once

// A named queue that runs blocks one at a time, in the order they were queued.
//
//     SerialQueue queue("com.corvaline.ordered-input-delivery");
//     queue.async([] { ... });
//     queue.asyncAfter(100ms, [] { ... });
//
// By default a queue runs on a thread of its own; a queue created while a
// TestExecutor is installed runs on that executor, on virtual time, so tests
// drive it with runUntilIdle()/advance(); once that executor is gone, blocks posted
// to such a queue are dropped. A queue can also be given any serial
// executor to run on. Blocks already queued when the queue is destroyed still
// run; delayed blocks not yet due are dropped.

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
    explicit SerialQueue(std::string name);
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

    struct State;

private:
    std::string name_;
    std::unique_ptr<RunLoopThread> thread_;
    Executor* executor_;
    // Set for a queue on a TestExecutor, which may be destroyed before the queue.
    std::optional<uint64_t> testExecutorGeneration_;
    std::shared_ptr<State> state_;
};

} // namespace corvaline
