#include "Platform/Core/Concurrency/TaskCore.h"

#include "Platform/Core/NoDestructor.h"

#include <algorithm>
#include <exception>

#include "Platform/Core/Concurrency/InstalledTestExecutor.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Misuse.h"
#include "Platform/Core/Concurrency/SerialQueueStep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

namespace corvaline {

namespace detail {

namespace {

thread_local TaskCore* runningTask = nullptr;
thread_local std::coroutine_handle<> transferTarget;

class CurrentTaskScope final {
public:
    explicit CurrentTaskScope(TaskCore* task) : previous_(std::exchange(runningTask, task)) {}
    ~CurrentTaskScope() { runningTask = previous_; }
    CurrentTaskScope(const CurrentTaskScope&) = delete;
    CurrentTaskScope& operator=(const CurrentTaskScope&) = delete;

private:
    TaskCore* previous_;
};

}  // namespace

// Every task that has not finished, so that an executor being torn down can destroy its tasks.
struct TaskRegistry {
    Mutex mutex;
    TaskCore* head GUARDED_BY(mutex) = nullptr;

    static TaskRegistry& shared() {
        static NoDestructor<TaskRegistry> registry;
        return *registry;
    }

    void add(TaskCore* task) {
        MutexLock lock(mutex);
        task->registered_ = true;
        task->previous_ = nullptr;
        task->next_ = head;
        if (head) head->previous_ = task;
        head = task;
    }

    void remove(TaskCore* task) {
        MutexLock lock(mutex);
        if (!task->registered_) return;
        task->registered_ = false;
        if (task->previous_) task->previous_->next_ = task->next_;
        else head = task->next_;
        if (task->next_) task->next_->previous_ = task->previous_;
        task->previous_ = task->next_ = nullptr;
    }

    std::vector<std::shared_ptr<TaskCore>> tasksOf(Executor* executor) {
        std::vector<std::shared_ptr<TaskCore>> found;
        MutexLock lock(mutex);
        for (TaskCore* task = head; task; task = task->next_) {
            if (task->executor() == executor) found.push_back(task->self_);
        }
        return found;
    }
};

TaskCore::TaskCore(Executor& executor) : home_(&executor), executor_(&executor) {}

TaskCore::~TaskCore() = default;

TaskCore* currentTask() noexcept { return runningTask; }

LentTaskCancellationScope::LentTaskCancellationScope(TaskCore* task) noexcept
    : previous_(std::exchange(runningTask, task)) {}

LentTaskCancellationScope::~LentTaskCancellationScope() { runningTask = previous_; }

void TaskCore::launch() {
    self_ = shared_from_this();
    const auto launchOn = [this](Executor& executor) {
        {
            MutexLock lock(mutex_);
            executor_ = &executor;
        }
        TaskRegistry::shared().add(this);
        MutexLock lock(mutex_);
        if (executor_) executor_->post([self = self_] { self->firstTurn(); });
    };
    // A task made while a test's executor was installed joins the one installed now, kept alive
    // while the task joins it: its teardown abandons every task that joined it, however the
    // test's thread and this one meet.
    const bool underTest = home_ != &MainRunLoop::shared();
    if (!underTest || !withInstalledTestExecutor([&](TestExecutor& executor) { launchOn(executor); })) {
        launchOn(MainRunLoop::shared());
    }
}

void TaskCore::firstTurn() noexcept {
    if (!alive_.load(std::memory_order_acquire)) return;
    CurrentTaskScope scope(this);
    begin();
}

void transferTo(std::coroutine_handle<> frame) noexcept { transferTarget = frame; }

void TaskCore::resumeNow(std::coroutine_handle<> frame) {
    if (!alive_.load(std::memory_order_acquire)) return;
    CurrentTaskScope scope(this);
    // A job run from inside a frame (a nested run loop) must not take over this loop's target.
    const auto outerTarget = std::exchange(transferTarget, std::coroutine_handle<>());
    for (auto next = frame; next; next = std::exchange(transferTarget, std::coroutine_handle<>())) {
        next.resume();
    }
    transferTarget = outerTarget;
}

void TaskCore::schedule(std::coroutine_handle<> frame) {
    // Posting under the lock keeps the executor from being torn down in between.
    MutexLock lock(mutex_);
    if (!executor_) return;
    executor_->post([self = shared_from_this(), frame] { self->resumeNow(frame); });
}

Executor* TaskCore::executor() const {
    MutexLock lock(mutex_);
    return executor_;
}

void TaskCore::cancel() {
    UniqueMutexLock lock(mutex_);
    if (cancelled_.load(std::memory_order_relaxed)) return;
    cancelled_.store(true, std::memory_order_release);
    while (!handlers_.empty()) {
        Handler handler = std::move(handlers_.front());
        handlers_.erase(handlers_.begin());
        runningHandler_ = handler.id;
        lock.unlock();
        try {
            handler.function();
        } catch (...) {
            reportConcurrencyMisuse("a cancellation handler threw; handlers must not throw");
        }
        handler.function = nullptr;
        lock.lock();
        runningHandler_ = 0;
        handlerReturned_.notify_all();
    }
}

uint64_t TaskCore::addCancellationHandler(UniqueFunction<void()> handler) {
    UniqueMutexLock lock(mutex_);
    if (cancelled_.load(std::memory_order_relaxed)) {
        lock.unlock();
        try {
            handler();
        } catch (...) {
            reportConcurrencyMisuse("a cancellation handler threw; handlers must not throw");
        }
        return 0;
    }
    const uint64_t id = nextHandlerId_++;
    handlers_.push_back(Handler{id, std::move(handler)});
    return id;
}

void TaskCore::removeCancellationHandler(uint64_t id) {
    UniqueMutexLock lock(mutex_);
    auto found = std::find_if(handlers_.begin(), handlers_.end(), [id](const Handler& h) { return h.id == id; });
    if (found != handlers_.end()) {
        auto function = std::move(found->function);
        handlers_.erase(found);
        lock.unlock();
        return;
    }
    // The cancelling thread took it and may still be running it; what it touches must outlive it.
    lock.wait(handlerReturned_, [&]() REQUIRES(mutex_) { return runningHandler_ != id; });
}

bool TaskCore::addCompletionWaiter(std::shared_ptr<Wakeup> waiter) {
    MutexLock lock(mutex_);
    if (finished_.load(std::memory_order_relaxed)) return false;
    completionWaiters_.push_back(std::move(waiter));
    return true;
}

void TaskCore::removeCompletionWaiter(const std::shared_ptr<Wakeup>& waiter) {
    MutexLock lock(mutex_);
    std::erase(completionWaiters_, waiter);
}

void TaskCore::complete() noexcept {
    std::vector<std::shared_ptr<Wakeup>> waiters;
    {
        MutexLock lock(mutex_);
        finished_.store(true, std::memory_order_release);
        alive_.store(false, std::memory_order_release);
        executor_ = nullptr;
        waiters = std::move(completionWaiters_);
        completionWaiters_.clear();
    }
    TaskRegistry::shared().remove(this);
    for (auto& waiter : waiters) {
        if (waiter->claim()) waiter->wake();
    }
    // The caller holds its own reference; this may be the task's last one otherwise.
    self_.reset();
}

void TaskCore::abandon() noexcept {
    auto keepAlive = shared_from_this();
    std::vector<std::shared_ptr<Wakeup>> waiters;
    {
        MutexLock lock(mutex_);
        alive_.store(false, std::memory_order_release);
        executor_ = nullptr;
        waiters = std::move(completionWaiters_);
        completionWaiters_.clear();
    }
    destroyFrames();
    TaskRegistry::shared().remove(this);
    std::vector<Handler> handlers;
    {
        MutexLock lock(mutex_);
        handlers = std::move(handlers_);
        handlers_.clear();
    }
    self_.reset();
}

size_t TaskCore::abandonAll(Executor* executor) {
    size_t abandoned = 0;
    for (;;) {
        auto tasks = TaskRegistry::shared().tasksOf(executor);
        if (tasks.empty()) break;
        for (auto& task : tasks) {
            task->abandon();
            ++abandoned;
        }
    }
    return abandoned;
}

}  // namespace detail

bool isCurrentTaskCancelled() {
    auto* task = detail::currentTask();
    return task && task->isCancelled();
}

}  // namespace corvaline
