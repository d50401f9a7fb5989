#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedTextField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvaline::ax {
namespace CORVALINE_FILE_LOCAL {

constexpr int32_t pid = 700;

// A mail client's compose window, small enough to read at a glance.
constexpr std::string_view composeWindow = R"({
  "application": {"processIdentifier": 700, "bundleIdentifier": "org.example.mail", "name": "Mail"},
  "root": {
    "id": "application",
    "attributes": {"AXRole": "AXApplication", "AXFocusedUIElement": {"element": "body"}},
    "children": [
      {"id": "window", "attributes": {"AXRole": "AXWindow", "AXTitle": "New Message"}, "children": [
        {"id": "to", "attributes": {"AXRole": "AXTextField", "AXValue": "ada@example.com"}},
        {"id": "subject", "attributes": {"AXRole": "AXTextField", "AXValue": "Lunch"}},
        {"id": "body",
         "attributes": {"AXRole": "AXTextArea", "AXValue": "See you at", "AXTitle": {"error": "noValue"}},
         "settable": ["AXValue", "AXSelectedText"],
         "sets": {"AXSelectedText": [{"error": "cannotComplete", "applies": false}, {"error": "cannotComplete"}]},
         "parameterized": {"AXStringForRange": [{"parameter": {"range": [0, 3]}, "answer": "See"},
                                                {"answer": {"error": "cannotComplete"}}]},
         "faults": {"AXSelectedTextRange": {"responseSeconds": 2.5}}}
      ]}
    ]
  }
})";

class SimulatedAccessibilityHostTest : public ::testing::Test {
protected:
    SimulatedAccessibilityHostTest() { host->loadApplicationFromJSON(composeWindow); }

    std::shared_ptr<SimulatedAccessibilityHost> host = SimulatedAccessibilityHost::make();
    SimulatedAccessibilityHost::Installation installation{host};
};

TEST_F(SimulatedAccessibilityHostTest, RegistersTheApplicationAndItsTree) {
    EXPECT_EQ(host->application(pid),
              (SimulatedApplication{.processIdentifier = pid, .bundleIdentifier = "org.example.mail", .name = "Mail"}));
    EXPECT_EQ(host->applications().size(), 1u);
    EXPECT_EQ(host->application(pid + 1), std::nullopt);

    const auto application = Element::application(pid);
    EXPECT_EQ(application, host->element(pid, "application"));
    EXPECT_EQ(copyAttributeValue(application, "AXFocusedUIElement"), Answer::of(Value::element(host->element(pid, "body"))));
    const auto windows = copyAttributeValue(application, "AXChildren");
    ASSERT_TRUE(windows.value && windows.value->asList());
    const auto window = windows.value->asList()->at(0);
    EXPECT_EQ(window, Value::element(host->element(pid, "window")));
    EXPECT_EQ(copyAttributeValue(*window.asElement(), "AXParent"), Answer::of(Value::element(application)));
    EXPECT_EQ(copyAttributeValue(application, "AXParent"), Answer::failing(attributeUnsupported));
    EXPECT_EQ(copyAttributeValue(host->element(pid, "body"), "AXTitle"), Answer::failing(noValue));
}

TEST_F(SimulatedAccessibilityHostTest, RejectsMalformedFixturesWithoutHalfLoading) {
    const std::pair<const char*, std::string> fixtures[] = {
        {"not JSON", "{"},
        {"no application", R"({"root": {}})"},
        {"process taken", std::string(composeWindow)},
        {"unknown element key",
         R"({"application": {"processIdentifier": 1, "bundleIdentifier": "a"}, "root": {"colour": "red"}})"},
        {"dangling element",
         R"({"application": {"processIdentifier": 1, "bundleIdentifier": "a"},
             "root": {"attributes": {"AXFocusedUIElement": {"element": "gone"}}}})"},
        {"unknown value tag",
         R"({"application": {"processIdentifier": 1, "bundleIdentifier": "a"},
             "root": {"attributes": {"AXValue": {"colour": "red"}}}})"},
        {"short rectangle",
         R"({"application": {"processIdentifier": 1, "bundleIdentifier": "a"},
             "root": {"attributes": {"AXFrame": {"rect": [1, 2, 3]}}}})"},
        {"unknown error name",
         R"({"application": {"processIdentifier": 1, "bundleIdentifier": "a"},
             "root": {"attributes": {"AXValue": {"error": "oops"}}}})"},
        {"repeated id",
         R"({"application": {"processIdentifier": 1, "bundleIdentifier": "a"},
             "root": {"id": "x", "children": [{"id": "x"}]}})"},
        {"press focusing nothing",
         R"({"application": {"processIdentifier": 1, "bundleIdentifier": "a"},
             "root": {"children": [{"pressed": {"focuses": "gone"}}]}})"},
        {"unknown press key",
         R"({"application": {"processIdentifier": 1, "bundleIdentifier": "a"},
             "root": {"children": [{"pressed": {"opens": "menu"}}]}})"},
    };
    for (const auto& [name, fixture] : fixtures) {
        SCOPED_TRACE(name);
        EXPECT_THROW(host->loadApplicationFromJSON(fixture), SimulatedFixtureError);
        EXPECT_EQ(host->applications().size(), 1u);
    }
    EXPECT_THROW(host->loadApplication("/nonexistent/fixture.json"), SimulatedFixtureError);
}

// A number is refused for its kind and range before it is converted: a fraction, or a whole
// number the field cannot hold, fails the load with the loader's own error.
TEST_F(SimulatedAccessibilityHostTest, RefusesNumbersOutOfTheirFieldsRangeBeforeConverting) {
    const auto application = [](const std::string& processIdentifier, const std::string& root) {
        return R"({"application": {"processIdentifier": )" + processIdentifier + R"(, "bundleIdentifier": "a"}, "root": )" +
               root + "}";
    };
    const std::pair<const char*, std::string> fixtures[] = {
        {"process identifier 1e99", application("1e99", "{}")},
        {"process identifier above 32 bits", application("2147483648", "{}")},
        {"process identifier 1.5", application("1.5", "{}")},
        {"process identifier as text", application(R"("7")", "{}")},
        {"negative identity", application("7", R"({"identity": -1e30})")},
        {"identity -1", application("7", R"({"identity": -1})")},
        {"identity above 64 bits", application("7", R"({"identity": 18446744073709551616})")},
        {"invalidAfterRequests 1e30", application("7", R"({"invalidAfterRequests": 1e30})")},
        {"an integer above 64 bits", application("7", R"({"attributes": {"AXValue": 9223372036854775808}})")},
        {"a tagged integer that is a fraction", application("7", R"({"attributes": {"AXValue": {"integer": 2.5}}})")},
        {"a range beyond 64 bits", application("7", R"({"attributes": {"AXRange": {"range": [0, 1e20]}}})")},
        {"an error code beyond 32 bits", application("7", R"({"attributes": {"AXValue": {"error": 4294967296}}})")},
        {"a selection of 1e30",
         application("7", R"({"editable": {"text": "ab", "selection": [1e30, 0]}})")},
    };
    for (const auto& [name, fixture] : fixtures) {
        SCOPED_TRACE(name);
        try {
            host->loadApplicationFromJSON(fixture);
            ADD_FAILURE() << "loaded";
        } catch (const SimulatedFixtureError& error) {
            EXPECT_NE(std::string(error.what()).find("whole number"), std::string::npos) << error.what();
        }
        EXPECT_EQ(host->applications().size(), 1u);
    }
    // The ends of each range load.
    EXPECT_NO_THROW(host->loadApplicationFromJSON(application(
        "2147483647", R"({"identity": 18446744073709551615, "attributes": {"AXValue": -9223372036854775808}})")));
}

// A field's text leaves follow its text, and a leaf's frame its part of the text: edits the
// application makes and sets through a request both rewrite them, and a leaf the fixture names
// must exist.
TEST_F(SimulatedAccessibilityHostTest, TextLeavesFollowTheFieldsText) {
    const auto page = [](std::string_view leaf) {
        return R"({"application": {"processIdentifier": 701, "bundleIdentifier": "org.example.chat"},
          "root": {"id": "application", "children": [
            {"id": "composer", "attributes": {"AXRole": "AXTextArea"},
             "editable": {"text": "Hi", "focused": true, "leaves": ["first", ")" +
               std::string(leaf) + R"("]},
             "children": [{"id": "paragraph", "attributes": {"AXRole": "AXGroup"}, "children": [
               {"id": "first", "attributes": {"AXRole": "AXStaticText", "AXValue": "H"}},
               {"id": "second", "attributes": {"AXRole": "AXStaticText", "AXValue": "i",
                                               "AXPosition": {"point": [7, 0]}, "AXSize": {"size": [7, 16]}}}]}]}]}})";
    };
    EXPECT_THROW(host->loadApplicationFromJSON(page("missing")), SimulatedFixtureError);
    const auto process = host->loadApplicationFromJSON(page("second"));
    const auto leaf = [&](std::string_view id) { return copyAttributeValue(host->element(process, id), "AXValue"); };
    EXPECT_EQ(leaf("second"), Answer::of(Value::string("i")));

    host->modifyElement(process, "composer", [](SimulatedElement& element) {
        SimulatedTextField::of(element)->replaceSelection(" there\n");
    });
    EXPECT_EQ(leaf("first"), Answer::of(Value::string("H")));
    EXPECT_EQ(leaf("second"), Answer::of(Value::string("i there")));
    EXPECT_EQ(host->storedAttribute(process, "second", "AXSize"), Answer::of(Value::size({49, 16})));
    EXPECT_FALSE(host->storedAttribute(process, "first", "AXSize")) << "a leaf without a frame keeps none";

    EXPECT_EQ(setAttributeValue(host->element(process, "composer"), "AXValue", Value::string("Yes")), success);
    EXPECT_EQ(leaf("first"), Answer::of(Value::string("Yes")));
    EXPECT_EQ(leaf("second"), Answer::of(Value::string("")));
}

// The tree is walked recursively: a nesting that would exhaust the stack is refused up front.
// What draws the trees skips a walk while the count stands: every way the elements change moves
// it, reading and visiting do not, and a relaunched application never repeats an earlier count.
TEST_F(SimulatedAccessibilityHostTest, TheChangeCountMovesWithEveryChangeAndOnlyThen) {
    const auto body = host->element(pid, "body");
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"a read", [&] { (void)copyAttributeValue(body, "AXValue"); }},
        {"a visit", [&] { host->visitElements(pid, [](const SimulatedElement&) {}); }},
        {"a set request", [&] { (void)setAttributeValue(body, "AXValue", Value::string("See you at noon")); }},
        {"setAttribute", [&] { host->setAttribute(pid, "subject", "AXValue", Answer::of(Value::string("Tea"))); }},
        {"modifyElement", [&] { host->modifyElement(pid, "to", [](SimulatedElement&) {}); }},
        {"modifyElements", [&] { host->modifyElements(pid, [](SimulatedElement&) {}); }},
        {"setFault", [&] { host->setFault(pid, "to", "AXValue", SimulatedFault{.error = cannotComplete}); }},
    };
    const std::set<std::string> moves{"a set request", "setAttribute", "modifyElement", "modifyElements", "setFault"};
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        const uint64_t before = host->changeCount(pid);
        step();
        EXPECT_EQ(host->changeCount(pid) != before, moves.count(name) != 0);
    }
    const uint64_t last = host->changeCount(pid);
    host->terminate(pid);
    EXPECT_EQ(host->changeCount(pid), 0u);
    host->loadApplicationFromJSON(composeWindow);
    EXPECT_GT(host->changeCount(pid), last);
}

TEST_F(SimulatedAccessibilityHostTest, RefusesATreeNestedDeeperThanAnyApplication) {
    const auto nested = [](int32_t processIdentifier, size_t depth) {
        std::string root;
        for (size_t level = 0; level < depth; ++level) root += R"({"children": [)";
        root += "{}";
        for (size_t level = 0; level < depth; ++level) root += "]}";
        return R"({"application": {"processIdentifier": )" + std::to_string(processIdentifier) +
               R"(, "bundleIdentifier": "a"}, "root": )" + root + "}";
    };
    EXPECT_EQ(host->loadApplicationFromJSON(nested(7, 256)), 7);
    EXPECT_THROW(host->loadApplicationFromJSON(nested(8, 257)), SimulatedFixtureError);
    EXPECT_THROW(host->loadApplicationFromJSON(nested(9, 20000)), SimulatedFixtureError);
    EXPECT_EQ(host->applications().size(), 2u);
}

TEST_F(SimulatedAccessibilityHostTest, TimeoutsBelongToTheReferenceAndItsCopies) {
    const auto body = host->element(pid, "body");
    const auto copy = body;
    const auto other = host->element(pid, "body");

    // The host takes 2.5 s to answer: within the 6 s default, past a 1 s timeout.
    EXPECT_EQ(copyAttributeValue(body, "AXSelectedTextRange").error, attributeUnsupported);
    EXPECT_EQ(setMessagingTimeout(body, 1.0f), success);
    EXPECT_EQ(copy.messagingTimeout(), 1.0f);
    EXPECT_EQ(other.messagingTimeout(), 0.0f);
    EXPECT_EQ(copyAttributeValue(copy, "AXSelectedTextRange").error, cannotComplete);
    EXPECT_EQ(copyAttributeValue(other, "AXSelectedTextRange").error, attributeUnsupported);

    EXPECT_EQ(setMessagingTimeout(body, -1.0f), cannotComplete);
    EXPECT_EQ(body.messagingTimeout(), 1.0f);

    // An element handed out by a read is a reference of its own.
    const auto answer = copyAttributeValue(Element::application(pid), "AXFocusedUIElement");
    const auto* focused = answer.value->asElement();
    EXPECT_EQ(*focused, body);
    EXPECT_EQ(focused->messagingTimeout(), 0.0f);

    const std::vector<float> timeouts = {6.0f, 1.0f, 6.0f};
    std::vector<float> recorded;
    for (const auto& request : host->requests()) {
        recorded.push_back(request.timeoutSeconds);
    }
    recorded.pop_back();  // the focused-element read
    EXPECT_EQ(recorded, timeouts);
}

TEST_F(SimulatedAccessibilityHostTest, SetsFollowSettabilityAndScripts) {
    const auto body = host->element(pid, "body");
    const auto subject = host->element(pid, "subject");

    EXPECT_EQ(isAttributeSettable(body, "AXValue"), (SettableAnswer{success, true}));
    EXPECT_EQ(isAttributeSettable(body, "AXRole"), (SettableAnswer{success, false}));
    EXPECT_EQ(isAttributeSettable(body, "AXMissing").error, attributeUnsupported);

    EXPECT_EQ(setAttributeValue(body, "AXValue", Value::string("See you at noon")), success);
    EXPECT_EQ(copyAttributeValue(body, "AXValue"), Answer::of(Value::string("See you at noon")));
    EXPECT_EQ(setAttributeValue(subject, "AXValue", Value::string("Dinner")), attributeUnsupported);
    EXPECT_EQ(host->storedAttribute(pid, "subject", "AXValue"), Answer::of(Value::string("Lunch")));

    // The script answers the first two sets, then the attribute behaves as settable.
    const auto text = Value::string(" noon");
    EXPECT_EQ(setAttributeValue(body, "AXSelectedText", text), cannotComplete);
    EXPECT_EQ(host->storedAttribute(pid, "body", "AXSelectedText"), std::nullopt);
    EXPECT_EQ(setAttributeValue(body, "AXSelectedText", text), cannotComplete);
    EXPECT_EQ(host->storedAttribute(pid, "body", "AXSelectedText"), Answer::of(text));
    EXPECT_EQ(setAttributeValue(body, "AXSelectedText", Value::string("!")), success);
}

TEST_F(SimulatedAccessibilityHostTest, ListsAreCountedAndSlicedWithoutCopyingTheRest) {
    const auto window = host->element(pid, "window");
    EXPECT_EQ(attributeValueCount(window, "AXChildren"), (CountAnswer{success, 3}));
    EXPECT_EQ(attributeValueCount(window, "AXTitle").error, cannotComplete);
    const auto tail = copyAttributeValues(window, "AXChildren", 1, 5);
    EXPECT_EQ(tail, Answer::of(Value::list({Value::element(host->element(pid, "subject")),
                                            Value::element(host->element(pid, "body"))})));
    EXPECT_EQ(copyAttributeValues(window, "AXChildren", 3, 1), Answer::of(Value::list({})));
    EXPECT_EQ(copyAttributeValues(window, "AXChildren", -1, 1).error, cannotComplete);
}

TEST_F(SimulatedAccessibilityHostTest, ParameterizedAnswersMatchTheirParameter) {
    const auto body = host->element(pid, "body");
    const auto window = host->element(pid, "window");
    EXPECT_EQ(copyParameterizedAttributeValue(body, "AXStringForRange", Value::range({0, 3})),
              Answer::of(Value::string("See")));
    EXPECT_EQ(copyParameterizedAttributeValue(body, "AXStringForRange", Value::range({4, 3})).error, cannotComplete);
    EXPECT_EQ(copyParameterizedAttributeValue(body, "AXBoundsForRange", Value::range({0, 3})).error,
              attributeUnsupported);
    EXPECT_EQ(copyParameterizedAttributeValue(window, "AXIndexForChildUIElement", Value::element(body)),
              Answer::of(Value::integer(2)));
    EXPECT_EQ(copyParameterizedAttributeValue(window, "AXIndexForChildUIElement", Value::element(window)).error,
              noValue);
}

TEST_F(SimulatedAccessibilityHostTest, ElementsStopExisting) {
    host->modifyElement(pid, "to", [](SimulatedElement& element) { element.invalidAfterRequests = 1; });
    const auto to = host->element(pid, "to");
    EXPECT_EQ(copyAttributeValue(to, "AXValue"), Answer::of(Value::string("ada@example.com")));
    EXPECT_EQ(copyAttributeValue(to, "AXValue").error, invalidElement);
    EXPECT_EQ(copyAttributeValue(to, "AXRole").error, invalidElement);

    const auto body = host->element(pid, "body");
    host->terminate(pid);
    EXPECT_EQ(copyAttributeValue(body, "AXValue").error, invalidElement);
    EXPECT_EQ(copyAttributeValue(Element::application(pid), "AXRole").error, invalidElement);

    auto elsewhere = SimulatedAccessibilityHost::make();
    elsewhere->loadApplicationFromJSON(composeWindow);
    const auto orphan = elsewhere->element(pid, "body");
    EXPECT_NE(orphan, body);
    elsewhere.reset();
    EXPECT_EQ(copyAttributeValue(orphan, "AXValue").error, invalidElement);
}

TEST_F(SimulatedAccessibilityHostTest, WithoutPermissionEveryRequestIsRefusedAndCounted) {
    host->setProcessTrusted(false);
    const auto body = host->element(pid, "body");
    EXPECT_EQ(copyAttributeValue(body, "AXValue").error, apiDisabled);
    EXPECT_EQ(setAttributeValue(body, "AXValue", Value::string("x")), apiDisabled);
    EXPECT_EQ(isAttributeSettable(body, "AXValue").error, apiDisabled);
    EXPECT_EQ(host->requestCount("body", "AXValue"), 3u);

    EXPECT_FALSE(isProcessTrusted({}));
    EXPECT_FALSE(isProcessTrusted({{"AXTrustedCheckOptionPrompt", Value::boolean(true)}}));
    EXPECT_EQ(host->trustChecks(), 2);
    EXPECT_EQ(host->promptsShown(), 1);
}

// A host that answers for hours keeps only its latest requests, oldest dropped first.
TEST_F(SimulatedAccessibilityHostTest, KeepsOnlyTheLatestRequests) {
    const auto body = host->element(pid, "body");
    const auto subject = host->element(pid, "subject");
    (void)copyAttributeValue(subject, "AXValue");
    for (size_t i = 0; i < SimulatedAccessibilityHost::requestLogCapacity; ++i) (void)copyAttributeValue(body, "AXRole");
    (void)copyAttributeValue(body, "AXValue");
    const auto requests = host->requests();
    ASSERT_EQ(requests.size(), SimulatedAccessibilityHost::requestLogCapacity);
    EXPECT_EQ(host->requestCount("subject", "AXValue"), 0u);
    EXPECT_EQ(host->requestCount("body", "AXRole"), SimulatedAccessibilityHost::requestLogCapacity - 1);
    EXPECT_EQ(requests.back().attribute, "AXValue");
    host->clearRequests();
    EXPECT_TRUE(host->requests().empty());
}

class EditableText final : public SimulatedElementBehaviour {
public:
    std::optional<Answer> read(SimulatedElement&, std::string_view attribute) override {
        if (attribute != "AXValue") {
            return std::nullopt;
        }
        return Answer::of(Value::string(text));
    }
    std::optional<ErrorCode> set(SimulatedElement&, std::string_view attribute, const Value& value) override {
        if (attribute != "AXSelectedText") {
            return std::nullopt;
        }
        text += *value.asString();
        return success;
    }
    std::string text = "See you at";
};

TEST_F(SimulatedAccessibilityHostTest, BehavioursAnswerBeforeTheStoredAttributes) {
    host->modifyElement(pid, "body", [](SimulatedElement& element) {
        element.behaviour = std::make_shared<EditableText>();
    });
    const auto body = host->element(pid, "body");
    EXPECT_EQ(setAttributeValue(body, "AXSelectedText", Value::string(" noon")), success);
    EXPECT_EQ(copyAttributeValue(body, "AXValue"), Answer::of(Value::string("See you at noon")));
    EXPECT_EQ(copyAttributeValue(body, "AXRole"), Answer::of(Value::string("AXTextArea")));
}

TEST(SimulatedAccessibilityFixtures, EveryFixtureLoads) {
    const auto directory = std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility";
    size_t loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        const auto host = SimulatedAccessibilityHost::make();
        EXPECT_NO_THROW(host->loadApplication(entry.path()));
        ++loaded;
    }
    EXPECT_GT(loaded, 0u);
}

TEST(SimulatedAccessibilityValues, NumbersConvertToIntegersSafely) {
    EXPECT_EQ(Number::fractional(4.7).integerValue(), 4);
    EXPECT_EQ(Number::fractional(-4.7).integerValue(), -4);
    EXPECT_EQ(Number::fractional(1e300).integerValue(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Number::fractional(-1e300).integerValue(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Number::fractional(std::nan("")).integerValue(), 0);
    EXPECT_EQ(Value::boolean(true).asNumber(), Number::integer(1));
    EXPECT_EQ(Value::integer(1).asBoolean(), std::nullopt);
    EXPECT_NE(Value::point({1, 2}), Value::size({1, 2}));
    EXPECT_EQ(Value::size({1, 2}).unpackPoint(), std::nullopt);
}

}  // namespace
}  // namespace corvaline::ax
