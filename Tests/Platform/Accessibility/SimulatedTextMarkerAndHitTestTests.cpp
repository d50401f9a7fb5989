#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include <gtest/gtest.h>

namespace corvaline::ax {
namespace CORVALINE_FILE_LOCAL {

constexpr int32_t pid = 710;

// A page with a heading and a paragraph split over two runs, and a floating button laid over the
// paragraph's frame.
constexpr std::string_view page = R"({
  "application": {"processIdentifier": 710, "bundleIdentifier": "org.example.reader", "name": "Reader"},
  "root": {
    "id": "application",
    "attributes": {"AXRole": "AXApplication"},
    "children": [
      {"id": "window", "attributes": {"AXRole": "AXWindow", "AXPosition": {"point": [0, 0]}, "AXSize": {"size": [800, 600]}},
       "children": [
        {"id": "page", "attributes": {"AXRole": "AXWebArea",
                                      "AXSelectedTextMarkerRange": {"textMarkerRange": ["p1", "end"]}},
         "textMarkers": [
           {"marker": "h", "owner": "heading", "text": "Notes"},
           {"marker": "p0", "owner": "run0", "text": "First "},
           {"marker": "p1", "owner": "run1", "text": "second."},
           {"marker": "end"}
         ],
         "children": [
          {"id": "heading", "attributes": {"AXRole": "AXHeading"}},
          {"id": "paragraph", "attributes": {"AXRole": "AXGroup", "AXPosition": {"point": [10, 100]}, "AXSize": {"size": [300, 40]}},
           "children": [
            {"id": "run0", "attributes": {"AXRole": "AXStaticText", "AXPosition": {"point": [10, 100]}, "AXSize": {"size": [60, 20]}}},
            {"id": "run1", "attributes": {"AXRole": "AXStaticText", "AXPosition": {"point": [70, 100]}, "AXSize": {"size": [80, 20]}}}
          ]},
          {"id": "overlay", "attributes": {"AXRole": "AXGroup"}, "children": [
            {"id": "button", "attributes": {"AXRole": "AXButton", "AXPosition": {"point": [100, 90]}, "AXSize": {"size": [40, 30]}},
             "actions": ["AXPress", "AXShowMenu"]}
          ]}
        ]}
      ]}
    ]
  }
})";

class SimulatedTextMarkerTest : public ::testing::Test {
protected:
    SimulatedTextMarkerTest() { host->loadApplicationFromJSON(page); }

    Element element(std::string_view id) const { return host->element(pid, id); }
    Answer parameterized(std::string_view attribute, const Value& parameter) const {
        return copyParameterizedAttributeValue(element("page"), attribute, parameter);
    }
    static Value marker(std::string name) { return Value::textMarker(TextMarker{std::move(name)}); }
    static Value range(std::string start, std::string end) {
        return Value::textMarkerRange(createTextMarkerRange(TextMarker{std::move(start)}, TextMarker{std::move(end)}));
    }

    std::shared_ptr<SimulatedAccessibilityHost> host = SimulatedAccessibilityHost::make();
    SimulatedAccessibilityHost::Installation installation{host};
};

TEST_F(SimulatedTextMarkerTest, AnswersTheTextMarkerReadsFromItsPositions) {
    const auto made = createTextMarkerRange(TextMarker{"p0"}, TextMarker{"end"});
    EXPECT_EQ(copyStartMarker(made), TextMarker{"p0"});
    EXPECT_EQ(copyEndMarker(made), TextMarker{"end"});

    EXPECT_EQ(copyAttributeValue(element("page"), "AXSelectedTextMarkerRange"), Answer::of(range("p1", "end")));
    EXPECT_EQ(parameterized("AXStringForTextMarkerRange", range("p0", "end")), Answer::of(Value::string("First second.")));
    EXPECT_EQ(parameterized("AXStringForTextMarkerRange", range("p1", "p1")), Answer::of(Value::string("")));
    EXPECT_EQ(parameterized("AXStringForTextMarkerRange", range("p1", "h")).error, -25201);
    EXPECT_EQ(parameterized("AXStringForTextMarkerRange", range("nowhere", "end")).error, -25201);

    EXPECT_EQ(parameterized("AXPreviousTextMarkerForTextMarker", marker("end")), Answer::of(marker("p1")));
    EXPECT_EQ(parameterized("AXPreviousTextMarkerForTextMarker", marker("h")), Answer::failing(noValue));

    EXPECT_EQ(parameterized("AXUIElementForTextMarker", marker("p1")), Answer::of(Value::element(element("run1"))));
    EXPECT_EQ(parameterized("AXUIElementForTextMarker", marker("end")), Answer::failing(noValue));

    // An element's range covers the positions of its descendants and ends where the next begins.
    EXPECT_EQ(parameterized("AXTextMarkerRangeForUIElement", Value::element(element("paragraph"))),
              Answer::of(range("p0", "end")));
    EXPECT_EQ(parameterized("AXTextMarkerRangeForUIElement", Value::element(element("heading"))),
              Answer::of(range("h", "p0")));
    EXPECT_EQ(parameterized("AXTextMarkerRangeForUIElement", Value::element(element("button"))),
              Answer::failing(noValue));

    // A scripted answer takes the place of the positions' own.
    host->modifyElement(pid, "page", [](SimulatedElement& page) {
        page.parameterized["AXUIElementForTextMarker"] = {{.answer = Answer::failing(cannotComplete)}};
    });
    EXPECT_EQ(parameterized("AXUIElementForTextMarker", marker("p1")), Answer::failing(cannotComplete));
    EXPECT_EQ(host->requestCount("page", "AXUIElementForTextMarker"), 3u);
}

TEST_F(SimulatedTextMarkerTest, HitTestsTheDeepestElementAndNamesItsActions) {
    const auto application = Element::application(pid);
    const auto hit = [&](float x, float y) { return copyElementAtPosition(application, x, y); };
    EXPECT_EQ(hit(20, 110), Answer::of(Value::element(element("run0"))));
    // The button is a later sibling of the paragraph: on top where they overlap.
    EXPECT_EQ(hit(120, 110), Answer::of(Value::element(element("button"))));
    // Inside the paragraph but outside both runs; and the left and top edges count, the right not.
    EXPECT_EQ(hit(200, 130), Answer::of(Value::element(element("paragraph"))));
    EXPECT_EQ(hit(100, 90), Answer::of(Value::element(element("button"))));
    EXPECT_EQ(hit(140, 95), Answer::of(Value::element(element("window"))));
    EXPECT_EQ(hit(500, 500), Answer::of(Value::element(element("window"))));
    EXPECT_EQ(hit(900, 10), Answer::failing(noValue));
    EXPECT_EQ(host->requestCount("AXElementAtPosition"), 7u);

    EXPECT_EQ(copyActionNames(element("button")),
              Answer::of(Value::list({Value::string("AXPress"), Value::string("AXShowMenu")})));
    EXPECT_EQ(copyActionNames(element("run0")), Answer::of(Value::list({})));
}

}  // namespace
}  // namespace corvaline::ax
