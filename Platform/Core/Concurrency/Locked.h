#pragma once

// A value that is only reached under its mutex.
//
//     Locked<std::vector<Listener>> listeners;
//     auto copy = listeners.withLock([](auto& list) { return list; });   // call them after the lock
//
//     Locked<State> state;
//     bool granted = state.get(&State::granted);                         // one field, copied
//     state.set(&State::granted, false);
//
// Keep the function short: never call out to observers or wait inside it.

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <utility>

namespace corvaline {

template <class T>
class Locked final {
public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    template <class F>
    decltype(auto) withLock(F&& function) {
        MutexLock lock(mutex_);
        return std::forward<F>(function)(value_);
    }

    template <class F>
    decltype(auto) withLock(F&& function) const {
        MutexLock lock(mutex_);
        return std::forward<F>(function)(value_);
    }

    // One field, copied out or replaced under the lock.
    template <class M>
    M get(M T::*field) const {
        MutexLock lock(mutex_);
        return value_.*field;
    }

    template <class M, class V>
    void set(M T::*field, V&& newValue) {
        MutexLock lock(mutex_);
        value_.*field = std::forward<V>(newValue);
    }

private:
    mutable Mutex mutex_;
    T value_ GUARDED_BY(mutex_){};
};

}  // namespace corvaline
