#include "Platform/Core/Concurrency/RunLoopCore.h"

#include <chrono>

#include "Platform/Core/Concurrency/Clock.h"

namespace corvaline::detail {

RunLoopCore::~RunLoopCore() {
    UniqueMutexLock lock(mutex_);
    auto jobs = queue_.takeAll();
    lock.unlock();
}

bool RunLoopCore::tryPost(Job job) {
    UniqueMutexLock lock(mutex_);
    if (closed_) {
        lock.unlock();
        return false;
    }
    queue_.push(std::move(job));
    const auto wakeUp = wakeLocked();
    lock.unlock();
    wake(wakeUp);
    return true;
}

Executor::TimerId RunLoopCore::tryPostAfter(std::chrono::nanoseconds delay, Job job) {
    UniqueMutexLock lock(mutex_);
    if (closed_) {
        lock.unlock();
        return 0;
    }
    const TimerId id = queue_.pushTimer(deadlineAfter(systemUptimeNanoseconds(), delay), std::move(job));
    const auto wakeUp = wakeLocked();
    lock.unlock();
    wake(wakeUp);
    return id;
}

bool RunLoopCore::cancelTimer(TimerId timer) {
    UniqueMutexLock lock(mutex_);
    auto job = queue_.cancel(timer);
    lock.unlock();
    return job.has_value();
}

void RunLoopCore::wake(const Wake& wake) {
    if (wake.sleeping) workArrived_.notify_one();
    if (wake.handler) wake.handler();
}

void RunLoopCore::run() {
    const auto previousRunner = runner_.exchange(std::this_thread::get_id(), std::memory_order_acq_rel);
    UniqueMutexLock lock(mutex_);
    for (;;) {
        if (stopRequested_) break;
        queue_.promoteDue(systemUptimeNanoseconds());
        if (auto job = queue_.popReady()) {
            // Run with the lock released, and destroyed before it is taken again.
            lock.unlock();
            (*job)();
            job.reset();
            lock.lock();
            continue;
        }
        if (closed_) break;
        sleeping_ = true;
        const auto deadline = queue_.nextDeadline();
        // A deadline past what the steady clock can name (a sleep "forever") would wrap to a
        // time in the past and spin the loop; nothing can come due before it, so wait for work.
        if (deadline && *deadline <= static_cast<uint64_t>(std::chrono::nanoseconds::max().count())) {
            const auto since = std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(*deadline));
            const auto until = std::chrono::steady_clock::time_point(
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(since));
            lock.waitUntil(workArrived_, until);
        } else {
            lock.wait(workArrived_);
        }
        sleeping_ = false;
    }
    stopRequested_ = false;
    lock.unlock();
    runner_.store(previousRunner, std::memory_order_release);
}

void RunLoopCore::stop() {
    UniqueMutexLock lock(mutex_);
    stopRequested_ = true;
    const bool sleeping = sleeping_;
    lock.unlock();
    if (sleeping) workArrived_.notify_one();
}

size_t RunLoopCore::drainReady() {
    const auto previousRunner = runner_.exchange(std::this_thread::get_id(), std::memory_order_acq_rel);
    UniqueMutexLock lock(mutex_);
    queue_.promoteDue(systemUptimeNanoseconds());
    size_t ran = 0;
    // Only what is ready now: work posted by these jobs waits for the next drain,
    // so an outer event loop gets its turn in between.
    for (size_t budget = queue_.readyCount(); budget > 0; --budget) {
        auto job = queue_.popReady();
        if (!job) break;
        lock.unlock();
        (*job)();
        job.reset();
        lock.lock();
        ++ran;
    }
    lock.unlock();
    runner_.store(previousRunner, std::memory_order_release);
    return ran;
}

std::optional<uint64_t> RunLoopCore::nextDeadline() const {
    MutexLock lock(mutex_);
    if (queue_.hasReady()) return systemUptimeNanoseconds();
    return queue_.nextDeadline();
}

void RunLoopCore::setWakeHandler(std::function<void()> handler) {
    UniqueMutexLock lock(mutex_);
    std::swap(wakeHandler_, handler);
    lock.unlock();
}

void RunLoopCore::closeAfterReady() {
    UniqueMutexLock lock(mutex_);
    closed_ = true;
    const bool sleeping = sleeping_;
    lock.unlock();
    if (sleeping) workArrived_.notify_one();
}

bool RunLoopCore::isClosed() const {
    MutexLock lock(mutex_);
    return closed_;
}

}  // namespace corvaline::detail
