#include "Platform/Core/Concurrency/RepeatingTimer.h"

#include <atomic>
#include <cstdint>
#include <utility>

#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/OffThreadRelease.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

namespace corvaline {

struct RepeatingTimer::Shared {
    std::atomic<bool> cancelled{false};
    std::chrono::nanoseconds interval{};
    Handler handler;
    // Touched only by the queue's blocks and before the first.
    uint64_t nextDeadline = 0;
    Mutex lock;
    std::shared_ptr<SerialQueue> queue GUARDED_BY(lock);

    void schedule(const std::shared_ptr<Shared>& self) {
        nextDeadline += static_cast<uint64_t>(interval.count());
        const uint64_t now = Clock::uptimeNanoseconds();
        const auto delay = std::chrono::nanoseconds(nextDeadline > now ? nextDeadline - now : 0);
        std::shared_ptr<SerialQueue> target;
        {
            MutexLock guard(lock);
            target = queue;
        }
        if (!target) return;
        std::weak_ptr<Shared> weak = self;
        target->asyncAfter(delay, [weak] {
            auto shared = weak.lock();
            if (!shared || shared->cancelled) return;
            shared->handler();
            if (!shared->cancelled) shared->schedule(shared);
        });
    }
};

std::shared_ptr<RepeatingTimer> RepeatingTimer::start(std::string queueName, std::chrono::nanoseconds interval,
                                                      Handler handler) {
    return start(std::make_shared<SerialQueue>(std::move(queueName)), interval, std::move(handler));
}

std::shared_ptr<RepeatingTimer> RepeatingTimer::start(std::shared_ptr<SerialQueue> queue,
                                                      std::chrono::nanoseconds interval, Handler handler) {
    auto shared = std::make_shared<Shared>();
    shared->interval = interval;
    shared->handler = std::move(handler);
    {
        MutexLock guard(shared->lock);
        shared->queue = std::move(queue);
    }
    shared->nextDeadline = Clock::uptimeNanoseconds();
    shared->schedule(shared);
    return std::shared_ptr<RepeatingTimer>(new RepeatingTimer(std::move(shared)));
}

RepeatingTimer::RepeatingTimer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

RepeatingTimer::~RepeatingTimer() { cancel(); }

void RepeatingTimer::cancel() {
    shared_->cancelled = true;
    std::shared_ptr<SerialQueue> queue;
    {
        MutexLock guard(shared_->lock);
        queue = std::move(shared_->queue);
    }
    releaseSerialQueue(std::move(queue));
}

}  // namespace corvaline
