#pragma once

// One synchronous step of a task, run on a serial queue.
//
//     std::optional<Read> read = co_await runOnSerialQueue<std::optional<Read>>(queue, [root] {
//         if (isCurrentTaskCancelled()) return std::optional<Read>();
//         return slowRead(root);
//     });
//
// The awaiting task suspends while `work` runs as one block of `queue`, then goes on on its own
// executor with the result (or the exception `work` threw). Inside `work`, isCurrentTaskCancelled()
// answers for the awaiting task, so code that polls it stops early on the queue's thread when the
// task is cancelled. Cancellation does not end the await: the task waits for the block, which
// owns `work` and everything it captured, so nothing it uses can go away under it.

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Concurrency/Task.h"

namespace corvaline {

namespace detail {

// While it lives, isCurrentTaskCancelled() on this thread answers for `task`. No frame of the
// task runs under it: it only lends the task's cancellation to a block run on its behalf.
class LentTaskCancellationScope final {
public:
    explicit LentTaskCancellationScope(TaskCore* task) noexcept;
    ~LentTaskCancellationScope();
    LentTaskCancellationScope(const LentTaskCancellationScope&) = delete;
    LentTaskCancellationScope& operator=(const LentTaskCancellationScope&) = delete;

private:
    TaskCore* previous_;
};

}  // namespace detail

template <class T, class Work>
    requires(!std::is_void_v<T> && std::is_convertible_v<std::invoke_result_t<Work&>, T>)
Async<T> runOnSerialQueue(SerialQueue& queue, Work work) {
    detail::TaskCore* current = co_await detail::CurrentTaskAwaiter();
    std::shared_ptr<detail::TaskCore> task = current->shared_from_this();
    auto body = [&queue, &work, &task](Continuation<T> continuation) {
        queue.async([work = std::move(work), task = std::move(task), continuation]() mutable {
            detail::LentTaskCancellationScope scope(task.get());
            resumeWithResultOf(continuation, [&work] { return T(work()); });
        });
    };
    co_return co_await withContinuation<T>(body);
}

}  // namespace corvaline
