#pragma once

// Resumes one suspended call at most once, from whichever of several parties
// (a keychain call on a worker, a timer) gets there first; later resumes do nothing.
// Any thread.

#include <exception>
#include <optional>
#include <utility>

#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

namespace corvaline {

template <class T>
class BackendIdentityAccessResolver final {
public:
    void install(Continuation<T> continuation) {
        MutexLock lock(lock_);
        continuation_.emplace(std::move(continuation));
    }

    void resume(T value) {
        if (auto continuation = take()) continuation->resume(std::move(value));
    }

    void resume(std::exception_ptr error) {
        if (auto continuation = take()) continuation->resumeThrowing(std::move(error));
    }

private:
    std::optional<Continuation<T>> take() {
        MutexLock lock(lock_);
        return std::exchange(continuation_, std::nullopt);
    }

    Mutex lock_;
    std::optional<Continuation<T>> continuation_ GUARDED_BY(lock_);
};

}  // namespace corvaline
