#pragma once

// Runs a blocking call on a worker pool, raced against a timer on the main
// executor's clock: the call's answer, or BackendIdentityKeychainReadFailure::timedOut
// once `timeoutNanoseconds` have passed (capped at the largest signed 64-bit count).
// A call that loses the race is not stopped; it runs to its end and its answer is dropped.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "Backend/BackendIdentityAccessResolver.h"
#include "Backend/BackendIdentityKeychain.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/WorkerPool.h"

namespace corvaline::backend_detail {

inline std::chrono::nanoseconds cappedTimeout(uint64_t timeoutNanoseconds) {
    constexpr auto largest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return std::chrono::nanoseconds(static_cast<int64_t>(timeoutNanoseconds > largest ? largest : timeoutNanoseconds));
}

template <class T>
Async<T> raceBlockingCall(std::shared_ptr<WorkerPool> workers, uint64_t timeoutNanoseconds, std::function<T()> call) {
    auto resolver = std::make_shared<BackendIdentityAccessResolver<T>>();
    std::optional<Task<void>> timer;
    const auto timeout = cappedTimeout(timeoutNanoseconds);
    auto begin = [&](Continuation<T> continuation) {
        resolver->install(std::move(continuation));
        workers->submit([resolver, call] {
            // The failure is handed on once its handler has ended: the awaiting task may free it.
            std::exception_ptr error;
            try {
                resolver->resume(call());
                return;
            } catch (...) {
                error = std::current_exception();
            }
            resolver->resume(std::move(error));
        });
        timer.emplace(Task<void>::start([resolver, timeout]() -> Async<void> {
            if (co_await sleepFor(timeout)) {
                resolver->resume(std::make_exception_ptr(BackendIdentityKeychainReadFailure::timedOut()));
            }
        }));
    };
    std::optional<T> value;
    std::exception_ptr error;
    try {
        value.emplace(co_await withContinuation<T>(begin));
    } catch (...) {
        error = std::current_exception();
    }
    if (timer) timer->cancel();  // the call answered first: its timer need not run out
    if (error) std::rethrow_exception(error);
    co_return std::move(*value);
}

}  // namespace corvaline::backend_detail
