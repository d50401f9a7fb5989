// Tabs pressed again during an acceptance: queued or buffered as repeats, bound to the capture
// that follows, claimed when it is ready and finished, requeued or given up.

#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Kind = RecordedDelivery::Kind;
using Readiness = SuggestionAcceptanceDispatchReadiness;

auto targetIs(int32_t processIdentifier) {
    return [processIdentifier] { return std::optional<int32_t>(processIdentifier); };
}

// A Tab captured the drawn suggestion and two more were pressed while its acceptance was typed;
// the acceptance posted and finished with the session's retained token, so the second Tab waits
// as a repeat for that token's proof and the third waits behind it.
struct TabTabTab : GateHarness {
    SuggestionAcceptanceCaptureContract retained = acceptanceCapture(" again", Readiness::ready, 2);
    KeystrokeEvent second;
    KeystrokeEvent third;
    KeyboardGestureID secondGesture;

    TabTabTab() {
        drawSuggestion(acceptanceCapture(" world", Readiness::ready, 1));
        const auto first = tap.tab();
        EXPECT_EQ(tap.type(first), KeystrokeEventDisposition::consumeAndEmit);
        auto taken = gate->takeCapturedTabAcceptance(first, publisher);
        EXPECT_TRUE(taken);
        second = tap.tab();
        EXPECT_EQ(tap.press(second), KeystrokeEventDisposition::consumeWithoutEmit);
        secondGesture = tap.lastKeyDownGesture();
        tap.release(tabKeyCode);
        third = tap.tab();
        EXPECT_EQ(tap.type(third), KeystrokeEventDisposition::consumeWithoutEmit);
        // An auto-repeat is swallowed, never kept as a further press.
        EXPECT_EQ(tap.type(tap.tab({}, true)), KeystrokeEventDisposition::consumeWithoutEmit);

        EXPECT_TRUE(gate->postIfAcceptanceEpochCurrent(taken->acceptanceEpoch, processIdentifier,
                                                       targetIs(processIdentifier), [] { return true; }));
        EXPECT_TRUE(gate->finishCapturedTabAcceptance(taken->acceptanceEpoch, taken->acceptanceToken, publisher,
                                                      retained.token));
        executor.runUntilIdle();
    }
};

TEST(TabCaptureGateBufferedRepeats, TabsPressedDuringAnAcceptanceAreAcceptedInOrder) {
    TabTabTab harness;
    auto& gate = *harness.gate;
    EXPECT_TRUE(gate.hasBufferedPlainTabRepeat());
    EXPECT_FALSE(gate.peekReadyBufferedPlainTabRepeat()) << "the retained token still awaits its proof";
    EXPECT_FALSE(gate.claimReadyBufferedPlainTabRepeat());

    ASSERT_TRUE(gate.settleExactPhysicalAcceptance(harness.retained, std::nullopt));
    auto ready = gate.peekReadyBufferedPlainTabRepeat();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->gestureID, harness.secondGesture);
    EXPECT_EQ(ready->target, RuntimeBufferedPlainTabTarget::exact(harness.retained));
    EXPECT_TRUE(gate.requiresPhysicalDisplayDeferral()) << "a ready repeat keeps the display";
    auto claimed = gate.claimReadyBufferedPlainTabRepeat();
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->gestureID, harness.secondGesture);
    EXPECT_FALSE(gate.hasBufferedPlainTabRepeat());
    EXPECT_FALSE(gate.claimReadyBufferedPlainTabRepeat()) << "claimed once";
    EXPECT_TRUE(gate.hasExactPhysicalAcceptanceOwner(harness.retained.token));

    // What the session shows next waits for the repeat's acceptance.
    const auto following = acceptanceCapture(" more", Readiness::ready, 3);
    gate.setVisibleAcceptanceAvailable(following, std::nullopt);
    EXPECT_FALSE(gate.hasVisibleAcceptance(GateHarness::processIdentifier));
    EXPECT_TRUE(gate.postIfAcceptanceEpochCurrent(claimed->acceptanceEpoch, GateHarness::processIdentifier,
                                                  targetIs(GateHarness::processIdentifier), [] { return true; }));
    gate.finishClaimedBufferedPlainTabRepeat(claimed->acceptanceEpoch + 7, false, std::nullopt);
    EXPECT_FALSE(gate.hasVisibleAcceptance(GateHarness::processIdentifier)) << "a finish for another epoch is ignored";
    gate.finishClaimedBufferedPlainTabRepeat(claimed->acceptanceEpoch, false, std::nullopt);
    harness.executor.runUntilIdle();

    // The third Tab takes the capture that followed.
    EXPECT_TRUE(gate.hasCapturedTab(harness.third));
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].kind, Kind::capturedTab);
    auto route = gate.capturedTabRoute(harness.third);
    ASSERT_TRUE(route);
    auto taken = gate.takeCapturedTabAcceptance(harness.third, GateHarness::publisher);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->acceptanceToken, following.token);
}

TEST(TabCaptureGateBufferedRepeats, ARequeuedRepeatGoesBackFirstAwaitingTheRetainedToken) {
    TabTabTab harness;
    auto& gate = *harness.gate;
    ASSERT_TRUE(gate.settleExactPhysicalAcceptance(harness.retained, std::nullopt));
    auto claimed = gate.claimReadyBufferedPlainTabRepeat();
    ASSERT_TRUE(claimed);

    // Nothing was typed: the session keeps the press for the token it retained.
    const auto later = acceptanceCapture(" later", Readiness::ready, 4);
    gate.finishClaimedBufferedPlainTabRepeat(claimed->acceptanceEpoch, true, later.token);
    EXPECT_TRUE(gate.hasBufferedPlainTabRepeat());
    EXPECT_FALSE(gate.peekReadyBufferedPlainTabRepeat());
    EXPECT_TRUE(gate.settleExactPhysicalAcceptance(later, std::nullopt));
    auto again = gate.peekReadyBufferedPlainTabRepeat();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->gestureID, harness.secondGesture);
    EXPECT_EQ(again->acceptanceToken(), later.token);
    EXPECT_EQ(again->hostReplayGestureID, std::nullopt) << "its key events were resolved with the first claim";

    // Giving the repeats up drops them; the Tab behind them gets the app's Tab handling back.
    gate.clearBufferedPlainTabRepeats();
    EXPECT_FALSE(gate.hasBufferedPlainTabRepeat());
    EXPECT_FALSE(gate.peekReadyBufferedPlainTabRepeat());
}

// Plain Tabs are swallowed while the session prepares what comes next, and one press may be kept.
struct SwallowingWithRoom : GateHarness {
    SwallowingWithRoom() {
        gate->swallowPlainTabsUntilCaptureStateChanges();
        gate->allowBufferedPlainTabRepeatWhileSwallowing();
    }
};

TEST(TabCaptureGateBufferedRepeats, ARepeatBindsToTheNextCommittedDisplay) {
    SwallowingWithRoom harness;
    auto& gate = *harness.gate;
    EXPECT_EQ(harness.tap.type(harness.tap.tab({}, true)), KeystrokeEventDisposition::consumeWithoutEmit);
    EXPECT_FALSE(gate.hasBufferedPlainTabRepeat()) << "an auto-repeat is never buffered";

    EXPECT_EQ(harness.tap.type(harness.tap.tab()), KeystrokeEventDisposition::consumeWithoutEmit);
    const auto gesture = harness.tap.lastKeyDownGesture();
    EXPECT_TRUE(gate.hasBufferedPlainTabRepeat());
    EXPECT_FALSE(gate.peekReadyBufferedPlainTabRepeat()) << "waiting for whatever the display offers next";

    const auto next = acceptanceCapture(" next");
    auto claim = gate.capturePhysicalDisplayClaim();
    ASSERT_EQ(gate.commitPhysicalDisplayChange(claim, next, GateHarness::publisher, std::nullopt,
                                               [] { return SuggestionPhysicalDisplayMutationOutcome::visible; }),
              SuggestionPhysicalDisplayCommitOutcome::committed(SuggestionPhysicalDisplayMutationOutcome::visible));
    EXPECT_FALSE(gate.hasVisibleAcceptance(GateHarness::processIdentifier)) << "the repeat owns it";
    auto ready = gate.peekReadyBufferedPlainTabRepeat();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->gestureID, gesture);
    EXPECT_EQ(ready->target, RuntimeBufferedPlainTabTarget::exact(next));
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u);
}

TEST(TabCaptureGateBufferedRepeats, ClearingTheRepeatsSwallowsTheirLaterKeyUps) {
    SwallowingWithRoom harness;
    auto& gate = *harness.gate;
    EXPECT_EQ(harness.tap.press(harness.tap.tab()), KeystrokeEventDisposition::consumeWithoutEmit);
    ASSERT_TRUE(gate.hasBufferedPlainTabRepeat());
    gate.clearBufferedPlainTabRepeats();
    EXPECT_FALSE(gate.hasBufferedPlainTabRepeat());
    EXPECT_EQ(harness.tap.release(tabKeyCode), KeystrokeEventDisposition::consumeWithoutEmit);
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u) << "neither the Tab nor its key-up reaches the app";
}

TEST(TabCaptureGateBufferedRepeats, SwallowOperations) {
    {
        SCOPED_TRACE("prepare with a visible capture and nothing pending");
        GateHarness harness;
        harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
        const uint64_t epoch = harness.acceptanceEpoch();
        harness.gate->prepareReplacementAndSwallowPlainTabs();
        EXPECT_EQ(harness.acceptanceEpoch(), epoch);
        EXPECT_TRUE(harness.gate->hasVisibleAcceptance(GateHarness::processIdentifier));
        EXPECT_EQ(harness.tap.type(harness.tap.tab()), KeystrokeEventDisposition::consumeAndEmit);
    }
    {
        SCOPED_TRACE("prepare with nothing visible moves the epoch and lets Tabs pass");
        GateHarness harness;
        const uint64_t epoch = harness.acceptanceEpoch();
        harness.gate->prepareReplacementAndSwallowPlainTabs();
        EXPECT_NE(harness.acceptanceEpoch(), epoch);
        EXPECT_EQ(harness.tap.type(harness.tap.tab()), KeystrokeEventDisposition::passThroughAndEmit);
    }
    {
        SCOPED_TRACE("a Tab swallowed without repeat room is replayed in order, never passed");
        GateHarness harness;
        harness.gate->swallowPlainTabsUntilCaptureStateChanges();
        EXPECT_EQ(harness.tap.type(harness.tap.tab()), KeystrokeEventDisposition::consumeWithoutEmit);
        harness.executor.runUntilIdle();
        auto deliveries = harness.delivery.deliveries();
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_THAT(deliveries[0].events, ::testing::ElementsAre("tab", "tab^"));
    }
    {
        SCOPED_TRACE("revoke keeps Tabs swallowed and refuses a capture while the ghost text is drawn");
        GateHarness harness;
        harness.drawSuggestion(acceptanceCapture(" world"));
        const uint64_t epoch = harness.acceptanceEpoch();
        harness.gate->revokeVisibleAcceptanceAndSwallowPlainTabs();
        EXPECT_NE(harness.acceptanceEpoch(), epoch);
        EXPECT_FALSE(harness.gate->hasVisibleAcceptance(GateHarness::processIdentifier));
        harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" next"), std::nullopt);
        EXPECT_FALSE(harness.gate->hasVisibleAcceptance(GateHarness::processIdentifier));
        EXPECT_EQ(harness.tap.type(harness.tap.tab()), KeystrokeEventDisposition::consumeWithoutEmit);
        harness.executor.runUntilIdle();
        EXPECT_EQ(harness.delivery.count(), 0u);
    }
}

}  // namespace
}  // namespace corvaline::testing
