#include "Platform/Core/Concurrency/Sleep.h"

#include <atomic>
#include <memory>

#include "Platform/Core/Concurrency/TaskCore.h"

namespace corvaline {

namespace {

// Shared by the timer and the cancellation handler; whichever claims the wakeup first decides.
struct SleepState {
    SleepState(std::shared_ptr<detail::TaskCore> task, std::coroutine_handle<> frame, Executor* executor)
        : wakeup(std::move(task), frame), executor(executor) {}
    detail::Wakeup wakeup;
    Executor* executor;
    Executor::TimerId timer = 0;
    bool elapsed = false;
};

class SleepAwaiter final {
public:
    explicit SleepAwaiter(std::chrono::nanoseconds duration) : duration_(duration) {}
    SleepAwaiter(const SleepAwaiter&) = delete;
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;
    ~SleepAwaiter() {
        if (!state_ || resumed_) return;
        // The frame is destroyed while asleep (its executor is being torn down).
        state_->wakeup.claim();
        if (handler_ != 0) task_->removeCancellationHandler(handler_);
        state_->executor->cancelTimer(state_->timer);
    }

    bool await_ready() const noexcept { return false; }

    template <class Promise>
    bool await_suspend(std::coroutine_handle<Promise> frame) {
        task_ = &detail::taskOf(frame);
        Executor* executor = task_->executor();
        if (task_->isCancelled() || !executor) return false;
        state_ = std::make_shared<SleepState>(task_->shared_from_this(), frame, executor);
        state_->timer = executor->postAfter(duration_, [state = state_] {
            if (!state->wakeup.claim()) return;
            state->elapsed = true;
            state->wakeup.resumeHere();
        });
        handler_ = task_->addCancellationHandler([state = state_] {
            if (!state->wakeup.claim()) return;
            state->wakeup.wake();
            state->executor->cancelTimer(state->timer);
        });
        return true;
    }

    bool await_resume() {
        resumed_ = true;
        if (handler_ != 0) task_->removeCancellationHandler(handler_);
        return state_ && state_->elapsed;
    }

private:
    std::chrono::nanoseconds duration_;
    std::shared_ptr<SleepState> state_;
    detail::TaskCore* task_ = nullptr;
    uint64_t handler_ = 0;
    bool resumed_ = false;
};

}  // namespace

Async<bool> sleepFor(std::chrono::nanoseconds duration) { co_return co_await SleepAwaiter(duration); }

}  // namespace corvaline
