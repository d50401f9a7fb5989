#pragma once

// Waiting in a test for another real thread to reach a point: bounded, and failing the running
// test with a message instead of hanging it.
//
//     ASSERT_TRUE(spinUntil([&] { return started.load(); }, "the worker has started"));

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>

namespace corvaline::testing {

template <class Predicate>
[[nodiscard]] bool spinUntil(Predicate&& done, std::string_view what,
                             std::chrono::nanoseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "timed out waiting until " << what;
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

}  // namespace corvaline::testing
