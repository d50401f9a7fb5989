// The values the gate hands to the input gateway.

#include "TabCaptureGateTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline::testing {
namespace {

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
