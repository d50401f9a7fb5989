#pragma once

// The production main executor: jobs posted from any thread run on the main
// thread, delayed jobs when their deadline passes (real monotonic time).
//
//     MainRunLoop::shared().run();    // on the main thread, until stop()
//
// A UI toolkit that owns the main thread's event loop drives it instead:
// setWakeHandler() tells it (from the posting thread) that work arrived,
// drainReady() runs what is ready, nextDeadline() says when to call again.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/Core/Concurrency/Executor.h"

namespace corvaline {

template <class T>
class NoDestructor;

namespace detail {
class RunLoopCore;
}

class MainRunLoop final : public Executor {
public:
    static MainRunLoop& shared();

    void post(Job job) override;
    TimerId postAfter(std::chrono::nanoseconds delay, Job job) override;
    bool cancelTimer(TimerId timer) override;
    bool isCurrent() const override;

    // Runs jobs until stop() is called; jobs still queued then stay queued. On the main thread.
    void run();
    // Makes run() return after the job it is running. Any thread.
    void stop();

    // Runs the jobs that are ready now (and delayed ones now due), without waiting; returns how many ran.
    size_t drainReady();
    // Uptime in nanoseconds of the earliest delayed job, if any.
    std::optional<uint64_t> nextDeadline() const;
    // Called on the posting thread after each post; for waking an outer event loop.
    void setWakeHandler(std::function<void()> handler);

    ~MainRunLoop() override;

private:
    friend class NoDestructor<MainRunLoop>;
    MainRunLoop();
    std::unique_ptr<detail::RunLoopCore> core_;
};

}  // namespace corvaline
