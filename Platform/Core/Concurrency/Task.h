#pragma once

// Unstructured tasks on the main executor, and cooperative cancellation.
//
//     auto task = Task<int>::start([weakOwner = weak_from_this()]() -> Async<int> {
//         if (!co_await sleepFor(50ms)) co_return 0;      // cancelled while sleeping
//         auto owner = weakOwner.lock();
//         if (!owner || isCurrentTaskCancelled()) co_return 0;
//         co_return owner->compute();
//     });
//     task.cancel();                                      // any thread
//     int value = co_await task.value();                  // from another task
//
// A task begins on a later turn of the main executor, never inside start().
// The callable is kept alive until the task finishes, so a lambda coroutine's
// captures stay valid across its suspensions; capture owners weakly. Dropping
// the last handle does not cancel the task: it runs to its end. A task never
// inherits the starter's cancellation.
// An exception escaping the task is rethrown to whoever awaits value().
// A copyable value is copied to every awaiter of value() and caller of result();
// a move-only value is moved out to the first of them, and any later one gets a
// std::logic_error.
// start() may be called from any thread.
//
// Lifetimes: the runtime owns a task's frames until the task finishes; handles
// only observe it. A TestExecutor destroys the frames of the tasks it still holds
// when it goes (their locals are destroyed; nothing after their await runs).
//
// Cancellation sets a flag; code observes it through isCurrentTaskCancelled(),
// sleeps end early, a waiting stream consumer ends its iteration, and
// withTaskCancellationHandler runs a handler exactly once (on the cancelling
// thread, or at once if the task is already cancelled) so that a continuation
// can be resumed on cancel.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/TaskCore.h"

namespace corvaline {

// Whether the task running on this thread has been cancelled (false outside a task).
bool isCurrentTaskCancelled();

namespace detail {

template <class T>
class TaskState : public TaskCore {
public:
    using TaskCore::TaskCore;

    // On the task's own thread, once it finished.
    T result() {
        if (exception_) std::rethrow_exception(exception_);
        if constexpr (!std::is_void_v<T>) {
            if constexpr (std::is_copy_constructible_v<T>) {
                return *value_;
            } else {
                if (!value_) throw std::logic_error("the task's move-only value was already taken");
                T value = std::move(*value_);
                value_.reset();
                return value;
            }
        }
    }

protected:
    void store(AsyncPromise<T>& promise) noexcept {
        if (promise.exception) {
            exception_ = promise.exception;
        } else if constexpr (!std::is_void_v<T>) {
            value_.emplace(std::move(*promise.value));
        }
    }

    std::exception_ptr exception_;
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value_;
};

template <class T, class Body>
class TaskStateFor final : public TaskState<T> {
public:
    TaskStateFor(Executor& executor, Body body) : TaskState<T>(executor), body_(std::move(body)) {}
    ~TaskStateFor() override { destroyFrames(); }

    void start() { this->launch(); }

    void rootFinished() noexcept override {
        auto keepAlive = this->shared_from_this();
        this->store(AsyncAccess::frame(*root_).promise());
        destroyFrames();
        this->complete();
    }

private:
    void begin() noexcept override {
        try {
            root_.emplace(std::invoke(*body_));
        } catch (...) {
            this->exception_ = std::current_exception();
            destroyFrames();
            this->complete();
            return;
        }
        auto frame = AsyncAccess::frame(*root_);
        frame.promise().task = this;
        this->resumeNow(frame);
    }

    void destroyFrames() noexcept override {
        root_.reset();
        body_.reset();
    }

    std::optional<Body> body_;
    std::optional<Async<T>> root_;
};

// Awaiters of the layer are never aggregates: see the note on temporaries in Async.h.
class CompletionAwaiter final {
public:
    explicit CompletionAwaiter(std::shared_ptr<TaskCore> awaited) : awaited(std::move(awaited)) {}
    CompletionAwaiter(const CompletionAwaiter&) = delete;
    CompletionAwaiter& operator=(const CompletionAwaiter&) = delete;

    bool await_ready() const noexcept { return awaited->isFinished(); }
    template <class Promise>
    bool await_suspend(std::coroutine_handle<Promise> frame) {
        waiter = std::make_shared<Wakeup>(taskOf(frame).shared_from_this(), frame);
        return awaited->addCompletionWaiter(waiter);
    }
    void await_resume() const noexcept {}
    ~CompletionAwaiter() {
        if (waiter && waiter->claim()) awaited->removeCompletionWaiter(waiter);
    }

private:
    std::shared_ptr<TaskCore> awaited;
    std::shared_ptr<Wakeup> waiter;
};

// co_await currentTaskOfFrame() yields the awaiting frame's task without suspending.
class CurrentTaskAwaiter final {
public:
    CurrentTaskAwaiter() = default;
    bool await_ready() const noexcept { return false; }
    template <class Promise>
    bool await_suspend(std::coroutine_handle<Promise> frame) noexcept {
        task = &taskOf(frame);
        return false;
    }
    TaskCore* await_resume() const noexcept { return task; }

private:
    TaskCore* task = nullptr;
};

template <class Operation>
struct OperationResult {
    using type = typename std::invoke_result_t<Operation&>::value_type;
};
template <class T>
struct OperationResult<Async<T>> {
    using type = T;
};

}  // namespace detail

template <class T = void>
class Task final {
public:
    // Starts `body` (a callable returning Async<T>) as a task on the main executor.
    template <class F>
    static Task start(F&& body) {
        using Body = std::decay_t<F>;
        static_assert(std::is_same_v<std::invoke_result_t<Body&>, Async<T>>,
                      "a task's body must be a callable returning Async<T>");
        auto state = std::make_shared<detail::TaskStateFor<T, Body>>(mainExecutor(), std::forward<F>(body));
        state->start();
        return Task(std::move(state));
    }

    // Any thread.
    void cancel() const { state_->cancel(); }
    bool isCancelled() const { return state_->isCancelled(); }
    bool isFinished() const { return state_->isFinished(); }

    // Awaits the task's end and returns its value (or rethrows its exception). Awaiting
    // does not cancel the task, and the await itself does not end on the awaiter's cancellation.
    Async<T> value() const { return awaitValue(state_); }

    // The value of a finished task (or its exception), for synchronous inspection,
    // chiefly in tests after the executor ran. Throws std::logic_error if it has not finished
    // (or if its move-only value was already taken).
    T result() const {
        if (!state_->isFinished()) throw std::logic_error("the task has not finished");
        return state_->result();
    }

    bool operator==(const Task&) const = default;

private:
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

    static Async<T> awaitValue(std::shared_ptr<detail::TaskState<T>> state) {
        co_await detail::CompletionAwaiter(state);
        co_return state->result();
    }

    std::shared_ptr<detail::TaskState<T>> state_;
};

// Runs `operation` (an Async<T>, or a callable returning one, kept alive for the
// await) with `onCancel` registered on the current task: onCancel runs exactly
// once if the task is cancelled before the operation returns (at once if it
// already is), on the cancelling thread, concurrently with the operation. It must
// therefore only do thread-safe things, such as resuming a continuation.
template <class Operation, class OnCancel>
Async<typename detail::OperationResult<Operation>::type> withTaskCancellationHandler(Operation operation,
                                                                                     OnCancel onCancel) {
    detail::TaskCore* task = co_await detail::CurrentTaskAwaiter();
    detail::CancellationRegistration registration(task, UniqueFunction<void()>(std::move(onCancel)));
    if constexpr (detail::IsAsync<Operation>::value) {
        co_return co_await std::move(operation);
    } else {
        co_return co_await std::invoke(operation);
    }
}

}  // namespace corvaline
