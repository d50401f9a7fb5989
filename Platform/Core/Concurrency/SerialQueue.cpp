#include "Platform/Core/Concurrency/SerialQueue.h"

#include <atomic>
#include <utility>

#include "Platform/Core/Concurrency/Misuse.h"
#include "Platform/Core/Concurrency/RunLoopThread.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

namespace corvaline {

struct SerialQueue::State {
    std::atomic<bool> closed{false};
};

namespace {

thread_local const SerialQueue::State* runningQueue = nullptr;

class QueueScope final {
public:
    explicit QueueScope(const SerialQueue::State* queue) : previous_(std::exchange(runningQueue, queue)) {}
    ~QueueScope() { runningQueue = previous_; }
    QueueScope(const QueueScope&) = delete;
    QueueScope& operator=(const QueueScope&) = delete;

private:
    const SerialQueue::State* previous_;
};

}  // namespace

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)), executor_(nullptr), state_(std::make_shared<State>()) {
    if (auto* test = TestExecutor::installed()) {
        executor_ = test;
        testExecutorGeneration_ = test->generation();
        return;
    }
    reportsRealThreadUnderTest_ = true;
    startOwnThread();
}

SerialQueue::SerialQueue(std::string name, OwnThread)
    : name_(std::move(name)), executor_(nullptr), state_(std::make_shared<State>()) {
    startOwnThread();
}

SerialQueue::SerialQueue(std::string name, Executor& executor)
    : name_(std::move(name)), executor_(&executor), state_(std::make_shared<State>()) {
    // A TestExecutor may go before the queue, as the installed one may: post through its generation.
    if (auto* test = dynamic_cast<TestExecutor*>(&executor)) testExecutorGeneration_ = test->generation();
}

SerialQueue::~SerialQueue() {
    state_->closed.store(true, std::memory_order_release);
    if (thread_) thread_->stop();
}

void SerialQueue::startOwnThread() {
    thread_ = std::make_unique<RunLoopThread>(name_);
    thread_->start();
    executor_ = &thread_->executor();
}

void SerialQueue::post(std::optional<std::chrono::nanoseconds> delay, Executor::Job job) {
    if (testExecutorGeneration_) {
        TestExecutor::withInstalled(*testExecutorGeneration_, [&](TestExecutor& executor) {
            if (delay) {
                executor.postAfter(*delay, std::move(job));
            } else {
                executor.post(std::move(job));
            }
        });
        return;
    }
    if (reportsRealThreadUnderTest_ && TestExecutor::installed() != nullptr) {
        reportConcurrencyMisuse("the serial queue \"" + name_ +
                                "\" runs on a real thread: it was made before the test executor was installed, "
                                "so it does not run on virtual time; make it after the TestExecutor");
    }
    if (delay) {
        executor_->postAfter(*delay, std::move(job));
    } else {
        executor_->post(std::move(job));
    }
}

void SerialQueue::async(Executor::Job block) {
    post(std::nullopt, [state = state_, block = std::move(block)]() mutable {
        QueueScope scope(state.get());
        block();
    });
}

void SerialQueue::asyncAfter(std::chrono::nanoseconds delay, Executor::Job block) {
    post(delay, [state = state_, block = std::move(block)]() mutable {
        if (state->closed.load(std::memory_order_acquire)) return;
        QueueScope scope(state.get());
        block();
    });
}

bool SerialQueue::isCurrent() const { return runningQueue == state_.get(); }

}  // namespace corvaline
