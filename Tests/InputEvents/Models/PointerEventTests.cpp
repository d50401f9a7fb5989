#include "InputEvents/Models/PointerEvent.h"

#include "Platform/EventServices/Event.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using eventservices::Event;
using eventservices::EventField;
using eventservices::EventFlag;
using eventservices::EventType;
using Phase = PointerEventPhase;
using Button = PointerEventButton;

struct PointerCase {
    EventType type;
    Phase phase;
    std::optional<Button> button;
};

TEST(PointerDecoding, MapsEachPointerTypeToPhaseAndButton) {
    for (const auto& [type, phase, button] : std::vector<PointerCase>{
             {EventType::leftMouseDown, Phase::down, Button::primary},
             {EventType::leftMouseUp, Phase::up, Button::primary},
             {EventType::leftMouseDragged, Phase::dragged, Button::primary},
             {EventType::rightMouseDown, Phase::down, Button::secondary},
             {EventType::rightMouseUp, Phase::up, Button::secondary},
             {EventType::rightMouseDragged, Phase::dragged, Button::secondary},
             {EventType::otherMouseDown, Phase::down, Button::other},
             {EventType::otherMouseUp, Phase::up, Button::other},
             {EventType::otherMouseDragged, Phase::dragged, Button::other},
             {EventType::scrollWheel, Phase::scroll, std::nullopt}}) {
        Event event = type == EventType::scrollWheel ? Event::scrollWheel({.x = 1, .y = 2}, 3)
                                                     : Event::mouse(type, {.x = 1, .y = 2});
        auto observation = PointerEventObservation::capturing(event, std::nullopt, std::nullopt);
        ASSERT_TRUE(observation) << rawValue(type);
        EXPECT_EQ(observation->phase, phase) << rawValue(type);
        EXPECT_EQ(observation->button, button) << rawValue(type);
        auto replay = PointerEventReplay::capturing(event, std::nullopt, std::nullopt);
        ASSERT_TRUE(replay);
        EXPECT_EQ(replay->phase, phase);
        EXPECT_EQ(replay->eventTypeRawValue, rawValue(type));
    }
    for (EventType other : {EventType::mouseMoved, EventType::keyDown, EventType::flagsChanged,
                            EventType::tapDisabledByTimeout, static_cast<EventType>(23)}) {
        Event event(other);
        EXPECT_FALSE(PointerEventObservation::capturing(event, std::nullopt, std::nullopt));
        EXPECT_FALSE(PointerEventReplay::capturing(event, std::nullopt, std::nullopt));
    }
}

TEST(PointerDecoding, ReadsTheFieldsAndKeepsTheSnapshotsGiven) {
    Event event = Event::mouse(EventType::leftMouseDown, {.x = 10.5, .y = -3}, 2);
    event.setIntegerField(EventField::mouseEventNumber, 9876);
    event.setIntegerField(EventField::targetProcessIdentifier, 77);
    HostFocusBoundaryCaptureFence::Snapshot focus{.globalGeneration = 4, .processGeneration = 2};
    HostPhysicalInputCaptureFence::Snapshot physical{.globalCapturedGeneration = 5,
                                                     .globalDispositionGeneration = 4,
                                                     .processCapturedGeneration = 1,
                                                     .processDispositionGeneration = 0};

    auto observation = PointerEventObservation::capturing(event, focus, physical);
    ASSERT_TRUE(observation);
    EXPECT_EQ(*observation, PointerEventObservation(Phase::down, 77, Button::primary, false, 2, 0, 0,
                                                    9876, PointerEventScreenLocation{10.5, -3},
                                                    focus, physical));

    auto replay = PointerEventReplay::capturing(event, focus, physical);
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->observation(), *observation);
    // The copy re-creates exactly the captured event.
    EXPECT_EQ(Event::fromData(replay->eventData), event);
}

TEST(PointerDecoding, NoTargetForANonPositiveProcessField) {
    Event event = Event::mouse(EventType::leftMouseUp, {});
    EXPECT_FALSE(PointerEventObservation::capturing(event, std::nullopt, std::nullopt)->targetProcessIdentifier);
    event.setIntegerField(EventField::targetProcessIdentifier, -4);
    EXPECT_FALSE(PointerEventObservation::capturing(event, std::nullopt, std::nullopt)->targetProcessIdentifier);
}

TEST(PointerDecoding, AnyOfTheEightModifierBitsCountsAsAModifier) {
    for (uint64_t bit = 16; bit <= 23; ++bit) {
        Event event = Event::mouse(EventType::leftMouseDown, {}, 1, uint64_t{1} << bit);
        EXPECT_TRUE(PointerEventObservation::capturing(event, std::nullopt, std::nullopt)->hasAnyModifier) << bit;
    }
    Event deviceBitsOnly = Event::mouse(EventType::leftMouseDown, {}, 1,
                                        EventFlag::leftShift | EventFlag::nonCoalesced);
    EXPECT_FALSE(PointerEventObservation::capturing(deviceBitsOnly, std::nullopt, std::nullopt)->hasAnyModifier);
}

TEST(PointerDecoding, ANegativeClickStateCountsAsNoClick) {
    Event event = Event::mouse(EventType::leftMouseDown, {}, -1);
    EXPECT_EQ(PointerEventObservation::capturing(event, std::nullopt, std::nullopt)->clickCount, 0);
    EXPECT_EQ(PointerEventReplay::capturing(event, std::nullopt, std::nullopt)->clickCount, 0);
    PointerEventReplay replay = *PointerEventReplay::capturing(event, std::nullopt, std::nullopt);
    replay.clickCount = -5;
    EXPECT_EQ(replay.observation().clickCount, 0);
    EXPECT_EQ(PointerEventObservation(Phase::up, std::nullopt, std::nullopt, false, -9, 0, 0,
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt)
                  .clickCount,
              0);
}

TEST(PointerDecoding, AnEventThatCannotBeSerializedHasAnObservationButNoReplay) {
    Event event = Event::mouse(EventType::rightMouseDown, {});
    event.setRefusesSerialization(true);
    EXPECT_TRUE(PointerEventObservation::capturing(event, std::nullopt, std::nullopt));
    EXPECT_FALSE(PointerEventReplay::capturing(event, std::nullopt, std::nullopt));
}

TEST(PointerObservationEquality, ComparesEveryField) {
    auto base = *PointerEventObservation::capturing(Event::mouse(EventType::leftMouseDown, {}),
                                                    std::nullopt, std::nullopt);
    auto sequenced = base;
    sequenced.sequence = 3;
    auto inGesture = base;
    inGesture.gestureIdentifier = 1;
    auto withSnapshot = base;
    withSnapshot.physicalInputCaptureSnapshot = HostPhysicalInputCaptureFence::Snapshot{};
    EXPECT_EQ(base, base);
    EXPECT_NE(base, sequenced);
    EXPECT_NE(base, inGesture);
    EXPECT_NE(base, withSnapshot);
}

}  // namespace
}  // namespace corvaline
