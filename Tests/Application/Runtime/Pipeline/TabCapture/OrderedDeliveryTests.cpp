// Held input is given back in arrival order, one unit at a time, behind barriers, with restoring
// and back-off when a delivery fails.

#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using Kind = RecordedDelivery::Kind;
using namespace std::chrono_literals;

// A Tab captured on a visible acceptance holds what is typed after it until the session tells
// the gate that nothing is to be accepted any more.
struct CapturedTabBarrier : GateHarness {
    using GateHarness::GateHarness;

    void captureTab() {
        gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
        ASSERT_EQ(tap.type(tap.tab()), KeystrokeEventDisposition::consumeAndEmit);
    }
    void releaseHeldInput() {
        gate->setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
        executor.runUntilIdle();
    }
};

TEST(TabCaptureGateOrderedDelivery, HeldKeysAndAClickDrainInArrivalOrderOneDeliveryAfterAnother) {
    CapturedTabBarrier harness;
    harness.captureTab();
    for (char c : std::string("abc")) EXPECT_EQ(harness.tap.type(harness.tap.character(c)), KeystrokeEventDisposition::consumeWithoutEmit);
    EXPECT_EQ(harness.tap.pointer(PointerEventPhase::down, 7), PointerEventDisposition::consume);
    const uint64_t click = harness.tap.lastPointerSequence();
    for (char c : std::string("de")) EXPECT_EQ(harness.tap.type(harness.tap.character(c)), KeystrokeEventDisposition::consumeWithoutEmit);
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u);

    harness.releaseHeldInput();
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].kind, Kind::keyboard);
    EXPECT_THAT(deliveries[0].events, ElementsAre("a", "a^", "b", "b^", "c", "c^"));
    EXPECT_THAT(deliveries[0].emitted, ElementsAre("a", "b", "c"));

    // The click waits until the main thread has processed the keys that went out before it;
    // the keys after it follow as soon as its replay is done.
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 1u);
    harness.finishEmittedKeys();
    deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(deliveries[1].kind, Kind::pointer);
    EXPECT_EQ(deliveries[1].pointerSequence, click);
    EXPECT_EQ(deliveries[2].kind, Kind::keyboard);
    EXPECT_THAT(deliveries[2].events, ElementsAre("d", "d^", "e", "e^"));
    harness.finishEmittedKeys();
    EXPECT_EQ(harness.delivery.count(), 3u);

    // Nothing is held any more: the next key goes straight to the app.
    EXPECT_EQ(harness.tap.type(harness.tap.character('f')), KeystrokeEventDisposition::passThroughAndEmit);
}

TEST(TabCaptureGateOrderedDelivery, KeysOverADrawnSuggestionWaitForItsPublisherToClearIt) {
    CapturedTabBarrier harness;
    harness.drawSuggestion(acceptanceCapture(" world"));
    ASSERT_EQ(harness.tap.type(harness.tap.tab()), KeystrokeEventDisposition::consumeAndEmit);
    harness.tap.type(harness.tap.character('x'));
    harness.tap.type(harness.tap.character('y'));
    harness.releaseHeldInput();

    EXPECT_EQ(harness.delivery.count(), 0u);
    auto barriers = harness.barrierRequests();
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].identifier, 1u);
    EXPECT_EQ(barriers[0].request, RuntimeOrderedInputBarrierResolutionRequest::physicalSuggestionClear("P"));

    // An unknown identifier changes nothing.
    harness.gate->resumeOrderedInput(2);
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u);

    // The runtime clears P's ghost text and reports the barrier resolved.
    EXPECT_EQ(harness.clearDrawnSuggestion(),
              SuggestionPhysicalDisplayCommitOutcome::committed(SuggestionPhysicalDisplayMutationOutcome::empty));
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u);
    harness.gate->resumeOrderedInput(1);
    harness.executor.runUntilIdle();
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ElementsAre("x", "x^", "y", "y^"));
}

TEST(TabCaptureGateOrderedDelivery, AFailedReplayIsRestoredAheadOfLaterKeysAndRetriedWithBackOff) {
    // A long stall timeout keeps the held-input watchdog out of the back-off under test.
    CapturedTabBarrier harness(RuntimeTabCaptureGate::HeldInputBounds{.maximumHeldIntents = 256, .stallTimeout = 1h});
    harness.captureTab();
    for (char c : std::string("abc")) harness.tap.press(harness.tap.character(c));
    harness.delivery.scriptResults({false, false, false, false, false, false, false});
    harness.gate->setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
    // Typed while the first replay is on its way.
    for (char c : std::string("de")) {
        EXPECT_EQ(harness.tap.press(harness.tap.character(c)), KeystrokeEventDisposition::consumeWithoutEmit);
    }
    harness.executor.runUntilIdle();

    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ElementsAre("a", "b", "c"));
    auto barriers = harness.barrierRequests();
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].request,
              RuntimeOrderedInputBarrierResolutionRequest::runtimeReset(RuntimeOrderedInputResetReason::deliveryFailed));
    EXPECT_EQ(rawValue(RuntimeOrderedInputResetReason::deliveryFailed), "orderedInputDeliveryFailed");

    // No retry before the reset is reported done; then 100 ms, and doubling up to 2 s.
    harness.executor.advance(10s);
    EXPECT_EQ(harness.delivery.count(), 1u);
    harness.gate->resumeOrderedInput(barriers[0].identifier);
    const uint64_t resumed = Clock::uptimeNanoseconds();
    for (int attempt = 0; attempt < 7; ++attempt) harness.executor.advanceToNextTimer();

    deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 8u);
    for (size_t index = 1; index < deliveries.size(); ++index) {
        EXPECT_THAT(deliveries[index].events, ElementsAre("a", "b", "c", "d", "e")) << "attempt " << index;
    }
    auto uptimes = harness.delivery.attemptUptimes();
    std::vector<uint64_t> gaps{(uptimes[1] - resumed) / 1'000'000};
    for (size_t index = 2; index < uptimes.size(); ++index) gaps.push_back((uptimes[index] - uptimes[index - 1]) / 1'000'000);
    EXPECT_THAT(gaps, ElementsAre(100, 200, 400, 800, 1600, 2000, 2000));
    // Only the first failure of the run asked for a reset.
    EXPECT_EQ(harness.barrierRequests().size(), 1u);
    EXPECT_THAT(harness.delivery.deliveries().back().emitted, ElementsAre("a", "b", "c", "d", "e"));
}

TEST(TabCaptureGateOrderedDelivery, AFailedCapturedTabEmissionIsGivenUpNotReplayed) {
    GateHarness harness;
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    // The next character of the suggestion is in flight, so the Tab queues behind it.
    const auto space = harness.tap.character(' ');
    EXPECT_EQ(harness.tap.type(space), KeystrokeEventDisposition::passThroughAndEmit);
    const auto tab = harness.tap.tab();
    EXPECT_EQ(harness.tap.press(tab), KeystrokeEventDisposition::consumeWithoutEmit);
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture("world"), std::nullopt);
    harness.delivery.scriptResults({false});
    EXPECT_TRUE(harness.gate->finishOrderedTextMutation(space));
    EXPECT_TRUE(harness.gate->hasCapturedTab(tab));
    harness.executor.runUntilIdle();

    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].kind, Kind::capturedTab);
    EXPECT_FALSE(harness.gate->hasCapturedTab(tab));
    auto barriers = harness.barrierRequests();
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].request,
              RuntimeOrderedInputBarrierResolutionRequest::runtimeReset(RuntimeOrderedInputResetReason::deliveryFailed));
    harness.gate->resumeOrderedInput(barriers[0].identifier);
    harness.executor.advance(5s);
    // The Tab never reaches the app, and its key-up is swallowed with it.
    EXPECT_EQ(harness.delivery.count(), 1u);
    EXPECT_EQ(harness.tap.release(tabKeyCode), KeystrokeEventDisposition::consumeWithoutEmit);
}

TEST(TabCaptureGateOrderedDelivery, TheNinthHeldIntentResetsTheRuntimeAndKeepsOnlyHostReplayKeys) {
    GateHarness harness;
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    const auto space = harness.tap.character(' ');
    harness.tap.type(space);
    EXPECT_EQ(harness.tap.press(harness.tap.tab()), KeystrokeEventDisposition::consumeWithoutEmit);
    const std::string keys = "abcdefgh";
    for (size_t index = 0; index < 7; ++index) harness.tap.press(harness.tap.character(keys[index]));
    harness.executor.runUntilIdle();
    EXPECT_TRUE(harness.barrierRequests().empty()) << "8 held intents fit";

    harness.tap.press(harness.tap.character(keys[7]));
    harness.executor.runUntilIdle();
    auto barriers = harness.barrierRequests();
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].request,
              RuntimeOrderedInputBarrierResolutionRequest::runtimeReset(RuntimeOrderedInputResetReason::capacityExceeded));
    EXPECT_EQ(rawValue(RuntimeOrderedInputResetReason::capacityExceeded), "orderedInputCapacityExceeded");
    // The key that was in flight is skipped when the main thread reaches it.
    EXPECT_FALSE(harness.gate->shouldProcessSemanticEvent(space));

    harness.gate->resumeOrderedInput(barriers[0].identifier);
    harness.executor.runUntilIdle();
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ElementsAre("a", "b", "c", "d", "e", "f", "g", "h"));
}

TEST(TabCaptureGateOrderedDelivery, AFocusBoundaryStripsEmissionFromWorkMadeBeforeIt) {
    CapturedTabBarrier harness;
    harness.captureTab();
    harness.tap.type(harness.tap.character('a'));
    harness.gate->setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
    // The replay of 'a' was made before the boundary and has not run yet.
    const auto space = harness.tap.character(' ');
    EXPECT_EQ(harness.tap.type(space), KeystrokeEventDisposition::consumeWithoutEmit);
    EXPECT_TRUE(harness.gate->clearVisibleAcceptance(harness.tap.lease, std::nullopt));
    harness.executor.runUntilIdle();

    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_THAT(deliveries[0].events, ElementsAre("a", "a^"));
    EXPECT_TRUE(deliveries[0].emitted.empty());
    EXPECT_THAT(deliveries[1].events, ElementsAre(" ", " ^"));
    EXPECT_TRUE(deliveries[1].emitted.empty());
}

TEST(TabCaptureGateOrderedDelivery, AFocusBoundaryLeavesOnlyTheHeldCharactersAroundAQueuedTab) {
    GateHarness queued;
    queued.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    queued.tap.type(queued.tap.character(' '));
    EXPECT_EQ(queued.tap.press(queued.tap.tab()), KeystrokeEventDisposition::consumeWithoutEmit);
    queued.tap.press(queued.tap.character('q'));
    queued.tap.press(queued.tap.character('r'));
    EXPECT_TRUE(queued.gate->clearVisibleAcceptance(std::nullopt, std::string("P")));
    queued.executor.runUntilIdle();
    auto deliveries = queued.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ElementsAre("q", "r"));
    EXPECT_TRUE(deliveries[0].emitted.empty());
}

TEST(TabCaptureGateOrderedDelivery, AfterPipelineStopHeldKeysReplayUnemittedAndOldLeasesAreRefused) {
    GateHarness harness;
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    harness.tap.type(harness.tap.character(' '));
    harness.tap.press(harness.tap.tab());
    harness.tap.press(harness.tap.character('a'));
    harness.tap.press(harness.tap.character('b'));

    harness.gate->terminalizeSemanticInputForPipelineStop();
    harness.executor.runUntilIdle();
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ElementsAre("a", "b"));
    EXPECT_TRUE(deliveries[0].emitted.empty());

    // Every tap-thread operation with the old lease has no opinion.
    EXPECT_EQ(harness.tap.press(harness.tap.tab()), KeystrokeEventDisposition::passThroughWithoutEmit);
    EXPECT_EQ(harness.tap.pointer(PointerEventPhase::down, 3), PointerEventDisposition::passThrough);

    // Registering again issues a lease that works.
    const auto lease = harness.gate->setOrderedInputDeliveryHandler(nullptr, harness.delivery.handler(), nullptr);
    EXPECT_NE(lease, harness.tap.lease);
    harness.tap.lease = lease;
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    EXPECT_EQ(harness.tap.press(harness.tap.tab()), KeystrokeEventDisposition::consumeAndEmit);
}

TEST(TabCaptureGateOrderedDelivery, ClearingKeepsHeldInputBehindDrawnGhostTextAndFlushesItOtherwise) {
    // Ghost text on screen: the target and the held key stay until the display is cleared.
    CapturedTabBarrier drawn;
    drawn.drawSuggestion(acceptanceCapture(" world"));
    ASSERT_EQ(drawn.tap.press(drawn.tap.tab()), KeystrokeEventDisposition::consumeAndEmit);
    drawn.tap.press(drawn.tap.character('a'));
    drawn.gate->clear();
    drawn.executor.runUntilIdle();
    EXPECT_EQ(drawn.delivery.count(), 0u);
    EXPECT_EQ(drawn.gate->capturePhysicalDisplayClaim().targetProcessIdentifier, GateHarness::processIdentifier);
    EXPECT_EQ(drawn.clearDrawnSuggestion(),
              SuggestionPhysicalDisplayCommitOutcome::committed(SuggestionPhysicalDisplayMutationOutcome::empty));
    drawn.executor.runUntilIdle();
    auto deliveries = drawn.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ElementsAre("a"));
}

TEST(TabCaptureGateOrderedDelivery, ClearingWithNothingDrawnFlushesHeldInputAsPlainReplay) {
    CapturedTabBarrier harness;
    harness.captureTab();
    harness.tap.press(harness.tap.character('a'));
    harness.gate->clear();
    harness.executor.runUntilIdle();
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ElementsAre("a"));
    EXPECT_TRUE(deliveries[0].emitted.empty());
    EXPECT_EQ(harness.gate->capturePhysicalDisplayClaim().targetProcessIdentifier, std::nullopt);
    EXPECT_FALSE(harness.gate->hasCapturedOrBufferedTab());
}

TEST(TabCaptureGateOrderedDelivery, WithoutADeliveryHandlerNothingIsHandedOutAndTheLeaseStays) {
    GateHarness harness;
    const auto lease = harness.tap.lease;
    EXPECT_EQ(harness.gate->setOrderedInputDeliveryHandler(nullptr, nullptr, nullptr), lease);
    // A boundary that would flush held text records that it cannot be replayed.
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    EXPECT_EQ(harness.tap.type(harness.tap.tab()), KeystrokeEventDisposition::consumeAndEmit);
    harness.tap.press(harness.tap.character('a'));
    EXPECT_TRUE(harness.gate->clearVisibleAcceptance(lease, std::nullopt));
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u);
    EXPECT_TRUE(harness.barrierRequests().empty()) << "no barrier handler is registered";
}

}  // namespace
}  // namespace corvaline::testing
