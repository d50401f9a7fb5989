#include <gtest/gtest.h>

#include "Backend/BackendIdentityMutationCoordinator.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;

TEST(BackendIdentityMutationCoordinatorTests, HoldersOfOneAccountFollowInOrderAndOtherAccountsGoOn) {
    TestExecutor executor;
    BackendIdentityMutationCoordinator coordinator;
    std::vector<std::string> events;
    auto holder = [&](std::string name, std::string account, std::chrono::milliseconds holdFor = 10ms) {
        return Task<void>::start([&coordinator, &events, name, account, holdFor]() -> Async<void> {
            co_await coordinator.acquire(account);
            events.push_back(name + " holds");
            co_await sleepFor(holdFor);
            events.push_back(name + " releases");
            coordinator.release(account);
        });
    };
    auto a = holder("A", "install");
    auto b = holder("B", "install");
    auto c = holder("C", "install");
    auto other = holder("D", "install-0123456789abcdef", 5ms);
    executor.runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"A holds", "D holds"}));
    EXPECT_EQ(coordinator.waiterCount("install"), 2u);

    executor.advance(10ms);
    EXPECT_EQ(events, (std::vector<std::string>{"A holds", "D holds", "D releases", "A releases", "B holds"}));
    EXPECT_TRUE(coordinator.isLocked("install"));  // handed to B directly
    EXPECT_FALSE(coordinator.isLocked("install-0123456789abcdef"));
    executor.advance(10ms);
    executor.advance(10ms);
    EXPECT_EQ(events, (std::vector<std::string>{"A holds", "D holds", "D releases", "A releases", "B holds", "B releases",
                                                "C holds", "C releases"}));
    EXPECT_TRUE(a.isFinished() && b.isFinished() && c.isFinished() && other.isFinished());
    EXPECT_EQ(coordinator.trackedAccountCount(), 0u);
}

}  // namespace
}  // namespace corvaline
