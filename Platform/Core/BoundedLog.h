#pragma once

// A record of the latest entries, at most `capacity` of them: appending beyond it drops the
// oldest. For the simulated desktop's accounting (requests answered, events delivered), which
// tests and benchmarks read over a short stretch and a running application would otherwise keep
// for ever. Not thread-safe: its holder keeps it under its lock.
//
// The entries live in a ring of slots that clearing keeps: a later entry is assigned into a
// slot. Clearing a log of thousands of entries (a benchmark does it before every key it times)
// thus frees nothing, where it used to hand the allocator thousands of small blocks at once,
// which the product's next allocations then paid to sort.

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace corvaline {

template <class T>
class BoundedLog final {
public:
    explicit BoundedLog(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    void append(T entry) {
        if (size_ == capacity_) {
            slots_[first_] = std::move(entry);
            first_ = (first_ + 1) % capacity_;
            return;
        }
        // Below capacity the entries start at the first slot.
        if (size_ < slots_.size()) {
            slots_[size_] = std::move(entry);
        } else {
            slots_.push_back(std::move(entry));
        }
        ++size_;
    }
    void clear() {
        first_ = 0;
        size_ = 0;
    }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        Iterator() = default;
        reference operator*() const { return log_->slots_[(log_->first_ + index_) % log_->capacity_]; }
        pointer operator->() const { return &**this; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        friend class BoundedLog;
        Iterator(const BoundedLog* log, std::size_t index) : log_(log), index_(index) {}
        const BoundedLog* log_ = nullptr;
        std::size_t index_ = 0;
    };

    // Oldest first.
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size_}; }
    std::vector<T> entries() const { return {begin(), end()}; }

private:
    std::size_t capacity_;
    std::vector<T> slots_;
    std::size_t first_ = 0;  // the oldest entry's slot
    std::size_t size_ = 0;
};

}  // namespace corvaline
