#pragma once

// A lazy coroutine: an asynchronous function.
//
//     Async<int> measure(std::string text) { co_await sleepFor(1ms); co_return int(text.size()); }
//     Async<void> work() { int n = co_await measure("abc"); ... }
//
// Nothing runs until the Async is awaited (once, as an rvalue: a second await of
// the same Async is reported as a misuse and throws std::logic_error); it then runs
// inside the awaiting task, sees that task's cancellation, and resumes the
// awaiter when it returns; control passes between the two without growing the
// stack, so deep or long chains of awaits are fine. An exception thrown inside
// reaches the awaiter.
// Parameters are copied into the frame; references and views passed in must
// outlive the await. Start top-level work with Task<T>::start.
//
// Temporaries next to a co_await (the g++ 12 we build with destroys them twice):
// in a statement that contains co_await, do not create a braced aggregate
// temporary (Record{...}, designated initializers, a {...} argument that becomes
// an aggregate) or a lambda whose captures have destructors. Name them first:
//
//     auto request = Request{.text = text, .limit = 3};    // not co_await send(Request{...})
//     co_await send(request);
//     auto body = [owner](Continuation<int> c) { ... };     // or capture by reference
//     co_await withContinuation<int>(body);
//
// Constructor calls (std::string(...)), function results, named locals and
// lambdas capturing only references or pointers are safe, as are statements
// without co_await (co_return Record{...} is fine). g++ 12 also refuses to
// compile an initializer list ({a, b} for a vector) in a co_await statement.
// Clang does not have these faults.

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
    void await_suspend(std::coroutine_handle<Promise> frame) noexcept {
        auto& promise = frame.promise();
        if (promise.continuation) {
            transferTo(promise.continuation);
            return;
        }
        // The root frame of a task: the task collects the result and destroys the frame.
        TaskCore* task = promise.task;
        task->rootFinished();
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

// Reports the misuse and throws std::logic_error.
[[noreturn]] void throwAwaitedTwice();

// Awaiting an Async hands its frame to the awaiter, which destroys it once the await is
// over; the Async is then empty, and awaiting it again is a misuse that throws at that await.
template <class T>
class AsyncAwaiter final {
public:
    explicit AsyncAwaiter(std::coroutine_handle<AsyncPromise<T>> frame) noexcept : frame(frame) {}
    AsyncAwaiter(const AsyncAwaiter&) = delete;
    AsyncAwaiter& operator=(const AsyncAwaiter&) = delete;
    ~AsyncAwaiter() {
        if (frame) frame.destroy();
    }

    bool await_ready() const noexcept { return !frame; }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> awaiting) noexcept {
        frame.promise().task = &taskOf(awaiting);
        frame.promise().continuation = awaiting;
        transferTo(frame);
    }
    T await_resume() {
        if (!frame) throwAwaitedTwice();
        return frame.promise().take();
    }

private:
    std::coroutine_handle<AsyncPromise<T>> frame;
};

}  // namespace detail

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

    detail::AsyncAwaiter<T> operator co_await() && noexcept { return detail::AsyncAwaiter<T>(std::exchange(frame_, {})); }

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

}  // namespace detail

}  // namespace corvaline
