#include "Platform/Core/Concurrency/SerialQueue.h"

#include <atomic>
#include <utility>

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

} // namespace

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)), executor_(nullptr), state_(std::make_shared<State>()) {
    if (auto* test = TestExecutor::installed()) {
        executor_ = test;
        testExecutorGeneration_ = test->generation();
        return;
    }
    thread_ = std::make_unique<RunLoopThread>(name_);
    thread_->start();
    executor_ = &thread_->executor();
}

SerialQueue::SerialQueue(std::string name, Executor& executor)
    : name_(std::move(name)), executor_(&executor), state_(std::make_shared<State>()) {}

SerialQueue::~SerialQueue() {
    state_->closed.store(true, std::memory_order_release);
    if (thread_) thread_->stop();
}

void SerialQueue::async(Executor::Job block) {
    auto job = [state = state_, block = std::move(block)] {
        QueueScope scope(state.get());
        block();
    };
    if (testExecutorGeneration_) {
        TestExecutor::withInstalled(*testExecutorGeneration_, [&](TestExecutor& executor) { executor.post(std::move(job)); });
        return;
    }
    executor_->post(std::move(job));
}

void SerialQueue::asyncAfter(std::chrono::nanoseconds delay, Executor::Job block) {
    auto job = [state = state_, block = std::move(block)] {
        if (state->closed.load(std::memory_order_acquire)) return;
        QueueScope scope(state.get());
        block();
    };
    if (testExecutorGeneration_) {
        TestExecutor::withInstalled(*testExecutorGeneration_,
                                    [&](TestExecutor& executor) { executor.postAfter(delay, std::move(job)); });
        return;
    }
    executor_->postAfter(delay, std::move(job));
}

bool SerialQueue::isCurrent() const { return runningQueue == state_.get(); }

} // namespace corvaline
