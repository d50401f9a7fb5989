#include "Platform/EventServices/Event.h"
#include "Platform/EventServices/SimulatedEventHost.h"

#include <gtest/gtest.h>

#include <array>

namespace corvaline::eventservices {
namespace CORVALINE_FILE_LOCAL {

Event richKeyEvent() {
    Event event = Event::keyboard(EventType::keyDown, 0, EventFlag::shift | EventFlag::leftShift,
                                  u"A\U0001F600");
    event.setTimestamp(123'456'789);
    event.setLocation({.x = -12.5, .y = 1e9});
    event.setIntegerField(EventField::keyboardAutorepeat, 1);
    event.setIntegerField(EventField::targetProcessIdentifier, 4242);
    event.setIntegerField(EventField::sourceUserData, -1);
    event.setIntegerField(static_cast<EventField>(777), INT64_MIN);
    return event;
}

TEST(EventData, RoundTripsEveryPartOfTheEvent) {
    Event original = richKeyEvent();
    auto data = original.data();
    ASSERT_TRUE(data);
    auto recreated = Event::fromData(*data);
    ASSERT_TRUE(recreated);
    EXPECT_EQ(*recreated, original);
    EXPECT_EQ(recreated->unicodeString(), u"A\U0001F600");
    EXPECT_EQ(recreated->integerField(static_cast<EventField>(777)), INT64_MIN);
    EXPECT_EQ(recreated->typeRawValue(), 10u);

    Event scroll = Event::scrollWheel({.x = 3, .y = 4}, -7, 2, EventFlag::command);
    EXPECT_EQ(Event::fromData(*scroll.data()), scroll);
    // Types outside the known list survive as they are.
    Event tablet(static_cast<EventType>(23));
    EXPECT_EQ(Event::fromData(*tablet.data())->typeRawValue(), 23u);
}

TEST(EventData, RefusesBytesThatAreNotOneWholeEvent) {
    auto data = *richKeyEvent().data();
    // Every strict prefix is incomplete.
    for (std::size_t length = 0; length < data.size(); ++length) {
        EXPECT_FALSE(Event::fromData(std::span(data).first(length))) << "prefix of " << length;
    }
    auto trailing = data;
    trailing.push_back(0);
    EXPECT_FALSE(Event::fromData(trailing));

    auto badMagic = data;
    badMagic[0] = 'X';
    EXPECT_FALSE(Event::fromData(badMagic));
    auto badVersion = data;
    badVersion[4] = 99;
    EXPECT_FALSE(Event::fromData(badVersion));

    // A field count far beyond what the bytes hold is refused without building anything.
    Event bare(EventType::keyDown);
    auto huge = *bare.data();
    std::size_t countOffset = 4 + 1 + 4 + 8 + 8 + 8 + 8;
    huge[countOffset + 3] = 0xFF;
    EXPECT_FALSE(Event::fromData(huge));

    // Two copies of one field number are not a serialization this code writes.
    Event two(EventType::keyDown);
    two.setIntegerField(EventField::keyCode, 1);
    two.setIntegerField(EventField::targetProcessIdentifier, 2);
    auto repeated = *two.data();
    std::size_t secondField = countOffset + 4 + 12;
    repeated[secondField] = 9;
    EXPECT_FALSE(Event::fromData(repeated));
}

TEST(EventData, AnEventCanBeScriptedToRefuseSerialization) {
    Event event = Event::mouse(EventType::leftMouseDown, {.x = 1, .y = 2});
    event.setRefusesSerialization(true);
    EXPECT_FALSE(event.data());
    event.setRefusesSerialization(false);
    EXPECT_TRUE(event.data());
}

TEST(EventUnicodeString, CopiesWhatFitsAndReportsTheWholeLength) {
    std::u16string forty(39, u'a');
    forty += u'\xD83D';
    Event event = Event::keyboard(EventType::keyDown, 0, 0, forty);
    std::array<char16_t, 32> buffer{};
    EXPECT_EQ(event.copyUnicodeString(buffer), 40u);
    EXPECT_EQ(buffer[31], u'a');
    EXPECT_EQ(event.copyUnicodeString({}), 40u);
}

TEST(EventFactories, FillTheFieldsTheirKindCarries) {
    Event key = Event::keyboard(EventType::keyUp, 48, EventFlag::command);
    EXPECT_EQ(key.integerField(EventField::keyCode), 48);
    EXPECT_EQ(key.flags(), EventFlag::command);
    EXPECT_NE(key.timestamp(), 0u);
    EXPECT_EQ(key.integerField(EventField::targetProcessIdentifier), 0);

    Event right = Event::mouse(EventType::rightMouseDragged, {.x = 5, .y = 6}, 2);
    EXPECT_EQ(right.integerField(EventField::mouseButtonNumber), 1);
    EXPECT_EQ(right.integerField(EventField::clickState), 2);
    EXPECT_EQ(right.location(), (EventLocation{.x = 5, .y = 6}));
    EXPECT_EQ(Event::mouse(EventType::otherMouseUp, {}).integerField(EventField::mouseButtonNumber), 2);

    Event disabled = Event::tapDisabled(EventType::tapDisabledByUserInput);
    EXPECT_EQ(disabled.typeRawValue(), 0xFFFFFFFFu);
}

class SimulatedEventHostTest : public ::testing::Test {
protected:
    void TearDown() override { SimulatedEventHost::shared().reset(); }
};

TEST_F(SimulatedEventHostTest, AnswersChangeWhenATestChangesThem) {
    auto& host = SimulatedEventHost::shared();
    EXPECT_TRUE(preflightPostEventAccess());
    EXPECT_TRUE(preflightListenEventAccess());
    EXPECT_TRUE(isProcessTrustedForAccessibility());
    host.setPostEventAccess(false);
    host.setListenEventAccess(false);
    host.setAccessibilityTrusted(false);
    EXPECT_FALSE(preflightPostEventAccess());
    EXPECT_FALSE(preflightListenEventAccess());
    EXPECT_FALSE(isProcessTrustedForAccessibility());
    EXPECT_EQ(host.postEventAccessQueryCount(), 2u);

    host.setMachineTimebase(std::nullopt);
    EXPECT_FALSE(machineTimebase());
    host.setMouseButtonDown(MouseButton::left, true);
    EXPECT_TRUE(isMouseButtonDown(MouseButton::left));
    EXPECT_FALSE(isMouseButtonDown(MouseButton::right));

    host.reset();
    EXPECT_TRUE(preflightPostEventAccess());
    EXPECT_EQ(machineTimebase(), (MachineTimebase{1, 1}));
    EXPECT_FALSE(isMouseButtonDown(MouseButton::left));
}

}  // namespace
}  // namespace corvaline::eventservices
