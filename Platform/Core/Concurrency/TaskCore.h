#pragma once

// Internal to the concurrency layer: the type-erased part of a task, shared by
// Async, Task, Continuation, sleeps and streams. Not for use elsewhere.
//
// Control: only TaskCore::resumeNow resumes frames (see transferTo).
//
// Ownership: a task owns its coroutine frames and keeps itself alive until it
// finishes (or until its executor is torn down, which destroys the frames).
// Handles, pending resumptions and suspension points hold shared references.
// Every resumption of a task goes through its executor, never inline in the
// caller, so a resume from any thread hops to the task's thread.

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Core/Concurrency/CoroutineFrameCache.h"
#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/Concurrency/UniqueFunction.h"

namespace corvaline::detail {

class Wakeup;

class TaskCore : public std::enable_shared_from_this<TaskCore> {
public:
    explicit TaskCore(Executor& executor);
    virtual ~TaskCore();
    TaskCore(const TaskCore&) = delete;
    TaskCore& operator=(const TaskCore&) = delete;

    // Cancellation. cancel() may be called from any thread; the handlers run on
    // the cancelling thread, each exactly once.
    void cancel();
    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    // Registers a handler; if the task is already cancelled it runs at once and 0 is returned.
    uint64_t addCancellationHandler(UniqueFunction<void()> handler);
    // Unregisters; if the handler is running on another thread, waits until it has returned.
    void removeCancellationHandler(uint64_t id);

    // Posts a resumption of `frame` (a frame of this task) to the task's executor. Any thread.
    void schedule(std::coroutine_handle<> frame);
    // Resumes `frame` as this task, then every frame it transfers to; on the executor's thread only.
    void resumeNow(std::coroutine_handle<> frame);

    bool isFinished() const noexcept { return finished_.load(std::memory_order_acquire); }
    // Null once the task finished or was torn down.
    Executor* executor() const;

    // Waiters for completion; false when the task has already finished.
    bool addCompletionWaiter(std::shared_ptr<Wakeup> waiter);
    void removeCompletionWaiter(const std::shared_ptr<Wakeup>& waiter);

    // Called by the root frame's final suspension, on the executor's thread.
    virtual void rootFinished() noexcept = 0;

    // Destroys the frames of every unfinished task that runs on `executor`.
    static size_t abandonAll(Executor* executor);

protected:
    // Registers the task and posts its first turn.
    void launch();
    // First turn: creates the root frame and runs it to its first suspension.
    virtual void begin() noexcept = 0;
    // Destroys the root frame and the callable that produced it.
    virtual void destroyFrames() noexcept = 0;
    // Marks the task finished and wakes its waiters; drops the task's hold on itself.
    void complete() noexcept;

private:
    void firstTurn() noexcept;
    void abandon() noexcept;

    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> alive_{true};
    mutable Mutex mutex_;
    std::condition_variable handlerReturned_;
    Executor* const home_;
    Executor* executor_ GUARDED_BY(mutex_);
    struct Handler {
        uint64_t id;
        UniqueFunction<void()> function;
    };
    std::vector<Handler> handlers_ GUARDED_BY(mutex_);
    uint64_t nextHandlerId_ GUARDED_BY(mutex_) = 1;
    uint64_t runningHandler_ GUARDED_BY(mutex_) = 0;
    std::vector<std::shared_ptr<Wakeup>> completionWaiters_ GUARDED_BY(mutex_);
    std::shared_ptr<TaskCore> self_;
    // Registry of live tasks, for teardown; guarded by the registry's mutex.
    bool registered_ = false;
    TaskCore* previous_ = nullptr;
    TaskCore* next_ = nullptr;
    friend struct TaskRegistry;
};

// The task whose frame is running on this thread, if any.
TaskCore* currentTask() noexcept;

// Makes `frame` the next frame the running task resumes once the current frame has
// suspended. Awaits pass control this way, through the loop in resumeNow(), rather
// than by nested resumes or by symmetric transfer (which g++ does not always turn
// into a tail call), so long and deep chains of awaits run in constant stack.
void transferTo(std::coroutine_handle<> frame) noexcept;

// One suspension point of a task that exactly one party may wake.
class Wakeup final {
public:
    Wakeup(std::shared_ptr<TaskCore> task, std::coroutine_handle<> frame) : task_(std::move(task)), frame_(frame) {}

    // The first caller wins; every later one is refused.
    bool claim() noexcept { return !claimed_.exchange(true, std::memory_order_acq_rel); }
    bool isClaimed() const noexcept { return claimed_.load(std::memory_order_acquire); }
    // After a successful claim: resumes the frame on a later turn of its executor. Any thread.
    void wake() { task_->schedule(frame_); }
    // After a successful claim, on the executor's thread: resumes the frame now.
    void resumeHere() { task_->resumeNow(frame_); }
    TaskCore& task() const { return *task_; }

private:
    std::shared_ptr<TaskCore> task_;
    std::coroutine_handle<> frame_;
    std::atomic<bool> claimed_{false};
};

// Every coroutine promise of the layer carries the task it runs in.
struct PromiseBase {
    TaskCore* task = nullptr;

    static void* operator new(std::size_t bytes) {
        if constexpr (coroutineframes::cachesFrames) return coroutineframes::allocate(bytes);
        return ::operator new(bytes);
    }
    static void operator delete(void* frame, std::size_t bytes) noexcept {
        if constexpr (coroutineframes::cachesFrames) return coroutineframes::deallocate(frame, bytes);
        ::operator delete(frame);
    }
};

template <class Promise>
TaskCore& taskOf(std::coroutine_handle<Promise> frame) {
    static_assert(std::is_base_of_v<PromiseBase, Promise>,
                  "only Async and Task coroutines can await the concurrency layer's operations");
    return *frame.promise().task;
}

// RAII registration of a cancellation handler with the current task.
class CancellationRegistration final {
public:
    CancellationRegistration(TaskCore* task, UniqueFunction<void()> handler)
        : task_(task), id_(task ? task->addCancellationHandler(std::move(handler)) : 0) {}
    ~CancellationRegistration() {
        if (id_ != 0) task_->removeCancellationHandler(id_);
    }
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;

private:
    TaskCore* task_;
    uint64_t id_;
};

}  // namespace corvaline::detail
