#pragma once

// One-shot continuations: suspend a task until a callback resumes it.
//
//     int code = co_await withContinuation<int>([&](Continuation<int> continuation) {
//         service.request([continuation](int result) { continuation.resume(result); });
//     });
//
// The body runs at once, after the task has suspended. The continuation is
// copyable and may be resumed from any thread; the task then goes on on its own
// thread, on a later turn. It must be resumed exactly once: a second resume is
// refused (false) and reported as a misuse, and dropping every copy unresumed is
// reported too, since the task can then never go on. tryResume() is the silent
// form for code where two parties race to resume (a callback and a cancellation
// handler): the loser simply gets false. A body that throws before resuming
// resumes the task with its exception.

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "Platform/Core/Concurrency/Misuse.h"
#include "Platform/Core/Concurrency/TaskCore.h"

namespace corvaline {

namespace detail {

template <class T>
class ContinuationCore final {
public:
    ContinuationCore(std::shared_ptr<TaskCore> task, std::coroutine_handle<> frame) : wakeup_(std::move(task), frame) {}

    template <class... Value>
    bool resume(bool report, Value&&... value) {
        if (!wakeup_.claim()) return refused(report);
        if constexpr (!std::is_void_v<T>) value_.emplace(std::forward<Value>(value)...);
        wakeup_.wake();
        return true;
    }

    bool resumeThrowing(bool report, std::exception_ptr error) {
        if (!wakeup_.claim()) return refused(report);
        exception_ = std::move(error);
        wakeup_.wake();
        return true;
    }

    // The awaiting frame is gone (its executor was torn down): later resumes do nothing.
    void abandon() noexcept {
        abandoned_.store(true, std::memory_order_release);
        wakeup_.claim();
    }

    bool isResumed() const noexcept { return wakeup_.isClaimed(); }

    T take() {
        // The awaiting side takes the exception, so the thread that handles it also frees it: the
        // resuming thread's copy of the core may be the last one, and it must not hold the error.
        if (exception_) std::rethrow_exception(std::exchange(exception_, nullptr));
        if constexpr (!std::is_void_v<T>) return std::move(*value_);
    }

private:
    bool refused(bool report) {
        if (report && !abandoned_.load(std::memory_order_acquire)) {
            reportConcurrencyMisuse("a continuation was resumed more than once; the later resume was ignored");
        }
        return false;
    }

    Wakeup wakeup_;
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value_;
    std::exception_ptr exception_;
    std::atomic<bool> abandoned_{false};
};

// Shared by the copies handed out; reports when the last copy goes unresumed.
template <class T>
struct ContinuationHandle final {
    explicit ContinuationHandle(std::shared_ptr<ContinuationCore<T>> core) : core(std::move(core)) {}
    ContinuationHandle(const ContinuationHandle&) = delete;
    ContinuationHandle& operator=(const ContinuationHandle&) = delete;
    std::shared_ptr<ContinuationCore<T>> core;
    ~ContinuationHandle() {
        if (!core->isResumed()) {
            reportConcurrencyMisuse("a continuation was dropped without being resumed; its task can never go on");
        }
    }
};

template <class T, class Body>
class ContinuationAwaiter;

}  // namespace detail

template <class T = void>
class Continuation final {
public:
    template <class U = T>
        requires(!std::is_void_v<U>)
    bool resume(std::type_identity_t<U> value) const {
        return handle_->core->resume(true, std::move(value));
    }
    bool resume() const
        requires std::is_void_v<T> {
        return handle_->core->resume(true);
    }

    template <class U = T>
        requires(!std::is_void_v<U>)
    bool tryResume(std::type_identity_t<U> value) const {
        return handle_->core->resume(false, std::move(value));
    }
    bool tryResume() const
        requires std::is_void_v<T> {
        return handle_->core->resume(false);
    }

    // Resumes the task by throwing `error` at its await.
    bool resumeThrowing(std::exception_ptr error) const { return handle_->core->resumeThrowing(true, std::move(error)); }
    bool tryResumeThrowing(std::exception_ptr error) const {
        return handle_->core->resumeThrowing(false, std::move(error));
    }

private:
    template <class, class>
    friend class detail::ContinuationAwaiter;
    explicit Continuation(std::shared_ptr<detail::ContinuationCore<T>> core)
        : handle_(std::make_shared<detail::ContinuationHandle<T>>(std::move(core))) {}

    std::shared_ptr<detail::ContinuationHandle<T>> handle_;
};

// Resumes `continuation` with what `work` returns, or with what it throws. The exception is handed
// on only once its handler has ended here, so this thread holds no reference to it when the task
// goes on, and the task's thread may free it at any moment after.
template <class T, class Work>
void resumeWithResultOf(const Continuation<T>& continuation, Work&& work) {
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            std::forward<Work>(work)();
            continuation.resume();
        } else {
            continuation.resume(std::forward<Work>(work)());
        }
        return;
    } catch (...) {
        error = std::current_exception();
    }
    continuation.resumeThrowing(std::move(error));
}

namespace detail {

template <class T, class Body>
class ContinuationAwaiter final {
public:
    explicit ContinuationAwaiter(Body body) : body_(std::move(body)) {}
    ContinuationAwaiter(const ContinuationAwaiter&) = delete;
    ContinuationAwaiter& operator=(const ContinuationAwaiter&) = delete;
    ~ContinuationAwaiter() {
        if (core_ && !resumed_) core_->abandon();
    }

    bool await_ready() const noexcept { return false; }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> frame) {
        core_ = std::make_shared<ContinuationCore<T>>(taskOf(frame).shared_from_this(), frame);
        // Kept until the body has returned, so a body that throws is not reported as dropping it.
        Continuation<T> continuation(core_);
        std::exception_ptr error;
        try {
            body_(continuation);
            return;
        } catch (...) {
            error = std::current_exception();
        }
        core_->resumeThrowing(false, std::move(error));
    }
    T await_resume() {
        resumed_ = true;
        return core_->take();
    }

private:
    Body body_;
    std::shared_ptr<ContinuationCore<T>> core_;
    bool resumed_ = false;
};

}  // namespace detail

// Suspends the awaiting task and hands `body` a continuation that resumes it with a T.
template <class T, class Body>
detail::ContinuationAwaiter<T, std::decay_t<Body>> withContinuation(Body&& body) {
    return detail::ContinuationAwaiter<T, std::decay_t<Body>>(std::forward<Body>(body));
}

}  // namespace corvaline
