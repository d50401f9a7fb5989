// The keyboard provider's order of questions to the gate, what it adds (the suspension block,
// the clipboard commands), and what the delivery handler makes of the source's replay results.

#include "Tests/Application/Runtime/InputGateway/InputGatewayTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include "Application/Runtime/InputGateway/Gates/InputDispositionProviders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using Disposition = KeystrokeEventDisposition;

constexpr auto command = KeyboardModifierFlags::command;

// A gate with publisher P on its target and the harness's recording delivery, asked through the
// controller's keyboard provider.
struct ProviderHarness : GateHarness {
    std::shared_ptr<InputSuspensionState> suspension = std::make_shared<InputSuspensionState>();
    ProviderTap keys{InputDispositionProviders::keyboardDispositionProvider(gate, tap.lease, suspension),
                     GateHarness::processIdentifier};

    bool visible() { return gate->hasVisibleAcceptance(GateHarness::processIdentifier); }
    void showAcceptance() { gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt); }
};

TEST(InputDispositionProviders, BlockedKeysReachTheAppUnemittedAndWithdrawTheVisibleAcceptance) {
    ProviderHarness harness;
    harness.showAcceptance();
    ASSERT_TRUE(harness.visible());
    harness.suspension->setBlocked(true);
    EXPECT_EQ(harness.keys.type(key("a")), Disposition::passThroughWithoutEmit);
    EXPECT_FALSE(harness.visible());
    EXPECT_EQ(harness.keys.release(static_cast<uint16_t>(100 + 'a')), Disposition::passThroughWithoutEmit);
}

TEST(InputDispositionProviders, ABlockedKeyWaitsBehindInputTheGateStillHolds) {
    ProviderHarness harness;
    harness.showAcceptance();
    ASSERT_EQ(harness.keys.type(tabKey()), Disposition::consumeAndEmit) << "the Tab accepts";
    harness.suspension->setBlocked(true);
    EXPECT_EQ(harness.keys.type(key("x")), Disposition::consumeWithoutEmit);

    harness.gate->setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
    harness.executor.runUntilIdle();
    auto deliveries = harness.delivery.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_THAT(deliveries[0].events, ElementsAre("x", "x^"));
}

TEST(InputDispositionProviders, ClipboardCommandsWaitForTheLentPasteboardAndFollowInOrder) {
    ProviderHarness harness;
    const int32_t pid = GateHarness::processIdentifier;
    auto lease = harness.gate->beginProtectedPasteboardLeaseIfAcceptanceEpochCurrent(
        harness.acceptanceEpoch(), pid, [pid] { return std::optional(pid); });
    ASSERT_TRUE(lease);
    for (const char* letter : {"c", "v", "x"}) {
        EXPECT_EQ(harness.keys.type(key(letter, command)), Disposition::consumeWithoutEmit) << letter;
    }
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.delivery.count(), 0u);

    lease->finish();
    harness.executor.runUntilIdle();
    auto deliveries = harness.delivery.deliveries();
    ASSERT_FALSE(deliveries.empty());
    std::vector<std::string> events;
    for (const auto& delivery : deliveries) events.insert(events.end(), delivery.events.begin(), delivery.events.end());
    EXPECT_THAT(events, ElementsAre("c", "c^", "v", "v^", "x", "x^"));
}

TEST(InputDispositionProviders, ShiftTabWithdrawsTheVisibleAcceptanceBeforeTheGateDecidesAPlainTabDoesNot) {
    ProviderHarness harness;
    harness.showAcceptance();
    auto shiftTab = tabKey();
    shiftTab.modifiers = KeyboardModifierFlags::shift;
    EXPECT_NE(harness.keys.type(shiftTab), Disposition::consumeAndEmit);
    EXPECT_FALSE(harness.visible());

    harness.showAcceptance();
    EXPECT_EQ(harness.keys.type(tabKey()), Disposition::consumeAndEmit) << "the plain Tab still accepts";
}

TEST(InputDispositionProviders, ReplayResultsCountAsDoneUnlessTheyFailed) {
    TestExecutor executor;
    auto source = std::make_shared<FakeEventSource>();
    auto registry = std::make_shared<PointerDragDeliveryCaptureRegistry>(1);
    auto handler = InputDispositionProviders::orderedInputDeliveryHandler(source, registry);
    const auto keyboard = RuntimeOrderedInputDelivery::replayKeyboard({});
    const auto pointer = RuntimeOrderedInputDelivery::replayPointer(PointerEventReplay{});

    struct KeyboardCase {
        KeyboardEventReplayResult result;
        bool done;
    };
    for (const auto& c : {KeyboardCase{KeyboardEventReplayResult::posted, true},
                          KeyboardCase{KeyboardEventReplayResult::discardedPostAccessDenied, true},
                          KeyboardCase{KeyboardEventReplayResult::failed, false}}) {
        source->keyboardReplayResult = c.result;
        EXPECT_EQ(handler(keyboard, nullptr), c.done) << name(c.result);
    }
    struct PointerCase {
        PointerEventReplayResult result;
        bool done;
    };
    for (const auto& c : {PointerCase{PointerEventReplayResult::posted, true},
                          PointerCase{PointerEventReplayResult::discardedCancelledGesture, true},
                          PointerCase{PointerEventReplayResult::discardedPostAccessDenied, true},
                          PointerCase{PointerEventReplayResult::failed, false}}) {
        source->pointerReplayResult = c.result;
        EXPECT_EQ(handler(pointer, nullptr), c.done) << name(c.result);
    }

    // A captured Tab enters the ordered stream; nothing is replayed for it.
    const size_t replaysBefore = source->keyboardReplays.withLock([](auto& replays) { return replays.size(); });
    EXPECT_TRUE(handler(RuntimeOrderedInputDelivery::emitCapturedTab(tabKey(7)), nullptr));
    auto emitted = source->emitted.withLock([](auto& list) { return list; });
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_TRUE(emitted[0].type.is<KeystrokeType::Tab>());
    EXPECT_EQ(source->keyboardReplays.withLock([](auto& replays) { return replays.size(); }), replaysBefore);

    // Without the source nothing can be posted: the gate keeps the input.
    source.reset();
    EXPECT_FALSE(handler(keyboard, nullptr));
}

TEST(InputDispositionProviders, BarrierReasonsAreTheGatesResetReasons) {
    EXPECT_EQ(InputDispositionProviders::barrierResetReason(RuntimeOrderedInputResetReason::capacityExceeded),
              "orderedInputCapacityExceeded");
    EXPECT_EQ(InputDispositionProviders::barrierResetReason(RuntimeOrderedInputResetReason::deliveryFailed),
              "orderedInputDeliveryFailed");
    EXPECT_EQ(InputDispositionProviders::barrierResetReason(RuntimeOrderedInputResetReason::physicalSuggestionOwnerUnavailable),
              "physicalSuggestionOwnerUnavailable");
    EXPECT_EQ(InputDispositionProviders::barrierResetReason(RuntimeOrderedInputResetReason::replayUnavailable),
              "orderedInputReplayUnavailable");
}

}  // namespace
}  // namespace corvaline::testing
