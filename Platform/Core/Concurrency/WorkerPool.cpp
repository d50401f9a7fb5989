#include "Platform/Core/Concurrency/WorkerPool.h"

#include <exception>
#include <utility>

#include "Platform/Core/Concurrency/Misuse.h"

namespace corvaline {

WorkerPool::WorkerPool(std::string name, std::size_t maximumThreadCount)
    : name_(std::move(name)), maximumThreadCount_(maximumThreadCount == 0 ? 1 : maximumThreadCount) {}

WorkerPool::~WorkerPool() {
    std::vector<std::thread> threads;
    {
        MutexLock lock(mutex_);
        stopping_ = true;
        threads = std::move(threads_);
    }
    workAvailable_.notify_all();
    for (auto& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // the last reference went inside one of our own jobs
        } else {
            thread.join();
        }
    }
}

std::shared_ptr<WorkerPool> WorkerPool::userInitiated() {
    // Leaked on purpose: a blocking call still running at exit must not make exit wait for it.
    static auto* pool = new std::shared_ptr<WorkerPool>(std::make_shared<WorkerPool>("com.corvaline.user-initiated", 4));
    return *pool;
}

void WorkerPool::submit(Executor::Job job) {
    {
        MutexLock lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(job));
        // Every queued job needs a thread that is free to take it; idle threads already woken count.
        if (queue_.size() > idleThreads_ && threads_.size() < maximumThreadCount_) {
            threads_.emplace_back([this] { run(); });
        }
    }
    workAvailable_.notify_one();
}

bool WorkerPool::waitUntilIdle(std::chrono::nanoseconds timeout) {
    UniqueMutexLock lock(mutex_);
    return lock.waitFor(becameIdle_, timeout, [this]() REQUIRES(mutex_) { return queue_.empty() && running_ == 0; });
}

std::size_t WorkerPool::threadCount() const {
    MutexLock lock(mutex_);
    return threads_.size();
}

void WorkerPool::run() {
    UniqueMutexLock lock(mutex_);
    for (;;) {
        ++idleThreads_;
        lock.wait(workAvailable_, [this]() REQUIRES(mutex_) { return stopping_ || !queue_.empty(); });
        --idleThreads_;
        if (queue_.empty()) return;  // stopping, nothing left
        Executor::Job job = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        try {
            job();
        } catch (...) {
            reportConcurrencyMisuse("a worker pool job threw; the exception was dropped");
        }
        job = nullptr;  // its captures go before the pool counts as idle
        lock.lock();
        --running_;
        if (queue_.empty() && running_ == 0) becameIdle_.notify_all();
    }
}

}  // namespace corvaline
