#pragma once

// An executor runs jobs one after another on one thread.
//
//     mainExecutor().post([] { ... });                           // from any thread
//     auto timer = mainExecutor().postAfter(100ms, [] { ... });  // delayed work
//     mainExecutor().cancelTimer(timer);
//
// mainExecutor() is the process's main run loop; while a test holds a TestExecutor it
// hands each call to that executor, and a reference kept past the test reaches the run
// loop. Jobs must not throw.

#include <chrono>
#include <cstdint>

#include "Platform/Core/Concurrency/UniqueFunction.h"

namespace corvaline {

class Executor {
public:
    // Jobs run once and are never copied: they may hold move-only values.
    using Job = UniqueFunction<void()>;
    // Names a delayed job; 0 is never a valid id.
    using TimerId = uint64_t;

    virtual ~Executor() = default;

    // Queues `job` behind every job already queued. Any thread.
    virtual void post(Job job) = 0;
    // Queues `job` once `delay` has passed; due jobs run in deadline order. Any thread.
    virtual TimerId postAfter(std::chrono::nanoseconds delay, Job job) = 0;
    // Drops a delayed job that has not yet become due; false when it already ran or is unknown. Any thread.
    virtual bool cancelTimer(TimerId timer) = 0;
    // Whether the calling thread is the one that runs this executor's jobs.
    virtual bool isCurrent() const = 0;
};

// The executor of everything that belongs to the main thread.
Executor& mainExecutor();

}  // namespace corvaline
