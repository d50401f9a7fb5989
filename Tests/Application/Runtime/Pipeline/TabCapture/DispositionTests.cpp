// What the event-tap thread is told for each key and pointer event.

#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Kind = RecordedDelivery::Kind;

TEST(TabCaptureGateDispositions, APlainTabOnAReadyCaptureIsCapturedAndItsAutorepeatFollowsTheGesture) {
    GateHarness harness;
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    const uint64_t epoch = harness.acceptanceEpoch();
    const auto tab = harness.tap.tab();
    EXPECT_EQ(harness.tap.press(tab), KeystrokeEventDisposition::consumeAndEmit);
    EXPECT_TRUE(harness.gate->hasCapturedTab(tab));
    EXPECT_TRUE(harness.gate->hasCapturedOrBufferedTab());
    EXPECT_FALSE(harness.gate->hasVisibleAcceptance(GateHarness::processIdentifier));
    EXPECT_EQ(harness.acceptanceEpoch(), epoch) << "capturing does not move the epoch";

    // The auto-repeat belongs to the consumed gesture: held with it, not captured again.
    const auto repeat = harness.tap.tab({}, true);
    EXPECT_EQ(harness.tap.press(repeat), KeystrokeEventDisposition::consumeWithoutEmit);
    EXPECT_FALSE(harness.gate->hasCapturedTab(repeat));
    EXPECT_EQ(harness.tap.release(tabKeyCode), KeystrokeEventDisposition::consumeWithoutEmit);
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u) << "nothing of the Tab reaches the app";
}

TEST(TabCaptureGateDispositions, TabsThatAreNotForTheSuggestion) {
    struct Case {
        const char* name;
        std::function<KeystrokeEvent(FakeTap&)> key;
        bool publishCapture;
        KeystrokeEventDisposition expected;
        bool captureRemains;
        bool epochMoves;
    };
    const std::vector<Case> cases{
        {"shift-tab clears the acceptance and passes", [](FakeTap& tap) { return tap.tab(KeyboardModifierFlags::shift); },
         true, KeystrokeEventDisposition::passThroughAndEmit, false, true},
        {"control-tab clears the acceptance and passes",
         [](FakeTap& tap) { return tap.tab(KeyboardModifierFlags::control); }, true,
         KeystrokeEventDisposition::passThroughAndEmit, false, true},
        {"a tab to another process passes",
         [](FakeTap& tap) { return tap.tab({}, false, GateHarness::processIdentifier + 1); }, true,
         KeystrokeEventDisposition::passThroughAndEmit, true, false},
        {"a plain tab with nothing to accept passes and moves the epoch", [](FakeTap& tap) { return tap.tab(); }, false,
         KeystrokeEventDisposition::passThroughAndEmit, false, true},
        {"an auto-repeat tab on a capture whose key-down was not consumed is discarded",
         [](FakeTap& tap) { return tap.tab({}, true); }, true, KeystrokeEventDisposition::consumeWithoutEmit, true, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        GateHarness harness;
        if (testCase.publishCapture) harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
        const uint64_t epoch = harness.acceptanceEpoch();
        EXPECT_EQ(harness.tap.type(testCase.key(harness.tap)), testCase.expected);
        EXPECT_EQ(harness.gate->hasVisibleAcceptance(GateHarness::processIdentifier), testCase.captureRemains);
        EXPECT_EQ(harness.acceptanceEpoch() != epoch, testCase.epochMoves);
        EXPECT_FALSE(harness.gate->hasCapturedOrBufferedTab());
    }
}

TEST(TabCaptureGateDispositions, TypingTheSuggestionsNextCharacterKeepsTabsForIt) {
    GateHarness harness;
    harness.drawSuggestion(acceptanceCapture(" world"));
    const auto space = harness.tap.character(' ');
    EXPECT_EQ(harness.tap.type(space), KeystrokeEventDisposition::passThroughAndEmit);
    EXPECT_TRUE(harness.gate->hasOrderedTextMutationInFlight());
    // A Tab pressed before the session caught up is swallowed and queued, not passed.
    const auto tab = harness.tap.tab();
    EXPECT_EQ(harness.tap.press(tab), KeystrokeEventDisposition::consumeWithoutEmit);

    // The session publishes what follows; once the typed key is processed the queued Tab takes it.
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture("world"), std::nullopt);
    EXPECT_TRUE(harness.gate->finishOrderedTextMutation(space));
    EXPECT_FALSE(harness.gate->hasOrderedTextMutationInFlight());
    EXPECT_TRUE(harness.gate->hasCapturedTab(tab));
    harness.executor.runUntilIdle();
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].kind, Kind::capturedTab);
}

TEST(TabCaptureGateDispositions, TypingAnotherCharacterOverADrawnSuggestionRevokesIt) {
    GateHarness harness;
    harness.drawSuggestion(acceptanceCapture(" world"));
    EXPECT_EQ(harness.tap.type(harness.tap.character('q')), KeystrokeEventDisposition::passThroughAndEmit);
    EXPECT_FALSE(harness.gate->hasOrderedTextMutationInFlight());
    // Tabs stay swallowed while the revoked ghost text is on screen, and no capture is accepted.
    EXPECT_EQ(harness.tap.type(harness.tap.tab()), KeystrokeEventDisposition::consumeWithoutEmit);
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture("uick"), std::nullopt);
    EXPECT_FALSE(harness.gate->hasVisibleAcceptance(GateHarness::processIdentifier));

    // Once the display is cleared the next capture is taken again.
    EXPECT_EQ(harness.clearDrawnSuggestion(),
              SuggestionPhysicalDisplayCommitOutcome::committed(SuggestionPhysicalDisplayMutationOutcome::empty));
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture("uick"), std::nullopt);
    EXPECT_TRUE(harness.gate->hasVisibleAcceptance(GateHarness::processIdentifier));
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u);
}

TEST(TabCaptureGateDispositions, AClickResetsTheCaptureAndADragChangesNothing) {
    GateHarness harness;
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    const uint64_t epoch = harness.acceptanceEpoch();
    EXPECT_EQ(harness.tap.pointer(PointerEventPhase::dragged, 9), PointerEventDisposition::passThrough);
    EXPECT_EQ(harness.tap.pointer(PointerEventPhase::up, 9), PointerEventDisposition::passThrough);
    EXPECT_TRUE(harness.gate->hasVisibleAcceptance(GateHarness::processIdentifier));
    EXPECT_EQ(harness.acceptanceEpoch(), epoch);

    EXPECT_EQ(harness.tap.pointer(PointerEventPhase::down, 10), PointerEventDisposition::passThrough);
    EXPECT_FALSE(harness.gate->hasVisibleAcceptance(GateHarness::processIdentifier));
    EXPECT_NE(harness.acceptanceEpoch(), epoch);
    EXPECT_EQ(harness.tap.type(harness.tap.tab()), KeystrokeEventDisposition::passThroughAndEmit);
}

TEST(TabCaptureGateDispositions, AStaleLeaseGetsNoOpinionAndChangesNothing) {
    GateHarness harness;
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    const uint64_t epoch = harness.acceptanceEpoch();
    const auto current = harness.tap.lease;
    harness.tap.lease = RuntimeInputCaptureLease{.generation = current.generation + 1};

    EXPECT_EQ(harness.tap.press(harness.tap.tab()), KeystrokeEventDisposition::passThroughWithoutEmit);
    EXPECT_EQ(harness.tap.type(harness.tap.character('a')), KeystrokeEventDisposition::passThroughWithoutEmit);
    EXPECT_EQ(harness.tap.pointer(PointerEventPhase::down, 4), PointerEventDisposition::passThrough);
    EXPECT_FALSE(harness.gate->clearVisibleAcceptance(harness.tap.lease, std::nullopt));
    EXPECT_TRUE(harness.gate->hasVisibleAcceptance(GateHarness::processIdentifier));
    EXPECT_EQ(harness.acceptanceEpoch(), epoch);

    harness.tap.lease = current;
    EXPECT_EQ(harness.tap.press(harness.tap.tab()), KeystrokeEventDisposition::consumeAndEmit);
}

TEST(TabCaptureGateDispositions, KeysSkippedAfterInvalidationAreReportedOnce) {
    GateHarness harness;
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    const auto space = harness.tap.character(' ');
    harness.tap.type(space);
    // A capture reset invalidates the key the main thread has not processed yet.
    harness.gate->clearVisibleAcceptance(std::nullopt, std::nullopt);
    EXPECT_FALSE(harness.gate->shouldProcessSemanticEvent(space));
    EXPECT_TRUE(harness.gate->shouldProcessSemanticEvent(space));
    EXPECT_FALSE(harness.gate->finishOrderedTextMutation(space));
}

#ifndef NDEBUG
TEST(TabCaptureGateLockDiscipline, ADeliveryHandlerThatCallsBackIntoTheGateIsCaughtInDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            GateHarness harness;
            std::weak_ptr<RuntimeTabCaptureGate> weak = harness.gate;
            harness.tap.lease = harness.gate->setOrderedInputDeliveryHandler(
                nullptr,
                [weak](const RuntimeOrderedInputDelivery&, const std::shared_ptr<EventPostReplayAuthorization>&) {
                    return weak.lock()->hasCapturedOrBufferedTab();
                },
                nullptr);
            harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
            harness.tap.press(harness.tap.tab());
            harness.tap.press(harness.tap.character('a'));
            harness.gate->setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
            harness.executor.runUntilIdle();
        },
        "must not call back into the gate");
}
#endif

}  // namespace
}  // namespace corvaline::testing
