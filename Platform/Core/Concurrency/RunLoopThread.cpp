#include "Platform/Core/Concurrency/RunLoopThread.h"

#include <pthread.h>

#include <future>

#include "Platform/Core/Concurrency/RunLoopCore.h"

namespace corvaline {

RunLoopThread::RunLoopThread(std::string name) : name_(std::move(name)), core_(std::make_shared<detail::RunLoopCore>()) {}

RunLoopThread::~RunLoopThread() { stop(); }

bool RunLoopThread::start(std::chrono::nanoseconds timeout) {
    std::shared_future<void> running;
    {
        MutexLock guard(lifecycleLock_);
        if (stopped_.load()) return false;
        if (!started_.load()) {
            auto ready = std::make_shared<std::promise<void>>();
            running_ = ready->get_future().share();
            // The loop refers to nothing of this object, which a job of its own may destroy.
            thread_ = std::thread([core = core_, name = name_.substr(0, 15), ready] {
                // The system keeps at most 15 characters of a thread's name.
                pthread_setname_np(pthread_self(), name.c_str());
                ready->set_value();
                core->run();
            });
            started_ = true;
        }
        running = running_;
    }
    return running.wait_for(timeout) == std::future_status::ready;
}

void RunLoopThread::stop() {
    UniqueMutexLock guard(lifecycleLock_);
    if (stopped_.load()) {
        // Another stop ends the loop: wait until it has joined the thread.
        if (!isCurrent()) guard.wait(joined_, [this]() REQUIRES(lifecycleLock_) { return !joining_; });
        return;
    }
    stopped_ = true;
    core_->closeAfterReady();
    if (!thread_.joinable()) return;
    if (isCurrent()) {
        thread_.detach();
        return;
    }
    std::thread thread = std::move(thread_);
    joining_ = true;
    guard.unlock();
    thread.join();
    guard.lock();
    joining_ = false;
    joined_.notify_all();
}

bool RunLoopThread::perform(Executor::Job job) { return core_->tryPost(std::move(job)); }

bool RunLoopThread::performAfter(std::chrono::nanoseconds delay, Executor::Job job) {
    return core_->tryPostAfter(delay, std::move(job)) != 0;
}

bool RunLoopThread::isRunning() const { return started_.load() && !stopped_.load(); }

bool RunLoopThread::isCurrent() const { return core_->isCurrent(); }

Executor& RunLoopThread::executor() { return *core_; }

}  // namespace corvaline
