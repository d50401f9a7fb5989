#pragma once

// Internal to the concurrency layer: the ready jobs and delayed jobs of one
// executor. Not thread-safe; the executor guards it.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "Platform/Core/Concurrency/Executor.h"

namespace corvaline::detail {

class JobQueue final {
public:
    void push(Executor::Job job) { ready_.push_back(std::move(job)); }

    Executor::TimerId pushTimer(uint64_t deadline, Executor::Job job) {
        const Executor::TimerId id = nextTimer_++;
        timers_.emplace(std::pair{deadline, id}, std::move(job));
        deadlines_.emplace(id, deadline);
        return id;
    }

    // The job of a cancelled timer is handed back so that it is destroyed outside the lock.
    std::optional<Executor::Job> cancel(Executor::TimerId id) {
        auto found = deadlines_.find(id);
        if (found == deadlines_.end()) return std::nullopt;
        auto timer = timers_.find(std::pair{found->second, id});
        Executor::Job job = std::move(timer->second);
        timers_.erase(timer);
        deadlines_.erase(found);
        return job;
    }

    // Moves the delayed jobs due at `now` behind the ready ones, in deadline order.
    void promoteDue(uint64_t now) {
        while (!timers_.empty() && timers_.begin()->first.first <= now) {
            auto first = timers_.begin();
            deadlines_.erase(first->first.second);
            ready_.push_back(std::move(first->second));
            timers_.erase(first);
        }
    }

    std::optional<Executor::Job> popReady() {
        if (ready_.empty()) return std::nullopt;
        Executor::Job job = std::move(ready_.front());
        ready_.pop_front();
        return job;
    }

    bool hasReady() const { return !ready_.empty(); }
    size_t readyCount() const { return ready_.size(); }
    size_t timerCount() const { return timers_.size(); }
    std::optional<uint64_t> nextDeadline() const {
        if (timers_.empty()) return std::nullopt;
        return timers_.begin()->first.first;
    }

    // Empties the queue, handing the jobs to the caller to destroy outside the lock.
    std::deque<Executor::Job> takeAll() {
        std::deque<Executor::Job> all = std::move(ready_);
        ready_.clear();
        for (auto& [key, job] : timers_) all.push_back(std::move(job));
        timers_.clear();
        deadlines_.clear();
        return all;
    }

private:
    std::deque<Executor::Job> ready_;
    std::map<std::pair<uint64_t, Executor::TimerId>, Executor::Job> timers_;
    std::unordered_map<Executor::TimerId, uint64_t> deadlines_;
    Executor::TimerId nextTimer_ = 1;
};

// now + delay, clamped to the representable range.
inline uint64_t deadlineAfter(uint64_t now, std::chrono::nanoseconds delay) {
    if (delay.count() <= 0) return now;
    const auto step = static_cast<uint64_t>(delay.count());
    return step > UINT64_MAX - now ? UINT64_MAX : now + step;
}

}  // namespace corvaline::detail
