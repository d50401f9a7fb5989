// Held input never waits without bound: a ceiling on held intents and a watchdog on progress
// make the gate give held input back to the app when a barrier is never resolved.

#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Publisher P's ghost text is drawn, a captured Tab held 'x', and the clear the gate then asked
// for is never answered.
struct UnresolvedBarrier : GateHarness {
    explicit UnresolvedBarrier(RuntimeTabCaptureGate::HeldInputBounds bounds = {}) : GateHarness(bounds) {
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

    // Types each character, press and release, as a person does; what the tap lets pass reaches
    // the app at once. Returns the events in the order typed.
    std::vector<std::string> typeText(const std::string& text) {
        std::vector<std::string> typed;
        for (char c : text) {
            note(tap.press(tap.character(c)), std::string(1, c));
            note(tap.release(static_cast<uint16_t>(100 + c)), std::string(1, c) + "^");
            typed.emplace_back(1, c);
            typed.push_back(std::string(1, c) + "^");
        }
        return typed;
    }
    void note(KeystrokeEventDisposition answer, std::string event) {
        if (answer == KeystrokeEventDisposition::passThroughAndEmit ||
            answer == KeystrokeEventDisposition::passThroughWithoutEmit) {
            delivery.notePassed(std::move(event));
        }
    }
};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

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

    // Once handed back, new keys are no longer held; an answer to the dropped barrier changes
    // nothing.
    EXPECT_EQ(harness.tap.type(harness.tap.character('n')), KeystrokeEventDisposition::passThroughWithoutEmit);
    harness.gate->resumeOrderedInput(barriers[0].identifier);
    EXPECT_EQ(harness.tap.type(harness.tap.character('n')), KeystrokeEventDisposition::passThroughWithoutEmit);
    // The key-up of a released key follows its key-down, which the app already has.
    EXPECT_EQ(harness.tap.release(static_cast<uint16_t>(100 + 'x')), KeystrokeEventDisposition::passThroughWithoutEmit);
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 1u);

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

TEST(TabCaptureGateHeldInputBounds, ADeliveryThatKeepsFailingIsHandedBackAndPostedAgainNeverDropped) {
    GateHarness harness;
    harness.gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    harness.tap.press(harness.tap.tab());
    harness.tap.press(harness.tap.character('a'));
    harness.delivery.scriptResults(std::vector<bool>(10, false));
    harness.gate->setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
    harness.executor.runUntilIdle();
    const uint64_t failed = Clock::uptimeNanoseconds();

    // The reset is reported done after 1.5 s: that is progress.
    harness.executor.advance(1500ms);
    harness.gate->resumeOrderedInput(harness.barrierRequests()[0].identifier);
    harness.executor.advance(3s);
    auto offsets = [&] {
        std::vector<uint64_t> since;
        for (auto uptime : harness.delivery.attemptUptimes()) since.push_back((uptime - failed) / 1'000'000);
        return since;
    };
    // Retries after 100, 200, 400 and 800 ms; failing open 2 s after the last progress; its
    // hand-back posted again 100, 200 and 400 ms later.
    EXPECT_THAT(offsets(), ElementsAre(0, 1600, 1800, 2200, 3000, 3500, 3600, 3800, 4200));
    EXPECT_EQ(harness.barrierRequests().size(), 2u);
    // While the hand-back is on its way, a key typed joins it.
    EXPECT_EQ(harness.tap.type(harness.tap.character('b')), KeystrokeEventDisposition::consumeWithoutEmit);

    // A hand-back that makes no progress for 2 s no longer holds the keyboard: later keys pass,
    // while it keeps being posted again.
    harness.executor.advance(1s);
    EXPECT_EQ(harness.tap.type(harness.tap.character('c')), KeystrokeEventDisposition::passThroughWithoutEmit);
    harness.executor.advance(10s);
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 11u);
    EXPECT_THAT(deliveries.back().events, ElementsAre("a", "b", "b^"));
    EXPECT_TRUE(deliveries.back().emitted.empty());
    EXPECT_EQ(harness.delivery.appReceived(), (std::vector<std::string>{"a", "b", "b^"}));
    harness.executor.advance(10s);
    EXPECT_EQ(harness.delivery.count(), 11u);
}

// Failing open gives the held keys back in the order typed, and a key typed while they are on
// their way waits behind them instead of overtaking them.
TEST(TabCaptureGateHeldInputBounds, KeysTypedWhileABurstPastTheCeilingIsHandedBackFollowItInOrder) {
    UnresolvedBarrier harness({.maximumHeldIntents = 32});
    // 'x' and these keys, pressed and released, are 33 held events: the ceiling is reached on the
    // last key, whose hand-back is then on the delivery queue, not yet run.
    const auto held = harness.typeText("the quick brown ");
    const auto duringHandBack = harness.typeText("fox");
    harness.executor.runUntilIdle();
    const auto after = harness.typeText("es");
    EXPECT_EQ(harness.delivery.appReceived(), joined({{"x"}, held, duringHandBack, after}));
    for (const auto& delivery : harness.delivery.deliveries()) EXPECT_TRUE(delivery.emitted.empty());
}

TEST(TabCaptureGateHeldInputBounds, KeysTypedWhileAStalledHandBackIsPostedAgainFollowItInOrder) {
    UnresolvedBarrier harness;
    const auto held = harness.typeText("ab");
    harness.delivery.scriptResults({false});
    harness.executor.advance(2s);
    ASSERT_EQ(harness.delivery.count(), 1u) << "failing open tried the hand-back once";
    EXPECT_TRUE(harness.delivery.appReceived().empty());

    const auto duringRetry = harness.typeText("cd");
    harness.executor.advance(100ms);
    const auto after = harness.typeText("e");
    EXPECT_EQ(harness.delivery.appReceived(), joined({{"x"}, held, duringRetry, after}));
}

TEST(TabCaptureGateHeldInputBounds, WithoutADeliveryHandlerTheHandBackWaitsForTheNextOne) {
    UnresolvedBarrier harness;
    const auto barrierHandler = [&harness](const RuntimeOrderedInputBarrierResolution& resolution) {
        harness.barriers.withLock([&](auto& list) { list.push_back(resolution); });
    };
    harness.gate->setOrderedInputDeliveryHandler(nullptr, nullptr, barrierHandler);
    const auto held = harness.typeText("ab");
    harness.executor.advance(2s);
    EXPECT_EQ(harness.barrierRequests().size(), 2u) << "failed open";
    const auto waiting = harness.typeText("c");
    harness.executor.advance(1s);
    EXPECT_TRUE(harness.delivery.appReceived().empty());

    harness.tap.lease = harness.gate->setOrderedInputDeliveryHandler(
        [] { return std::shared_ptr<EventPostReplayAuthorization>(); }, harness.delivery.handler(), barrierHandler);
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.appReceived(), joined({{"x"}, held, waiting}));
}

// Ghost text that was withdrawn stays on screen until the reset failing open asked for clears it;
// a Tab pressed at it meant to accept it, and is swallowed with its key-up, before the hand-back
// is delivered and after.
TEST(TabCaptureGateHeldInputBounds, ATabAtWithdrawnGhostTextAfterFailingOpenNeitherReachesTheAppNorIsReplayed) {
    UnresolvedBarrier harness({.maximumHeldIntents = 8});
    const auto held = harness.typeText("abcd");
    ASSERT_EQ(harness.barrierRequests().size(), 1u);
    for (bool handedBack : {false, true}) {
        SCOPED_TRACE(handedBack ? "after the hand-back" : "during the hand-back");
        if (handedBack) harness.executor.runUntilIdle();
        EXPECT_EQ(harness.tap.press(harness.tap.tab()), KeystrokeEventDisposition::consumeWithoutEmit);
        EXPECT_EQ(harness.tap.press(harness.tap.tab({}, true)), KeystrokeEventDisposition::consumeWithoutEmit);
        EXPECT_EQ(harness.tap.release(tabKeyCode), KeystrokeEventDisposition::consumeWithoutEmit);
    }
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.appReceived(), joined({{"x"}, held}));

    // Once the ghost text is gone a Tab is the app's own again.
    harness.gate->resumeOrderedInput(harness.barrierRequests()[1].identifier);
    ASSERT_EQ(harness.clearDrawnSuggestion(),
              SuggestionPhysicalDisplayCommitOutcome::committed(SuggestionPhysicalDisplayMutationOutcome::empty));
    EXPECT_EQ(harness.tap.press(harness.tap.tab()), KeystrokeEventDisposition::passThroughAndEmit);
}

// A Tab held behind the clear, at the same withdrawn ghost text, was pressed to accept it just
// as much as one pressed after failing open: the hand-back leaves it out, and its key-up too,
// whether that was held with it or comes later.
TEST(TabCaptureGateHeldInputBounds, AHeldTabAtWithdrawnGhostTextIsLeftOutOfTheHandBack) {
    for (bool releasedLate : {false, true}) {
        SCOPED_TRACE(releasedLate ? "Tab released after failing open" : "Tab released while held");
        UnresolvedBarrier harness;
        harness.note(harness.tap.press(harness.tap.character('a')), "a");
        harness.note(harness.tap.release(static_cast<uint16_t>(100 + 'a')), "a^");
        harness.note(harness.tap.press(harness.tap.tab()), "tab");
        if (!releasedLate) harness.note(harness.tap.release(tabKeyCode), "tab^");
        harness.note(harness.tap.press(harness.tap.character('b')), "b");
        harness.note(harness.tap.release(static_cast<uint16_t>(100 + 'b')), "b^");
        harness.executor.advance(2s);
        ASSERT_EQ(harness.barrierRequests().size(), 2u) << "failed open";
        if (releasedLate) {
            EXPECT_EQ(harness.tap.release(tabKeyCode), KeystrokeEventDisposition::consumeWithoutEmit);
        }
        harness.executor.advance(10s);
        EXPECT_EQ(harness.delivery.appReceived(), (std::vector<std::string>{"x", "a", "a^", "b", "b^"}));
    }
}

}  // namespace
}  // namespace corvaline::testing
