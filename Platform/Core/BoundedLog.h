#pragma once

// A record of the latest entries, at most `capacity` of them: appending beyond it drops the
// oldest. For the simulated desktop's accounting (requests answered, events delivered), which
// tests and benchmarks read over a short stretch and a running application would otherwise keep
// for ever. Not thread-safe: its holder keeps it under its lock.

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace corvaline {

template <class T>
class BoundedLog final {
public:
    explicit BoundedLog(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    void append(T entry) {
        if (entries_.size() == capacity_) entries_.pop_front();
        entries_.push_back(std::move(entry));
    }
    void clear() { entries_.clear(); }

    std::size_t size() const { return entries_.size(); }
    std::size_t capacity() const { return capacity_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    // The entries, oldest first.
    std::vector<T> entries() const { return {entries_.begin(), entries_.end()}; }

private:
    std::size_t capacity_;
    std::deque<T> entries_;
};

}  // namespace corvaline
