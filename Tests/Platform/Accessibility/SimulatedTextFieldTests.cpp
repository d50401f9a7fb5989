#include "Platform/Accessibility/SimulatedTextField.h"

#include "Platform/Core/UnicodeText.h"

#include <gtest/gtest.h>

#include <functional>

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
        {"one\n", std::nullopt, {{0, 4}, {4, 0}}},          // a final line break opens an empty line
        {"a\r\nb", std::nullopt, {{0, 3}, {3, 1}}},         // CR LF is one line break
        {"ab cd ef", 25.0, {{0, 6}, {6, 2}}},               // five characters fit, the space hangs
        {"abcd    ef", 25.0, {{0, 8}, {8, 2}}},             // white space hangs past the edge
        {"abcdefghijkl", 25.0, {{0, 5}, {5, 5}, {10, 2}}},  // a word wider than the line breaks inside
        {"ab abcdefghijkl", 25.0, {{0, 3}, {3, 5}, {8, 5}, {13, 2}}},
        {"abc", 0.0, {{0, 3}}},  // no usable wrap width: no wrapping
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
    EXPECT_EQ(measured.boundsForRange({2, 0}), (Rect{{10 + 8, 20}, {0, 10}}));   // after "hi"
    EXPECT_EQ(measured.boundsForRange({9, 0}), (Rect{{10 + 8, 30}, {0, 10}}));   // after "xi"
    EXPECT_EQ(measured.boundsForRange({3, 2}), (Rect{{10 + 14, 20}, {4, 10}}));  // "ii"
    EXPECT_EQ(measured.boundsForRange({5, 3}), (Rect{{10, 20}, {20, 20}}));      // "i\nx": over two lines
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

// Edits lay out only what they change: after any run of edits the field answers exactly what a
// field made afresh with the same text and selection answers.
TEST(SimulatedTextFieldTest, EditsLayTheTextOutAsAFreshFieldWould) {
    // Wrapped lines, and lines that only line breaks end (an edit lays out from itself on).
    for (const std::optional<double> wrapWidth : {std::optional(32.0), std::optional<double>()}) {
        SCOPED_TRACE(wrapWidth.value_or(0));
        const auto state = [&](std::string text) {
            return SimulatedTextFieldState{.text = std::move(text), .frame = Rect{{10, 20}, {200, 100}}, .lineHeight = 10, .advance = 5, .wrapWidth = wrapWidth};
        };
        // "i" is narrow, so lines hold more or fewer characters as words come and go.
        const SimulatedTextMeasure measure = [](const std::string&, double, std::string_view text) -> std::optional<double> {
            return text == "i" ? 2.0 : 6.0;
        };
        SimulatedTextField live(state("one two\nthree"));
        live.setTextMeasure(measure);
        // Typing, deleting back into earlier lines, breaking lines, combining marks and flags that
        // join the character before them, and edits in the middle.
        const std::vector<std::function<void(SimulatedTextField&)>> edits = {
            [](auto& f) { f.replaceSelection(" four fiiive sixseveneight"); },
            [](auto& f) { f.setText(f.text(), Range{4, 0}); },
            [](auto& f) { f.replaceSelection("iiii iiii "); },
            [](auto& f) { for (int i = 0; i < 6; ++i) f.deleteBackward(); },
            [](auto& f) { f.replaceSelection("\n"); },
            [](auto& f) { f.deleteForward(); },
            [](auto& f) { f.replaceSelection("e"); },
            [](auto& f) { f.replaceSelection("\u0301"); },
            [](auto& f) { f.replaceSelection("\U0001F1EB"); },
            [](auto& f) { f.replaceSelection("\U0001F1F7"); },
            [](auto& f) { f.moveLeft(); f.replaceSelection("\u200D"); },
            [](auto& f) { f.selectAll(); f.replaceSelection("a b c d e f g h i j k l m n o p"); },
            [](auto& f) { f.setText(f.text(), Range{0, 0}); f.replaceSelection("wide "); },
            [](auto& f) { f.setText(f.text(), Range{2, 9}); f.deleteBackward(); },
        };
        for (size_t index = 0; index < edits.size(); ++index) {
            SCOPED_TRACE(index);
            edits[index](live);
            auto fresh = SimulatedTextField(state(live.text()));
            fresh.setTextMeasure(measure);
            fresh.setText(live.text(), live.selection());
            ASSERT_EQ(live.lineRanges(), fresh.lineRanges()) << live.text();
            for (int64_t at = 0; at <= int64_t(text::utf16Length(live.text())); ++at) {
                ASSERT_EQ(live.boundsForRange({at, 0}), fresh.boundsForRange({at, 0})) << at;
                ASSERT_EQ(live.lineForIndex(at), fresh.lineForIndex(at)) << at;
            }
            ASSERT_EQ(live.boundsForRange({0, live.selection().location}), fresh.boundsForRange({0, live.selection().location}));
        }
    }
}

// A composer keeps the caret in its frame: a single-line one scrolls sideways; a multi-line one
// wraps at its width, grows upward a line at a time to its greatest height, then scrolls. What
// it reports (frame, bounds, visible range, the runs it shows) is where the text stands.
TEST(SimulatedTextFieldTest, ComposersGrowAndScrollToKeepTheCaretInView) {
    SimulatedElement element;
    const auto visible = [&](SimulatedTextField& field) {
        return field.read(element, "AXVisibleCharacterRange")->value->unpackRange();
    };
    SimulatedTextField single(SimulatedTextFieldState{.text = "", .frame = Rect{{100, 100}, {60, 20}}, .inset = Point{5, 2}, .lineHeight = 16, .advance = 5, .kind = SimulatedTextFieldKind::singleLine});
    single.replaceSelection("abcdefghij");  // 50 wide in a view of 50: no scroll yet
    EXPECT_EQ(single.boundsForRange({10, 0}), (Rect{{155, 102}, {0, 16}}));
    single.replaceSelection("klmno");  // the caret stays at the right edge
    EXPECT_EQ(single.scrollOffset(), (Point{25, 0}));
    EXPECT_EQ(single.boundsForRange({15, 0}), (Rect{{155, 102}, {0, 16}}));
    EXPECT_EQ(single.boundsForRange({5, 1}), (Rect{{105, 102}, {5, 16}}));
    EXPECT_EQ(visible(single), (Range{4, 11}));  // "e" reaches into the frame past its left border
    const auto runs = single.shownRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "efghijklmno");
    single.setText(single.text(), Range{2, 0});  // back to the start: the view follows
    EXPECT_EQ(single.scrollOffset(), (Point{10, 0}));
    for (int i = 0; i < 10; ++i) single.deleteForward();  // what is left fits again
    EXPECT_EQ(single.scrollOffset(), (Point{0, 0}));
    EXPECT_EQ(single.state().frame, (Rect{{100, 100}, {60, 20}}));

    SimulatedTextField multi(SimulatedTextFieldState{.text = "", .frame = Rect{{100, 500}, {60, 36}}, .inset = Point{5, 10}, .lineHeight = 16, .advance = 5, .kind = SimulatedTextFieldKind::multiLine, .maxHeight = 68, .growsUpward = true});
    multi.replaceSelection("aaaa bbbb ");  // ten characters fill the 50-point line
    EXPECT_EQ(multi.lineRanges(), (std::vector<Range>{{0, 10}}));
    EXPECT_EQ(multi.state().frame, (Rect{{100, 500}, {60, 36}}));
    multi.replaceSelection("cccc");
    EXPECT_EQ(multi.state().frame, (Rect{{100, 484}, {60, 52}}));  // a line taller, its bottom in place
    EXPECT_EQ(multi.boundsForRange({10, 0}), (Rect{{105, 510}, {0, 16}}));
    multi.replaceSelection(" dddd eeee ffff gggg");  // four lines in a field that holds three
    EXPECT_EQ(multi.state().frame, (Rect{{100, 468}, {60, 68}}));
    EXPECT_EQ(multi.scrollOffset(), (Point{0, 16}));
    EXPECT_EQ(multi.boundsForRange({30, 4}), (Rect{{105, 510}, {20, 16}}));  // "gggg" on the last line
    EXPECT_EQ(multi.boundsForRange({0, 0}), (Rect{{105, 462}, {0, 16}}));    // the first line, mostly above the frame
    EXPECT_EQ(visible(multi), (Range{0, 34}));
    multi.setText(multi.text(), Range{12, 0});
    EXPECT_EQ(multi.scrollOffset(), (Point{0, 16})) << "a caret in view moves nothing";
    multi.moveUp();
    EXPECT_EQ(multi.scrollOffset(), (Point{0, 0}));
    EXPECT_EQ(multi.boundsForRange({0, 0}), (Rect{{105, 478}, {0, 16}}));
    multi.selectAll();
    multi.deleteBackward();
    EXPECT_EQ(multi.state().frame, (Rect{{100, 500}, {60, 36}}));
    EXPECT_EQ(multi.scrollOffset(), (Point{0, 0}));
}

// A press puts the caret at the position nearest it: on the line under the press (or the nearest
// line), the position whose caret stands closest, the earlier one of two as close.
TEST(SimulatedTextFieldTest, APressFindsTheNearestCaretPosition) {
    auto wrapped = field("ab cd ef\n\nghij klmn opq", 32.0);
    wrapped.setTextMeasure([](const std::string&, double, std::string_view text) -> std::optional<double> {
        return text == "i" ? 2.0 : 6.0;
    });
    const auto length = int64_t(text::utf16Length(wrapped.text()));
    for (double y = 0.5; y < 120; y += 3) {
        for (double x = 0; x < 60; x += 1.5) {
            std::optional<double> best;
            int64_t expected = 0;
            for (int64_t index = 0; index <= length; ++index) {
                const auto bounds = *wrapped.boundsForRange({index, 0});
                const double dy = std::max({bounds.origin.y - y, 0.0, y - (bounds.origin.y + bounds.size.height)});
                const double distance = dy * 10'000 + std::abs(bounds.origin.x - x);
                if (!best || distance < *best) {
                    best = distance;
                    expected = index;
                }
            }
            ASSERT_EQ(wrapped.indexNearest({x, y}), expected) << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace corvaline::ax
