#include "Accessibility/LiveAXReader.h"
#include "Tests/Platform/Desktop/DesktopTestSupport.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Desktop/KeyboardLayout.h"
#include "Platform/EventServices/KeyboardLayout.h"
#include "Platform/EventServices/EventPosting.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

namespace corvaline::desktop {
namespace CORVALINE_FILE_LOCAL {

using eventservices::Event;
using eventservices::EventFlag;
using eventservices::EventType;
using eventservices::SimulatedHIDSource;
using eventservices::SimulatedInputSystem;

constexpr float timeout = 0.05f;
constexpr uint16_t vKey = 9;
constexpr uint16_t aKey = 0;

bool pressKey(uint16_t keyCode, uint64_t flags = 0, std::u16string_view characters = {}) {
    return SimulatedHIDSource::keyDown(keyCode, flags, characters) && SimulatedHIDSource::keyUp(keyCode, flags, characters);
}

class LiveTextFieldTest : public testing::DesktopTest {
protected:
    LiveTextFieldTest()
        : messages(desktop.launch(testing::accessibilityFixture("messages-compose.json"))),
          notes(desktop.launch(testing::accessibilityFixture("notes-note.json"))) {}

    ax::Element compose() const { return desktop.accessibility()->element(messages, "compose"); }
    ax::Element body() const { return desktop.accessibility()->element(notes, "body"); }
    std::string value(const ax::Element& field) const { return reader.stringAttribute("AXValue", field, timeout).value_or("<none>"); }
    std::optional<ax::Range> selection(const ax::Element& field) const {
        return reader.textRangeAttribute("AXSelectedTextRange", field, timeout);
    }

    int32_t messages;
    int32_t notes;
    LiveAXReader reader;
};

TEST_F(LiveTextFieldTest, TypingThroughTheKeyboardEditsTheFrontApplicationsFocusedField) {
    desktop.activate(messages);
    Pasteboard::general()->clearContents();
    Pasteboard::general()->setString("ello there, how are you");

    ASSERT_TRUE(SimulatedHIDSource::typeText(u"Hi"));
    EXPECT_EQ(value(compose()), "Hi");
    EXPECT_EQ(selection(compose()), (ax::Range{2, 0}));

    ASSERT_TRUE(pressKey(51));
    EXPECT_EQ(value(compose()), "H");
    ASSERT_TRUE(pressKey(vKey, EventFlag::command));
    EXPECT_EQ(value(compose()), "Hello there, how are you");
    EXPECT_EQ(selection(compose()), (ax::Range{24, 0}));
    EXPECT_EQ(reader.intAttribute("AXNumberOfCharacters", compose(), timeout), 24);

    // 17 characters of 7 points fit in the 120-point wrap width: the line breaks after "how ".
    EXPECT_EQ(reader.rangeForLine(0, compose(), timeout), (ax::Range{0, 17}));
    EXPECT_EQ(reader.rangeForLine(1, compose(), timeout), (ax::Range{17, 7}));
    EXPECT_EQ(reader.rangeForLine(2, compose(), timeout), std::nullopt);
    EXPECT_EQ(reader.intAttribute("AXInsertionPointLineNumber", compose(), timeout), 1);
    // Frame (420, 540) plus the inset (8, 2); lines of 16 points.
    EXPECT_EQ(reader.boundsForTextRange({17, 3}, compose(), timeout), (ax::Rect{{428, 558}, {21, 16}}));
    EXPECT_EQ(reader.boundsForTextRange({24, 0}, compose(), timeout), (ax::Rect{{477, 558}, {0, 16}}));
    EXPECT_EQ(reader.boundsForTextRange({6, 14}, compose(), timeout), (ax::Rect{{428, 542}, {119, 32}}));
    EXPECT_EQ(reader.boundsForTextRange({20, 5}, compose(), timeout), std::nullopt);
    EXPECT_EQ(reader.stringForTextRange({13, 3}, compose(), timeout), "how");

    // Nothing reached the other application.
    EXPECT_EQ(value(body()), "Milk\nEggs");
}

TEST_F(LiveTextFieldTest, KeysMoveTheCaretSelectAndBreakLines) {
    desktop.activate(messages);
    ASSERT_TRUE(SimulatedHIDSource::typeText(u"Hello there how are you"));  // wraps after "how "
    struct Step {
        uint16_t keyCode;
        uint64_t flags;
        std::u16string characters;
        std::string text;
        ax::Range selection;
    };
    const std::vector<Step> steps = {
        {123, 0, u"\uF702", "Hello there how are you", {22, 0}},  // left
        {126, 0, u"\uF700", "Hello there how are you", {6, 0}},   // up: the same column on line 0
        {125, 0, u"\uF701", "Hello there how are you", {22, 0}},  // down
        {124, 0, u"\uF703", "Hello there how are you", {23, 0}},  // right
        {aKey, EventFlag::command, u"a", "Hello there how are you", {0, 23}},
        {40, 0, u"k", "k", {1, 0}},     // typing replaces the selection
        {36, 0, u"\r", "k\n", {2, 0}},  // return
        {123, 0, u"\uF702", "k\n", {1, 0}},
        {117, 0, u"\uF728", "k", {1, 0}},                // forward delete
        {53, 0, u"\x1b", "k", {1, 0}},                   // escape types nothing
        {40, EventFlag::control, u"\x0b", "k", {1, 0}},  // nor does a control chord
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keyCode);
        ASSERT_TRUE(pressKey(step.keyCode, step.flags, step.characters));
        EXPECT_EQ(desktop.focusedField(messages), (SimulatedDesktop::FieldContents{step.text, step.selection}));
    }
}

TEST_F(LiveTextFieldTest, CharactersAreGraphemeClustersCountedInUTF16) {
    desktop.activate(messages);
    const auto thumbsUp = std::u16string(u"ok \U0001F44D\U0001F3FD");  // a thumbs up with a skin tone
    ASSERT_TRUE(pressKey(0, 0, thumbsUp));
    EXPECT_EQ(reader.intAttribute("AXNumberOfCharacters", compose(), timeout), 7);
    // One character wide, one character removed by Backspace.
    EXPECT_EQ(reader.boundsForTextRange({3, 4}, compose(), timeout), (ax::Rect{{449, 542}, {7, 16}}));
    ASSERT_TRUE(pressKey(51));
    EXPECT_EQ(value(compose()), "ok ");
}

TEST_F(LiveTextFieldTest, PostedKeyPairsEditOnlyTheApplicationTheyArePostedTo) {
    desktop.activate(messages);
    auto down = Event::keyboard(EventType::keyDown, 0, 0, u" and bread");
    auto up = Event::keyboard(EventType::keyUp, 0, 0, u" and bread");
    eventservices::postEventToProcess(notes, down);
    eventservices::postEventToProcess(notes, up);
    eventservices::postEventToProcess(4242, down);  // no such application
    ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
    EXPECT_EQ(value(body()), "Milk and bread\nEggs");
    EXPECT_EQ(selection(body()), (ax::Range{14, 0}));
    EXPECT_EQ(value(compose()), "");

    // Posted into the event stream, the pair passes the taps and reaches the front application.
    eventservices::postEvent(eventservices::EventTapLocation::sessionEventTap, down);
    eventservices::postEvent(eventservices::EventTapLocation::sessionEventTap, up);
    ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
    EXPECT_EQ(value(compose()), " and bread");
    EXPECT_EQ(value(body()), "Milk and bread\nEggs");
}

// A posted text is typed as it stands, line breaks included; a key whose text holds any other
// control character types nothing.
TEST_F(LiveTextFieldTest, PostedTextsTypeTheirLineBreaks) {
    struct Case {
        const char* name;
        std::u16string posted;
        std::string text;
        ax::Range selection;
    };
    const Case cases[] = {
        {"line feed", u" and\nbread", "Milk and\nbread\nEggs", {14, 0}},
        {"carriage return and line feed", u"\r\nbread", "Milk\r\nbread\nEggs", {11, 0}},
        {"a bell", u" and\abread", "Milk\nEggs", {4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.accessibility()->modifyElement(notes, "body", [](ax::SimulatedElement& element) {
            ax::SimulatedTextField::of(element)->setText("Milk\nEggs", ax::Range{4, 0});
        });
        eventservices::postEventToProcess(notes, Event::keyboard(EventType::keyDown, 0, 0, c.posted));
        eventservices::postEventToProcess(notes, Event::keyboard(EventType::keyUp, 0, 0, c.posted));
        ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
        EXPECT_EQ(value(body()), c.text);
        EXPECT_EQ(selection(body()), c.selection);
    }
}

TEST_F(LiveTextFieldTest, PasteFollowsTheKeyboardLayout) {
    desktop.activate(notes);
    Pasteboard::general()->setString("!");
    EXPECT_EQ(KeyboardLayout::charactersIgnoringModifiers(vKey), u"v");
    desktop.setKeyboardKey(vKey, u"k");
    desktop.setKeyboardKey(47, u"v");
    ASSERT_TRUE(pressKey(vKey, EventFlag::command));
    EXPECT_EQ(value(body()), "Milk\nEggs");
    ASSERT_TRUE(pressKey(47, EventFlag::command));
    EXPECT_EQ(value(body()), "Milk!\nEggs");
    EXPECT_EQ(KeyboardLayout::charactersIgnoringModifiers(vKey), u"k");
    EXPECT_EQ(KeyboardLayout::charactersIgnoringModifiers(200), std::nullopt);

    // A whole layout switched at once replaces every earlier change; a reset is US again.
    eventservices::KeyboardLayout::switchLayout({{aKey, u"q"}});
    EXPECT_EQ(KeyboardLayout::charactersIgnoringModifiers(vKey), u"v");
    EXPECT_EQ(KeyboardLayout::charactersIgnoringModifiers(aKey), u"q");
    desktop.reset();
    EXPECT_EQ(KeyboardLayout::charactersIgnoringModifiers(aKey), u"a");
}

TEST_F(LiveTextFieldTest, SettingTheSelectionMovesTheCaretUnlessTheFieldRefuses) {
    EXPECT_EQ(ax::isAttributeSettable(compose(), "AXValue"), (ax::SettableAnswer{ax::success, true}));
    EXPECT_EQ(ax::isAttributeSettable(compose(), "AXSelectedTextRange"), (ax::SettableAnswer{ax::success, true}));
    EXPECT_EQ(ax::setAttributeValue(compose(), "AXValue", ax::Value::string("See you")), ax::success);
    EXPECT_EQ(ax::setAttributeValue(compose(), "AXSelectedTextRange", ax::Value::range({3, 0})), ax::success);
    EXPECT_EQ(ax::setAttributeValue(compose(), "AXSelectedTextRange", ax::Value::range({3, 9})), ax::illegalArgument);
    desktop.activate(messages);
    ASSERT_TRUE(SimulatedHIDSource::typeText(u" all"));
    EXPECT_EQ(value(compose()), "See all you");

    EXPECT_EQ(ax::setAttributeValue(body(), "AXSelectedTextRange", ax::Value::range({0, 0})), ax::cannotComplete);
    EXPECT_EQ(selection(body()), (ax::Range{4, 0}));
    EXPECT_EQ(reader.boolAttribute("AXFocused", body(), timeout), true);
    EXPECT_EQ(reader.boolAttribute("AXFocused", desktop.accessibility()->element(notes, "title"), timeout), false);
}

TEST_F(LiveTextFieldTest, FocusMovesBetweenFieldsOfOneApplication) {
    desktop.activate(notes);
    desktop.focus(notes, "title");
    const auto title = desktop.accessibility()->element(notes, "title");
    EXPECT_EQ(reader.boolAttribute("AXFocused", title, timeout), true);
    EXPECT_EQ(reader.boolAttribute("AXFocused", body(), timeout), false);
    EXPECT_EQ(reader.elementAttribute("AXFocusedUIElement", ax::Element::application(notes), timeout), title);
    ASSERT_TRUE(SimulatedHIDSource::typeText(u" list"));
    EXPECT_EQ(value(title), "Groceries list");
    EXPECT_EQ(value(body()), "Milk\nEggs");
    EXPECT_THROW(desktop.focus(notes, "window"), ax::SimulatedFixtureError);
}

TEST_F(LiveTextFieldTest, FontAndFrameComeFromTheEditableBlock) {
    const auto font = reader.fontDictionary(body(), timeout);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->at("AXFontName"), ax::Value::string("Helvetica"));
    EXPECT_EQ(reader.frame(body(), timeout), (ax::Rect{{300, 120}, {400, 400}}));
    // A line break ends a line; the caret after it is on the next one.
    EXPECT_EQ(reader.rangeForLine(0, body(), timeout), (ax::Range{0, 5}));
    EXPECT_EQ(reader.boundsForTextRange({5, 0}, body(), timeout), (ax::Rect{{300, 138}, {0, 18}}));
}

TEST(LiveTextFieldFixtureTest, RefusesUnknownEditableKeys) {
    auto host = ax::SimulatedAccessibilityHost::make();
    EXPECT_THROW(host->loadApplicationFromJSON(R"({"application": {"processIdentifier": 1, "bundleIdentifier": "a"},
        "root": {"id": "application", "editable": {"txt": "typo"}}})"),
                 ax::SimulatedFixtureError);
    EXPECT_THROW(host->loadApplicationFromJSON(R"({"application": {"processIdentifier": 2, "bundleIdentifier": "a"},
        "root": {"id": "application", "editable": {"lineHeight": 0}}})"),
                 ax::SimulatedFixtureError);
}

}  // namespace
}  // namespace corvaline::desktop
