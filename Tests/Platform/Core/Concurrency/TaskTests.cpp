#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

namespace corvaline {
namespace {

using namespace std::chrono_literals;

Async<int> twice(int value) { co_return value * 2; }

TEST(Task, BeginsOnALaterTurnAndDeliversItsValue) {
    TestExecutor executor;
    std::vector<std::string> steps;
    auto task = Task<int>::start([&]() -> Async<int> {
        steps.push_back("body");
        co_return co_await twice(21);
    });
    steps.push_back("started");
    EXPECT_FALSE(task.isFinished());
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(task.result(), 42);
    EXPECT_EQ(steps, (std::vector<std::string>{"started", "body"}));
}

} // namespace
} // namespace corvaline
