// The protected pasteboard lease: lent only while the acceptance is current, one at a time, and
// the user's clipboard commands wait behind it and follow it in order.

#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

auto targetIs(std::optional<int32_t> processIdentifier) {
    return [processIdentifier] { return processIdentifier; };
}

struct LeaseHarness : GateHarness {
    std::optional<SuggestionProtectedPasteboardLease> begin() {
        return gate->beginProtectedPasteboardLeaseIfAcceptanceEpochCurrent(acceptanceEpoch(), processIdentifier,
                                                                           targetIs(processIdentifier));
    }
    KeystrokeEventDisposition typeCommand(char c) { return tap.type(tap.character(c, KeyboardModifierFlags::command)); }
};

TEST(TabCaptureGatePasteboardLease, IsLentOnlyForTheCurrentAcceptanceAndOneAtATime) {
    LeaseHarness harness;
    auto& gate = *harness.gate;
    const uint64_t epoch = harness.acceptanceEpoch();
    const int32_t pid = GateHarness::processIdentifier;
    EXPECT_FALSE(gate.beginProtectedPasteboardLeaseIfAcceptanceEpochCurrent(epoch + 1, pid, targetIs(pid)));
    EXPECT_FALSE(gate.beginProtectedPasteboardLeaseIfAcceptanceEpochCurrent(epoch, pid, targetIs(pid + 1)));
    EXPECT_FALSE(gate.beginProtectedPasteboardLeaseIfAcceptanceEpochCurrent(epoch, pid, targetIs(std::nullopt)));
    EXPECT_FALSE(gate.beginProtectedPasteboardLeaseIfAcceptanceEpochCurrent(epoch, pid + 1, targetIs(pid + 1)))
        << "the gate protects another process";

    auto lease = harness.begin();
    ASSERT_TRUE(lease);
    EXPECT_TRUE(lease->isCurrent());
    EXPECT_EQ(harness.acceptanceEpoch(), epoch) << "opening a lease keeps the epoch";
    EXPECT_EQ(gate.acceptanceProtectedTargetProcessIdentifier(), pid);
    EXPECT_FALSE(harness.begin()) << "one lease at a time";
    lease->finish();
    EXPECT_FALSE(lease->isCurrent());
    auto next = harness.begin();
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->isCurrent());
    EXPECT_FALSE(lease->isCurrent());
    next->finish();

    auto orphan = harness.begin();
    ASSERT_TRUE(orphan);
    harness.gate.reset();
    EXPECT_FALSE(orphan->isCurrent()) << "no gate, no lease";
    orphan->finish();
}

TEST(TabCaptureGatePasteboardLease, ClipboardCommandsWaitBehindTheLeaseAndFollowItInOrder) {
    LeaseHarness harness;
    auto lease = harness.begin();
    ASSERT_TRUE(lease);
    EXPECT_EQ(harness.typeCommand('v'), KeystrokeEventDisposition::consumeWithoutEmit);
    EXPECT_EQ(harness.tap.type(harness.tap.character('a')), KeystrokeEventDisposition::consumeWithoutEmit);
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u) << "nothing reaches the app while the pasteboard is lent";

    lease->finish();
    harness.executor.runUntilIdle();
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ElementsAre("v", "v^", "a", "a^"));
    EXPECT_THAT(deliveries[0].emitted, ElementsAre("v", "a"));

    harness.finishEmittedKeys();
    lease->finish();
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 1u) << "a second finish drains nothing";
    EXPECT_EQ(harness.tap.type(harness.tap.character('b')), KeystrokeEventDisposition::passThroughAndEmit);
}

TEST(TabCaptureGatePasteboardLease, AClipboardCommandThatCannotBeHeldIsDroppedNotPassed) {
    LeaseHarness harness;
    auto lease = harness.begin();
    ASSERT_TRUE(lease);
    const uint64_t epoch = harness.acceptanceEpoch();
    // A tap whose events name no process the command could be replayed to.
    FakeTap nowhere(*harness.gate, 0);
    nowhere.lease = harness.tap.lease;
    EXPECT_EQ(nowhere.press(nowhere.character('v', KeyboardModifierFlags::command)),
              KeystrokeEventDisposition::consumeWithoutEmit);
    EXPECT_EQ(nowhere.release(static_cast<uint16_t>(100 + 'v')), KeystrokeEventDisposition::consumeWithoutEmit)
        << "its key-up goes with it";
    EXPECT_NE(harness.acceptanceEpoch(), epoch);
    harness.executor.runUntilIdle();
    auto barriers = harness.barrierRequests();
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].request,
              RuntimeOrderedInputBarrierResolutionRequest::runtimeReset(RuntimeOrderedInputResetReason::replayUnavailable));
    EXPECT_TRUE(lease->isCurrent()) << "the borrower's paste is not disturbed";
    lease->finish();
    harness.gate->resumeOrderedInput(barriers[0].identifier);
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u) << "the dropped command is never replayed";
}

TEST(TabCaptureGatePasteboardLease, ALeaseDroppedUnfinishedFinishesItself) {
    LeaseHarness harness;
    {
        auto lease = harness.begin();
        ASSERT_TRUE(lease);
        auto copy = *lease;
        lease.reset();
        EXPECT_EQ(harness.typeCommand('c'), KeystrokeEventDisposition::consumeWithoutEmit);
        harness.executor.runUntilIdle();
        EXPECT_EQ(harness.delivery.count(), 0u) << "a copy keeps the lease open";
        EXPECT_TRUE(copy.isCurrent());
    }
    harness.executor.runUntilIdle();
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ElementsAre("c", "c^"));
    EXPECT_TRUE(harness.begin()) << "the pasteboard can be lent again";
}

TEST(TabCaptureGatePasteboardLease, ALeaseNeverFinishedIsRevokedAndTheHeldKeysFlow) {
    LeaseHarness harness;
    auto lease = harness.begin();
    ASSERT_TRUE(lease);
    harness.typeCommand('x');
    harness.tap.type(harness.tap.character('a'));
    harness.executor.advance(1999ms);
    EXPECT_EQ(harness.delivery.count(), 0u);
    harness.executor.advance(1ms);
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ElementsAre("x", "x^", "a", "a^"));
    EXPECT_TRUE(deliveries[0].emitted.empty()) << "released as plain replay";
    EXPECT_FALSE(lease->isCurrent()) << "the borrower must stop";
    lease->finish();
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 1u);
}

}  // namespace
}  // namespace corvaline::testing
