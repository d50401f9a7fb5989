#include "Platform/Accessibility/SimulatedTextField.h"

#include <gtest/gtest.h>

namespace corvaline::ax {
namespace CORVALINE_FILE_LOCAL {

SimulatedTextField field(std::string text, std::optional<double> wrapWidth = std::nullopt) {
    return SimulatedTextField(SimulatedTextFieldState{.text = std::move(text),
                                                      .frame = Rect{{10, 20}, {200, 100}},
                                                      .lineHeight = 10,
                                                      .advance = 5,
                                                      .wrapWidth = wrapWidth});
}

TEST(SimulatedTextFieldTest, LinesBreakAtLineBreaksAndWrapAfterWhiteSpace) {
    struct Case {
        std::string text;
        std::optional<double> wrapWidth;
        std::vector<Range> lines;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt, {{0, 0}}},
        {"one\ntwo", std::nullopt, {{0, 4}, {4, 3}}},
        {"one\n", std::nullopt, {{0, 4}, {4, 0}}},                 // a final line break opens an empty line
        {"a\r\nb", std::nullopt, {{0, 3}, {3, 1}}},                // CR LF is one line break
        {"ab cd ef", 25.0, {{0, 6}, {6, 2}}},                      // five characters fit, the space hangs
        {"abcd    ef", 25.0, {{0, 8}, {8, 2}}},                    // white space hangs past the edge
        {"abcdefghijkl", 25.0, {{0, 5}, {5, 5}, {10, 2}}},         // a word wider than the line breaks inside
        {"ab abcdefghijkl", 25.0, {{0, 3}, {3, 5}, {8, 5}, {13, 2}}},
        {"abc", 0.0, {{0, 3}}},                                    // no usable wrap width: no wrapping
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(field(testCase.text, testCase.wrapWidth).lineRanges(), testCase.lines);
    }
}

// With a text measure a run of characters is as wide as the font measures it (here "i" 2 points
// and every other character 6): carets, bounds and wrapping follow.
TEST(SimulatedTextFieldTest, AMeasuredFieldLaysItsTextOutAsItsFontMeasuresIt) {
    auto measured = field("hi iii\nxi", 20.0);
    std::vector<std::string> asked;
    measured.setTextMeasure([&](const std::string& font, double size, std::string_view text) -> std::optional<double> {
        asked.push_back(font + " " + std::to_string(int(size)));
        double width = 0;
        for (const char c : text) width += c == 'i' ? 2 : 6;
        return width;
    });
    ASSERT_TRUE(measured.measuresText());
    // "hi iii" is 16 wide, its space hanging: one line; "xi" the next.
    EXPECT_EQ(measured.lineRanges(), (std::vector<Range>{{0, 7}, {7, 2}}));
    EXPECT_EQ(measured.boundsForRange({2, 0}), (Rect{{10 + 8, 20}, {0, 10}}));       // after "hi"
    EXPECT_EQ(measured.boundsForRange({9, 0}), (Rect{{10 + 8, 30}, {0, 10}}));       // after "xi"
    EXPECT_EQ(measured.boundsForRange({3, 2}), (Rect{{10 + 14, 20}, {4, 10}}));      // "ii"
    EXPECT_EQ(measured.boundsForRange({5, 3}), (Rect{{10, 20}, {20, 20}}));          // "i\nx": over two lines
    EXPECT_EQ(asked.front(), ".AppleSystemUIFont 13");
    // Without a measure the fixed advance holds again.
    measured.setTextMeasure({});
    EXPECT_EQ(measured.boundsForRange({2, 0}), (Rect{{10 + 10, 20}, {0, 10}}));
}

TEST(SimulatedTextFieldTest, APositionAtASoftBreakBelongsToTheNextLine) {
    const auto wrapped = field("ab cd ef", 25.0);
    EXPECT_EQ(wrapped.lineForIndex(5), 0);
    EXPECT_EQ(wrapped.lineForIndex(6), 1);
    EXPECT_EQ(wrapped.lineForIndex(8), 1);
    EXPECT_EQ(wrapped.boundsForRange({6, 0}), (Rect{{10, 30}, {0, 10}}));
    EXPECT_EQ(wrapped.boundsForRange({5, 0}), (Rect{{35, 20}, {0, 10}}));
    // A range that ends with a line's hanging space stays on that line.
    EXPECT_EQ(wrapped.boundsForRange({0, 6}), (Rect{{10, 20}, {30, 10}}));
    EXPECT_EQ(wrapped.boundsForRange({4, 3}), (Rect{{10, 20}, {30, 20}}));
    EXPECT_EQ(wrapped.boundsForRange({-1, 0}), std::nullopt);
    EXPECT_EQ(wrapped.boundsForRange({8, 1}), std::nullopt);
}

TEST(SimulatedTextFieldTest, ParameterizedReadsRefuseWhatIsOutsideTheText) {
    auto live = field("one\ntwo");
    SimulatedElement element;
    EXPECT_EQ(live.readParameterized(element, "AXLineForIndex", Value::integer(8)), Answer::failing(illegalArgument));
    EXPECT_EQ(live.readParameterized(element, "AXLineForIndex", Value::string("1")), Answer::failing(illegalArgument));
    EXPECT_EQ(live.readParameterized(element, "AXLineForIndex", Value::integer(4)), Answer::of(Value::integer(1)));
    EXPECT_EQ(live.readParameterized(element, "AXRangeForLine", Value::integer(2)), Answer::failing(illegalArgument));
    EXPECT_EQ(live.readParameterized(element, "AXStringForRange", Value::range({2, 3})),
              Answer::of(Value::string("e\nt")));
    EXPECT_EQ(live.readParameterized(element, "AXStringForRange", Value::integer(2)), Answer::failing(illegalArgument));
    EXPECT_EQ(live.readParameterized(element, "AXSomethingElse", Value::integer(2)), std::nullopt);
    EXPECT_EQ(live.read(element, "AXRole"), std::nullopt);  // stored attributes answer the rest
}

TEST(SimulatedTextFieldTest, TextMarkerBoundsFollowTheSelectionUnlessScripted) {
    const auto markers = Value::textMarkerRange(TextMarkerRange{TextMarker{"caret"}, TextMarker{"caret"}});
    SimulatedElement element;
    // Only a field of web text answers them.
    EXPECT_EQ(field("one two").readParameterized(element, "AXBoundsForTextMarkerRange", markers), std::nullopt);
    auto live = SimulatedTextField(SimulatedTextFieldState{.text = "one two",
                                                           .frame = Rect{{10, 20}, {200, 100}},
                                                           .lineHeight = 10,
                                                           .advance = 5,
                                                           .answersTextMarkerBounds = true});
    EXPECT_EQ(live.readParameterized(element, "AXBoundsForTextMarkerRange", markers),
              Answer::of(Value::rect(Rect{{45, 20}, {0, 10}})));
    live.moveLeft();
    EXPECT_EQ(live.readParameterized(element, "AXBoundsForTextMarkerRange", markers),
              Answer::of(Value::rect(Rect{{40, 20}, {0, 10}})));
    EXPECT_EQ(live.readParameterized(element, "AXBoundsForTextMarkerRange", Value::integer(1)), std::nullopt);
    // A fixture's scripted answer stands.
    element.parameterized["AXBoundsForTextMarkerRange"] = {
        SimulatedParameterizedAnswer{.parameter = std::nullopt, .answer = Answer::of(Value::rect(Rect{{1, 2}, {1, 20}}))}};
    EXPECT_EQ(live.readParameterized(element, "AXBoundsForTextMarkerRange", markers), std::nullopt);
}

// A page's text leaves show the text up to its trailing line breaks; leaves that still begin
// what remains keep their text, and the one where the text departs takes the rest.
TEST(SimulatedTextFieldTest, TextLeavesShowTheTextWithoutItsTrailingLineBreaks) {
    struct Case {
        std::string text;
        std::vector<std::string> shown;
        std::vector<std::string> leaves;
    };
    const std::vector<Case> cases = {
        {"Looks good to", {"Looks good"}, {"Looks good to"}},
        {"Hi there\n", {"Hi"}, {"Hi there"}},  // the editor's own line feed ends the last paragraph
        {"Sounds good, see you on", {"Sounds good,", " see you"}, {"Sounds good,", " see you on"}},
        {"Sounds great", {"Sounds good,", " see you"}, {"Sounds great", ""}},
        {"Hi", {"", "Sounds"}, {"", "Hi"}},
        {"", {"Sounds good,", " see you"}, {"", ""}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(field(testCase.text).leafTexts(testCase.shown), testCase.leaves);
    }
}

TEST(SimulatedTextFieldTest, EditsKeepTheCaretOnCharacterBoundaries) {
    auto live = field("caf\u00e9 \U0001F600");
    EXPECT_EQ(live.selection(), (Range{7, 0}));
    live.deleteBackward();
    EXPECT_EQ(live.text(), "caf\u00e9 ");
    live.moveLeft();
    live.moveLeft();
    EXPECT_EQ(live.selection(), (Range{3, 0}));
    live.deleteForward();
    EXPECT_EQ(live.text(), "caf ");
    live.replaceSelection("\U0001F600");
    EXPECT_EQ(live.selection(), (Range{5, 0}));
    live.setText("abc", Range{9, 0});
    EXPECT_EQ(live.selection(), (Range{3, 0}));
}

}  // namespace
}  // namespace corvaline::ax
