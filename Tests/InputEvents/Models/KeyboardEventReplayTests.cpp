#include "InputEvents/Models/CorvalineEventUserData.h"
#include "InputEvents/Models/KeyboardEventReplay.h"

#include "Platform/EventServices/Event.h"
#include "Platform/EventServices/SimulatedEventHost.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using eventservices::Event;
using eventservices::EventField;
using eventservices::EventType;

KeystrokeEvent keystrokeWithGeneration(std::optional<uint64_t> generation) {
    KeystrokeEvent keystroke;
    keystroke.hostTextMutationGeneration = generation;
    return keystroke;
}

TEST(KeyboardEventReplayDelivery, TakesTheGenerationOfTheKeystrokeItEmitsWhenGivenNone) {
    auto destination = KeyboardReplayDestination::processIdentifier(7);
    EXPECT_EQ(KeyboardEventReplayDelivery({}, destination, keystrokeWithGeneration(5))
                  .hostTextMutationGeneration,
              5u);
    EXPECT_EQ(KeyboardEventReplayDelivery({}, destination, keystrokeWithGeneration(5), 3)
                  .hostTextMutationGeneration,
              3u);
    EXPECT_EQ(KeyboardEventReplayDelivery({}, destination, std::nullopt, 3).hostTextMutationGeneration, 3u);
    EXPECT_FALSE(KeyboardEventReplayDelivery({}, destination, std::nullopt).hostTextMutationGeneration);
    EXPECT_FALSE(KeyboardEventReplayDelivery({}, KeyboardReplayDestination::hidEventTap(),
                                             keystrokeWithGeneration(std::nullopt))
                     .hostTextMutationGeneration);
}

TEST(KeyboardGestureID, ComparesAndHashesBothParts) {
    EXPECT_EQ(KeyboardGestureID::withRawValue(4), (KeyboardGestureID{.sourceIdentifier = 0, .rawValue = 4}));
    std::unordered_set<KeyboardGestureID> ids{{1, 4}, {2, 4}, {1, 5}, {1, 4}};
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_LT((KeyboardGestureID{1, 9}), (KeyboardGestureID{2, 1}));
}

TEST(KeyboardEventPhase, BothKeyDownFormsAreKeyDowns) {
    EXPECT_TRUE(KeyboardEventPhase::keyDown(false).isKeyDown());
    EXPECT_TRUE(KeyboardEventPhase::keyDown(true).isKeyDown());
    EXPECT_FALSE(KeyboardEventPhase::keyUp().isKeyDown());
    EXPECT_FALSE(KeyboardEventPhase::flagsChanged().isKeyDown());
    EXPECT_NE(KeyboardEventPhase::keyDown(true), KeyboardEventPhase::keyDown(false));
}

// Events this system posts carry the marker and this process as their poster; a marker on an
// event from anywhere else is somebody else's copy.
TEST(CorvalineEventUserData, OwnEventsNeedTheMarkerAndThisProcessAsPoster) {
    const int32_t self = eventservices::currentProcessIdentifier();
    struct Case {
        const char* what;
        std::optional<int64_t> userData;
        std::optional<int64_t> source;
        bool own;
    };
    for (const auto& [what, userData, source, own] : std::vector<Case>{
             {"marked by this process", CorvalineEventUserData::generatedByCorvaline, self, true},
             {"marker copied by another process", CorvalineEventUserData::generatedByCorvaline, self + 1, false},
             {"marker on hardware input", CorvalineEventUserData::generatedByCorvaline, 0, false},
             {"marker without a poster", CorvalineEventUserData::generatedByCorvaline, std::nullopt, false},
             {"this process without the marker", std::nullopt, self, false},
             {"another value from this process", 42, self, false}}) {
        Event event = Event::keyboard(EventType::keyDown, 4);
        if (userData) event.setIntegerField(EventField::sourceUserData, *userData);
        if (source) event.setIntegerField(EventField::sourceProcessIdentifier, *source);
        EXPECT_EQ(CorvalineEventUserData::isGeneratedByCorvaline(event), own) << what;
    }
}

TEST(CorvalineEventUserData, MarkingStampsBothFieldsAndSurvivesTheCopy) {
    static_assert(CorvalineEventUserData::generatedByCorvaline > 0 &&
                  CorvalineEventUserData::generatedByCorvaline < (int64_t{1} << 48));
    Event event = Event::keyboard(EventType::keyDown, 48);
    event.setIntegerField(EventField::sourceProcessIdentifier, 999'999);
    CorvalineEventUserData::mark(event);
    EXPECT_EQ(event.integerField(EventField::sourceUserData), CorvalineEventUserData::generatedByCorvaline);
    EXPECT_EQ(event.integerField(EventField::sourceProcessIdentifier), eventservices::currentProcessIdentifier());
    auto copy = Event::fromData(*event.data());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(CorvalineEventUserData::isGeneratedByCorvaline(*copy));
}

}  // namespace
}  // namespace corvaline
