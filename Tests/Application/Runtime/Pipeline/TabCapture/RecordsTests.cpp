// The values the gate hands to the input gateway.

#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

TEST(TabCaptureGateRecords, ResetReasonsAreTheirRawValuesAndNothingElse) {
    const std::vector<std::pair<RuntimeOrderedInputResetReason, std::string_view>> cases{
        {RuntimeOrderedInputResetReason::capacityExceeded, "orderedInputCapacityExceeded"},
        {RuntimeOrderedInputResetReason::deliveryFailed, "orderedInputDeliveryFailed"},
        {RuntimeOrderedInputResetReason::physicalSuggestionOwnerUnavailable, "physicalSuggestionOwnerUnavailable"},
        {RuntimeOrderedInputResetReason::replayUnavailable, "orderedInputReplayUnavailable"},
    };
    for (const auto& [reason, raw] : cases) {
        EXPECT_EQ(rawValue(reason), raw);
        EXPECT_EQ(runtimeOrderedInputResetReason(raw), reason);
    }
    EXPECT_EQ(name(RuntimeOrderedInputResetReason::replayUnavailable), "replayUnavailable");
    for (std::string_view unknown : {"", "capacityExceeded", "orderedinputcapacityexceeded", "orderedInputCapacityExceeded "}) {
        EXPECT_FALSE(runtimeOrderedInputResetReason(unknown).has_value()) << unknown;
    }
}

TEST(TabCaptureGateRecords, WithoutSemanticKeyDownsKeepsTheRawEventsOfAReplay) {
    KeystrokeEvent key;
    key.keyCode = 0;
    key.type = KeystrokeType::character("a");
    key.characters = "a";
    KeyboardEventReplay replay{.gestureID = KeyboardGestureID::withRawValue(3),
                               .phase = KeyboardEventPhase::keyDown(false),
                               .closesGesture = false,
                               .keyCode = key.keyCode,
                               .targetProcessIdentifier = 7,
                               .requiresHIDReplay = false,
                               .eventTypeRawValue = 10,
                               .eventData = {}};
    auto delivery = RuntimeOrderedInputDelivery::replayKeyboard(
        {KeyboardEventReplayDelivery(replay, KeyboardReplayDestination::processIdentifier(7), key, 41),
         KeyboardEventReplayDelivery(replay, KeyboardReplayDestination::hidEventTap(), std::nullopt, std::nullopt)});
    auto stripped = delivery.withoutSemanticKeyDowns();
    ASSERT_TRUE(stripped);
    const auto& entries = stripped->as<RuntimeOrderedInputDelivery::ReplayKeyboard>()->deliveries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].semanticKeyDownToEmit);
    EXPECT_EQ(entries[0].hostTextMutationGeneration, 41u);
    EXPECT_EQ(entries[0].destination, KeyboardReplayDestination::processIdentifier(7));
    EXPECT_EQ(entries[1].destination, KeyboardReplayDestination::hidEventTap());

    EXPECT_TRUE(RuntimeOrderedInputDelivery::replayKeyboard({}).withoutSemanticKeyDowns());
    EXPECT_FALSE(RuntimeOrderedInputDelivery::emitCapturedTab(key).withoutSemanticKeyDowns());
}

}  // namespace
}  // namespace corvaline::testing

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

TEST(TabCaptureGateAcceptanceEpoch, AMoveOfTheEpochFiresTheTokensRegisteredForIt) {
    GateHarness harness;
    auto token = std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    auto released = std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    const uint64_t epoch = harness.acceptanceEpoch();
    auto registration = harness.gate->registerAcceptanceEpochCurrentnessInvalidation(epoch, token);
    auto releasedRegistration = harness.gate->registerAcceptanceEpochCurrentnessInvalidation(epoch, released);
    ASSERT_TRUE(registration && releasedRegistration);
    EXPECT_NE(registration->identifier, releasedRegistration->identifier);
    harness.gate->releaseAcceptanceEpochCurrentnessRegistration(*releasedRegistration);

    // A plain Tab with nothing to accept goes to the app and moves the epoch.
    EXPECT_EQ(harness.tap.type(harness.tap.tab()), KeystrokeEventDisposition::passThroughAndEmit);
    EXPECT_TRUE(token->isInvalidated());
    EXPECT_FALSE(released->isInvalidated());
    EXPECT_FALSE(harness.gate->isAcceptanceEpochCurrent(epoch));

    // A registration for an epoch that has already moved is fired at once.
    auto late = std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    EXPECT_FALSE(harness.gate->registerAcceptanceEpochCurrentnessInvalidation(epoch, late));
    EXPECT_TRUE(late->isInvalidated());
}

}  // namespace
}  // namespace corvaline::testing
