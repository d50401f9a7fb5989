// Held input never waits without bound: a ceiling on held intents and a watchdog on progress
// make the gate give held input back to the app when a barrier is never resolved.

#include "Tests/Application/Runtime/Pipeline/TabCaptureGate/TabCaptureGateTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Publisher P's ghost text is drawn, a captured Tab held 'x', and the clear the gate then asked
// for is never answered.
struct UnresolvedBarrier : GateHarness {
    using GateHarness::GateHarness;

    UnresolvedBarrier() {
        drawSuggestion(acceptanceCapture(" world"));
        tap.press(tap.tab());
        tap.press(tap.character('x'));
        gate->setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
        executor.runUntilIdle();
    }

    // Presses `count` keys, cycling through the alphabet; returns their names.
    std::vector<std::string> pressKeys(size_t count) {
        std::vector<std::string> names;
        for (size_t index = 0; index < count; ++index) {
            const char c = static_cast<char>('a' + index % 26);
            EXPECT_EQ(tap.press(tap.character(c)), KeystrokeEventDisposition::consumeWithoutEmit) << index;
            names.emplace_back(1, c);
        }
        return names;
    }
};

TEST(TabCaptureGateHeldInputBounds, KeysBehindAnUnresolvedBarrierAreReleasedInOrderAtTheCeiling) {
    UnresolvedBarrier harness;
    ASSERT_EQ(harness.barrierRequests().size(), 1u);
    std::vector<std::string> expected{"x"};
    auto pressed = harness.pressKeys(254);
    expected.insert(expected.end(), pressed.begin(), pressed.end());
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u) << "255 held intents stay held";

    expected.push_back("z");
    harness.tap.press(harness.tap.character('z'));
    harness.executor.runUntilIdle();
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].events, expected);
    EXPECT_TRUE(deliveries[0].emitted.empty()) << "released as plain replay";
    auto barriers = harness.barrierRequests();
    ASSERT_EQ(barriers.size(), 2u);
    EXPECT_EQ(barriers[1].request,
              RuntimeOrderedInputBarrierResolutionRequest::runtimeReset(RuntimeOrderedInputResetReason::capacityExceeded));

    // New keys are no longer held; an answer to the dropped barrier changes nothing.
    EXPECT_EQ(harness.tap.type(harness.tap.character('n')), KeystrokeEventDisposition::passThroughWithoutEmit);
    harness.gate->resumeOrderedInput(barriers[0].identifier);
    EXPECT_EQ(harness.tap.type(harness.tap.character('n')), KeystrokeEventDisposition::passThroughWithoutEmit);
    // The key-ups of the released keys follow their key-downs to the app.
    EXPECT_EQ(harness.tap.release(static_cast<uint16_t>(100 + 'x')), KeystrokeEventDisposition::consumeWithoutEmit);
    harness.executor.runUntilIdle();
    deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_THAT(deliveries[1].events, ElementsAre("x^"));

    // Once the reset is done the gate holds and captures again.
    harness.gate->resumeOrderedInput(barriers[1].identifier);
    EXPECT_EQ(harness.clearDrawnSuggestion(),
              SuggestionPhysicalDisplayCommitOutcome::committed(SuggestionPhysicalDisplayMutationOutcome::empty));
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture("ok"), std::nullopt);
    EXPECT_EQ(harness.tap.press(harness.tap.tab()), KeystrokeEventDisposition::consumeAndEmit);
}

TEST(TabCaptureGateHeldInputBounds, FewerKeysAreReleasedAfterTwoSecondsWithoutProgress) {
    UnresolvedBarrier harness;
    harness.pressKeys(2);
    harness.executor.advance(1999ms);
    EXPECT_EQ(harness.delivery.count(), 0u);

    harness.executor.advance(1ms);
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ElementsAre("x", "a", "b"));
    EXPECT_TRUE(deliveries[0].emitted.empty());
    auto barriers = harness.barrierRequests();
    ASSERT_EQ(barriers.size(), 2u);
    EXPECT_EQ(barriers[1].request,
              RuntimeOrderedInputBarrierResolutionRequest::runtimeReset(RuntimeOrderedInputResetReason::capacityExceeded));
    harness.executor.advance(10s);
    EXPECT_EQ(harness.delivery.count(), 1u);
}

TEST(TabCaptureGateHeldInputBounds, AResumeWithoutClearingTheDrawnSuggestionStillFailsOpen) {
    UnresolvedBarrier harness;
    harness.executor.advance(1500ms);
    // Resolving the barrier is progress; the ghost text the clear was for is still drawn.
    harness.gate->resumeOrderedInput(harness.barrierRequests()[0].identifier);
    harness.executor.advance(1999ms);
    EXPECT_EQ(harness.delivery.count(), 0u);
    harness.executor.advance(1ms);
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ElementsAre("x"));
}

TEST(TabCaptureGateHeldInputBounds, ADeliveryThatKeepsFailingIsGivenUpTwoSecondsAfterTheLastProgress) {
    GateHarness harness;
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    harness.tap.press(harness.tap.tab());
    harness.tap.press(harness.tap.character('a'));
    harness.delivery.scriptResults(std::vector<bool>(100, false));
    harness.gate->setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
    harness.executor.runUntilIdle();
    const uint64_t failed = Clock::uptimeNanoseconds();

    // The reset is reported done after 1.5 s: that is progress.
    harness.executor.advance(1500ms);
    harness.gate->resumeOrderedInput(harness.barrierRequests()[0].identifier);
    harness.executor.advance(5s);

    std::vector<uint64_t> offsets;
    for (auto uptime : harness.delivery.attemptUptimes()) offsets.push_back((uptime - failed) / 1'000'000);
    // Retries after 100, 200, 400 and 800 ms; the next would come at 4600 ms.
    EXPECT_THAT(offsets, ElementsAre(0, 1600, 1800, 2200, 3000, 3500));
    auto deliveries = harness.delivery.deliveries();
    EXPECT_THAT(deliveries.back().events, ElementsAre("a"));
    EXPECT_TRUE(deliveries.back().emitted.empty());
    EXPECT_EQ(harness.barrierRequests().size(), 2u);
    EXPECT_EQ(harness.tap.type(harness.tap.character('b')), KeystrokeEventDisposition::passThroughWithoutEmit);
}

}  // namespace
}  // namespace corvaline::testing
