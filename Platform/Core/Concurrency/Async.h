#pragma once

// A lazy coroutine: an asynchronous function.
//
//     Async<int> measure(std::string text) { co_await sleepFor(1ms); co_return int(text.size()); }
//     Async<void> work() { int n = co_await measure("abc"); ... }
//
// Nothing runs until the Async is awaited (once, as an rvalue); it then runs
// inside the awaiting task, sees that task's cancellation, and resumes the
// awaiter when it returns (symmetric transfer: deep or long chains of awaits do
// not grow the stack). An exception thrown inside reaches the awaiter.
// Parameters are copied into the frame; references and views passed in must
// outlive the await. Start top-level work with Task<T>::start.

#include <cassert>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "Platform/Core/Concurrency/TaskCore.h"

namespace corvaline {

template <class T = void>
class Async;

namespace detail {

template <class T>
struct AsyncPromise;

struct AsyncFinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> frame) noexcept {
        auto& promise = frame.promise();
        if (promise.continuation) return promise.continuation;
        // The root frame of a task: the task collects the result and destroys the frame.
        TaskCore* task = promise.task;
        task->rootFinished();
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

template <class T>
struct AsyncPromiseStorage : PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;
    std::optional<T> value;

    template <class U>
    void return_value(U&& result) { value.emplace(std::forward<U>(result)); }
    T take() {
        if (exception) std::rethrow_exception(exception);
        return std::move(*value);
    }
};

template <>
struct AsyncPromiseStorage<void> : PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;

    void return_void() noexcept {}
    void take() {
        if (exception) std::rethrow_exception(exception);
    }
};

template <class T>
struct AsyncPromise : AsyncPromiseStorage<T> {
    Async<T> get_return_object() noexcept;
    std::suspend_always initial_suspend() const noexcept { return {}; }
    AsyncFinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { this->exception = std::current_exception(); }
};

struct AsyncAccess;

template <class T>
struct AsyncAwaiter {
    std::coroutine_handle<AsyncPromise<T>> frame;

    bool await_ready() const noexcept { return false; }
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> awaiting) noexcept {
        frame.promise().task = &taskOf(awaiting);
        frame.promise().continuation = awaiting;
        return frame;
    }
    T await_resume() { return frame.promise().take(); }
};

} // namespace detail

template <class T>
class [[nodiscard]] Async final {
public:
    using promise_type = detail::AsyncPromise<T>;
    using value_type = T;

    Async(Async&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
    Async& operator=(Async&& other) noexcept {
        if (this != &other) {
            reset();
            frame_ = std::exchange(other.frame_, {});
        }
        return *this;
    }
    ~Async() { reset(); }

    detail::AsyncAwaiter<T> operator co_await() && noexcept {
        assert(frame_ && "an Async can be awaited only once");
        return detail::AsyncAwaiter<T>{frame_};
    }

private:
    friend struct detail::AsyncPromise<T>;
    friend struct detail::AsyncAccess;
    explicit Async(std::coroutine_handle<promise_type> frame) noexcept : frame_(frame) {}
    void reset() noexcept {
        if (frame_) std::exchange(frame_, {}).destroy();
    }

    std::coroutine_handle<promise_type> frame_;
};

namespace detail {

template <class T>
Async<T> AsyncPromise<T>::get_return_object() noexcept {
    return Async<T>(std::coroutine_handle<AsyncPromise<T>>::from_promise(*this));
}

struct AsyncAccess {
    template <class T>
    static std::coroutine_handle<AsyncPromise<T>> frame(const Async<T>& async) noexcept { return async.frame_; }
};

template <class>
struct IsAsync : std::false_type {};
template <class T>
struct IsAsync<Async<T>> : std::true_type {};

} // namespace detail

} // namespace corvaline
