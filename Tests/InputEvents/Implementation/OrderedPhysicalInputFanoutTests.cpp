#include "InputEvents/Implementation/OrderedPhysicalInputFanout.h"

#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "InputEvents/Implementation/KeyboardEventReplayer.h"
#include "InputEvents/Models/CorvalineEventUserData.h"
#include "Platform/EventServices/SimulatedHIDSource.h"

#include "Tests/InputEvents/Implementation/StreamTestSupport.h"
#include "Tests/InputEvents/Implementation/TapTestSupport.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using eventservices::Event;
using eventservices::EventField;
using eventservices::EventType;
using eventservices::SimulatedInputSystem;
using testing::collect;
using testing::describeAll;
using Reason = PointerCaptureCancellationReason;
using TextFence = HostTextMutationCaptureFence;
using Strings = std::vector<std::string>;

KeystrokeEvent typed(std::string characters) {
    KeystrokeEvent keystroke;
    keystroke.characters = std::move(characters);
    return keystroke;
}

PointerEventObservation pointer(PointerEventPhase phase) {
    return PointerEventObservation(phase, std::nullopt, PointerEventButton::primary, false, 1, 0, 0, std::nullopt,
                                   std::nullopt, std::nullopt, std::nullopt);
}

class OrderedPhysicalInputFanoutTest : public testing::TapTest {
protected:
    OrderedPhysicalInputFanoutTest() { EXPECT_EQ(authorization->beginCaptureSession(), EventPostAccessStatus::available()); }

    std::shared_ptr<EventPostReplayAuthorization> authorize(const std::shared_ptr<EventPostAuthorizationState>& state) {
        auto generation = state->authorizeReplayGeneration();
        if (!generation) return nullptr;
        return std::make_shared<EventPostReplayAuthorization>(state, generation->captureSessionGeneration,
                                                              generation->commitLease);
    }

    // A consumed key-down as the tap would have kept it, addressed to the front application;
    // decoding it takes the key's text-mutation generation.
    KeyboardEventReplayDelivery consumedKeyDown(uint16_t keyCode, std::u16string characters, bool emit,
                                                KeyboardReplayDestination destination) {
        auto event = testing::keyDown(keyCode, 0, characters, front);
        auto keystroke = KeystrokeEvent::from(event);
        KeyboardEventReplay replay{
            .gestureID = {.sourceIdentifier = 1, .rawValue = keyCode},
            .phase = KeyboardEventPhase::keyDown(false),
            .closesGesture = false,
            .keyCode = keyCode,
            .targetProcessIdentifier = front,
            .requiresHIDReplay = false,
            .eventTypeRawValue = rawValue(EventType::keyDown),
            .eventData = *event.data(),
        };
        return KeyboardEventReplayDelivery(std::move(replay), destination, emit ? keystroke : std::nullopt,
                                           keystroke->hostTextMutationGeneration);
    }

    std::shared_ptr<OrderedPhysicalInputFanout> fanout = std::make_shared<OrderedPhysicalInputFanout>(authorization);
    const KeyboardReplayDestination toFront = KeyboardReplayDestination::processIdentifier(front);
};

// MARK: Ordering

TEST_F(OrderedPhysicalInputFanoutTest, EveryListenerSeesOneOrderAndACancelledGestureEndsThere) {
    auto first = collect(fanout->addListener());
    auto second = collect(fanout->addListener());

    fanout->publishKeyboard(typed("a"));
    fanout->publishPointerObservation(pointer(PointerEventPhase::down));
    fanout->publishPointerObservation(pointer(PointerEventPhase::dragged));
    fanout->cancelPointerCapture(Reason::eventTapDisabledByTimeout, {});
    fanout->publishPointerObservation(pointer(PointerEventPhase::dragged));
    fanout->publishPointerObservation(pointer(PointerEventPhase::up));
    fanout->publishPointerObservation(pointer(PointerEventPhase::down));
    fanout->publishEventPostAccessChange(EventPostAccessChange::revoked(EventPostAccessRevocationReason::systemAccessDenied));
    fanout->yieldKeyboard({typed("b"), typed("c")});
    fanout->publishPointerObservation(pointer(PointerEventPhase::up));
    fanout->cancelPointerCapture(Reason::eventTapHealthCheckRecovery, {});
    executor.runUntilIdle();

    // Sequences share one counter, also for the drag and the up that were dropped.
    const Strings expected{
        "key a",
        "pointer down g1 s1",
        "pointer dragged g1 s2",
        "cancel g1 s3 eventTapDisabledByTimeout",
        "pointer down g2 s6",
        "access revoked systemAccessDenied",
        "key b",
        "key c",
        "pointer up g2 s7",
        "cancel g- s8 eventTapHealthCheckRecovery",
    };
    EXPECT_EQ(describeAll(first->items), expected);
    EXPECT_EQ(describeAll(second->items), expected);
}

TEST_F(OrderedPhysicalInputFanoutTest, OrderingAPointerRecordSequencesItOnce) {
    auto record = PointerEventReplay::capturing(Event::mouse(EventType::leftMouseDown, {1, 2}), std::nullopt,
                                                std::nullopt);
    ASSERT_TRUE(record);
    auto ordered = fanout->orderPointerReplay(*record);
    EXPECT_EQ(ordered.sequence, 1u);
    EXPECT_EQ(ordered.gestureIdentifier, 1u);
    EXPECT_EQ(fanout->orderPointerReplay(ordered).sequence, 1u);

    auto scroll = PointerEventReplay::capturing(Event::scrollWheel({1, 2}, 3), std::nullopt, std::nullopt);
    EXPECT_EQ(fanout->orderPointerReplay(*scroll).sequence, 0u);
    // An observation that is already sequenced keeps its numbers.
    auto later = collect(fanout->addListener());
    fanout->publishPointerObservation(ordered.observation());
    executor.runUntilIdle();
    EXPECT_EQ(describeAll(later->items), Strings{"pointer down g1 s1"});
}

TEST_F(OrderedPhysicalInputFanoutTest, FinishingEndsEveryListenerAndEndedListenersLeave) {
    auto early = collect(fanout->addListener());
    fanout->publishKeyboard(typed("a"));
    auto late = collect(fanout->addListener());
    {
        auto dropped = fanout->addListener();
        EXPECT_EQ(fanout->listenerCount(), 3u);
    }
    EXPECT_EQ(fanout->listenerCount(), 2u);
    fanout->publishKeyboard(typed("b"));
    fanout->finishAll();
    executor.runUntilIdle();

    EXPECT_EQ(describeAll(early->items), (Strings{"key a", "key b"}));
    EXPECT_EQ(describeAll(late->items), Strings{"key b"});
    EXPECT_TRUE(early->ended && late->ended);
    EXPECT_EQ(fanout->listenerCount(), 0u);
}

// MARK: Keyboard replay

TEST_F(OrderedPhysicalInputFanoutTest, AReplayPostsInOrderMarkedAndEmitsWhatItShould) {
    auto listener = collect(fanout->addListener());
    auto tab = consumedKeyDown(48, u"\t", false, toFront);
    auto x = consumedKeyDown(7, u"x", true, KeyboardReplayDestination::hidEventTap());
    ASSERT_FALSE(tab.hostTextMutationGeneration);
    ASSERT_EQ(x.hostTextMutationGeneration, 1u);

    EXPECT_EQ(fanout->replayKeyboard({tab, x}, authorize(authorization)), KeyboardEventReplayResult::posted);
    ASSERT_TRUE(system.waitUntilIdle());
    executor.runUntilIdle();

    auto postings = system.postings();
    ASSERT_EQ(postings.size(), 2u);
    EXPECT_EQ(postings[0].route, SimulatedInputSystem::Route::process);
    EXPECT_EQ(postings[0].destinationProcess, front);
    EXPECT_EQ(postings[1].route, SimulatedInputSystem::Route::hidEventTap);
    for (const auto& posting : postings) {
        EXPECT_TRUE(CorvalineEventUserData::isGeneratedByCorvaline(posting.event));
    }
    EXPECT_EQ(postings[0].event.integerField(EventField::keyCode), 48);
    EXPECT_EQ(postings[1].event.integerField(EventField::keyCode), 7);
    EXPECT_EQ(system.deliveredEvents(front).size(), 2u);
    EXPECT_EQ(describeAll(listener->items), Strings{"key x"});
    // Delivered; the runtime resolves the emitted keystroke itself.
    EXPECT_EQ(TextFence::latestHostDeliveryGeneration(front), 1u);
    EXPECT_FALSE(TextFence::latestRuntimeResolutionGeneration(front));
}

TEST_F(OrderedPhysicalInputFanoutTest, WithoutAValidAuthorizationNothingIsPostedAndTheKeysAreSettled) {
    auto other = std::make_shared<EventPostAuthorizationState>([] { return true; }, [] { return true; },
                                                               std::vector<std::string>{});
    ASSERT_EQ(other->beginCaptureSession(), EventPostAccessStatus::available());
    auto used = authorize(authorization);
    ASSERT_EQ(fanout->replayKeyboard({consumedKeyDown(4, u"h", false, toFront)}, used),
              KeyboardEventReplayResult::posted);
    used->commitLease()->finish();

    struct Case {
        const char* what;
        std::function<std::shared_ptr<EventPostReplayAuthorization>()> authorization;
    };
    const std::vector<Case> cases{
        {"none", [] { return nullptr; }},
        {"used before", [&] { return used; }},
        {"from another state", [&] { return authorize(other); }},
    };
    uint64_t generation = 1;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        std::size_t posted = system.postings().size();
        auto delivery = consumedKeyDown(4, u"h", true, toFront);
        ASSERT_EQ(delivery.hostTextMutationGeneration, ++generation);
        EXPECT_EQ(fanout->replayKeyboard({delivery}, testCase.authorization()),
                  KeyboardEventReplayResult::discardedPostAccessDenied);
        EXPECT_EQ(system.postings().size(), posted);
        EXPECT_EQ(TextFence::latestHostDeliveryGeneration(front), generation);
        EXPECT_EQ(TextFence::latestRuntimeResolutionGeneration(front), generation);
    }
}

TEST_F(OrderedPhysicalInputFanoutTest, ACopyThatDoesNotMatchFailsTheWholeListUntilAGoodOneIsGiven) {
    auto h = consumedKeyDown(4, u"h", true, toFront);
    auto mismatched = consumedKeyDown(7, u"x", true, toFront);
    mismatched.replay.keyCode = 8;
    mismatched.semanticKeyDownToEmit->keyCode = 8;
    auto authorizationForBoth = authorize(authorization);
    EXPECT_EQ(fanout->replayKeyboard({h, mismatched}, authorizationForBoth), KeyboardEventReplayResult::failed);
    EXPECT_TRUE(system.postings().empty());
    EXPECT_FALSE(TextFence::latestHostDeliveryGeneration(front));
    EXPECT_FALSE(completesOrderedDelivery(KeyboardEventReplayResult::failed));
    authorizationForBoth->commitLease()->finish();

    auto x = consumedKeyDown(7, u"x", true, toFront);
    EXPECT_EQ(fanout->replayKeyboard({h, x}, authorize(authorization)), KeyboardEventReplayResult::posted);
    auto postings = system.postings();
    ASSERT_EQ(postings.size(), 2u);
    EXPECT_EQ(postings[0].event.integerField(EventField::keyCode), 4);
    EXPECT_EQ(postings[1].event.integerField(EventField::keyCode), 7);
}

TEST_F(OrderedPhysicalInputFanoutTest, OnlyACopyThatMatchesItsRecordIsPrepared) {
    auto good = consumedKeyDown(4, u"h", true, toFront);
    ASSERT_TRUE(KeyboardEventReplayer::prepare(good));
    ASSERT_TRUE(KeyboardEventReplayer::prepare(
        KeyboardEventReplayDelivery(good.replay, KeyboardReplayDestination::hidEventTap(), std::nullopt)));

    struct Case {
        const char* what;
        std::function<void(KeyboardEventReplayDelivery&)> spoil;
    };
    const std::vector<Case> cases{
        {"bytes that are no event", [](auto& delivery) { delivery.replay.eventData = {1, 2, 3}; }},
        {"another event type", [](auto& delivery) { delivery.replay.eventTypeRawValue = rawValue(EventType::keyUp); }},
        {"another key", [](auto& delivery) { delivery.replay.keyCode = 5; }},
        {"no process", [](auto& delivery) { delivery.destination = KeyboardReplayDestination::processIdentifier(0); }},
        {"a keystroke for a key-up", [](auto& delivery) { delivery.replay.phase = KeyboardEventPhase::keyUp(); }},
        {"a keystroke of another key", [](auto& delivery) { delivery.semanticKeyDownToEmit->keyCode = 5; }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        auto delivery = good;
        testCase.spoil(delivery);
        EXPECT_FALSE(KeyboardEventReplayer::prepare(delivery));
    }
}

// MARK: Pointer replay

TEST_F(OrderedPhysicalInputFanoutTest, APointerReplayPostsLiveGesturesOnly) {
    auto listener = collect(fanout->addListener());
    auto record = [](EventType type) {
        return *PointerEventReplay::capturing(Event::mouse(type, {5, 6}), std::nullopt, std::nullopt);
    };
    int prepared = 0;
    auto prepare = [&](const PointerEventReplay& replay) {
        ++prepared;
        // Prepared as sequenced; scroll records have no sequence.
        EXPECT_EQ(replay.sequence == 0, replay.phase == PointerEventPhase::scroll);
    };

    EXPECT_EQ(fanout->replayPointer(record(EventType::leftMouseDown), authorize(authorization), prepare),
              PointerEventReplayResult::posted);
    fanout->cancelPointerCapture(Reason::eventTapDisabledByUserInput, {});
    // The rest of the cancelled gesture is discarded, even with a valid authorization.
    auto drag = fanout->orderPointerReplay(record(EventType::leftMouseDragged));
    EXPECT_EQ(fanout->replayPointer(drag, authorize(authorization), prepare),
              PointerEventReplayResult::discardedCancelledGesture);
    EXPECT_EQ(fanout->replayPointer(record(EventType::leftMouseDown), nullptr, prepare),
              PointerEventReplayResult::discardedPostAccessDenied);
    auto scroll = *PointerEventReplay::capturing(Event::scrollWheel({5, 6}, 2), std::nullopt, std::nullopt);
    EXPECT_EQ(fanout->replayPointer(scroll, authorize(authorization), prepare), PointerEventReplayResult::posted);
    auto broken = record(EventType::leftMouseUp);
    broken.eventTypeRawValue = rawValue(EventType::rightMouseUp);
    EXPECT_EQ(fanout->replayPointer(broken, authorize(authorization), prepare), PointerEventReplayResult::failed);
    ASSERT_TRUE(system.waitUntilIdle());
    executor.runUntilIdle();

    // Prepared: the down, the scroll and the broken up.
    EXPECT_EQ(prepared, 3);
    auto postings = system.postings();
    ASSERT_EQ(postings.size(), 2u);
    EXPECT_EQ(postings[0].event.type(), EventType::leftMouseDown);
    EXPECT_EQ(postings[1].event.type(), EventType::scrollWheel);
    EXPECT_TRUE(CorvalineEventUserData::isGeneratedByCorvaline(postings[1].event));
    // The scroll is posted but never published.
    EXPECT_EQ(describeAll(listener->items), (Strings{"pointer down g1 s1", "cancel g1 s2 eventTapDisabledByUserInput"}));
}

}  // namespace
}  // namespace corvaline
