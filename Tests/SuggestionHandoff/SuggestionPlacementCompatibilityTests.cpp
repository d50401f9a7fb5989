#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "Tests/SuggestionHandoff/HandoffFixtures.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace testing_fixtures;

enum class Rule { placement,
                  render,
                  renderWithWidth,
                  preservation,
                  injection };

struct Case {
    const char* label;
    Rule rule;
    // Changes the placement observed now and the reference it is checked against.
    std::function<void(SuggestionPlacement& current, SuggestionPlacement& reference)> change;
    double requiredWidth;
    bool compatible;
};

bool check(Rule rule, const SuggestionPlacement& current, const SuggestionPlacement& reference, double width) {
    switch (rule) {
        case Rule::placement:
            return SuggestionPlacementCompatibility::isCompatible(current, reference);
        case Rule::render:
            return SuggestionRenderPlacementCompatibility::isCompatible(current, reference);
        case Rule::renderWithWidth:
            return SuggestionRenderPlacementCompatibility::isCompatible(current, reference, width);
        case Rule::preservation:
            return SuggestionRenderedPlacementPreservationCompatibility::isCompatible(current, reference, width);
        case Rule::injection:
            return SuggestionInjectionPlacementCompatibility::isCompatible(current, reference);
    }
    return false;
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

void unsized(SuggestionPlacement& current, SuggestionPlacement& reference) {
    current.fontSize.reset();
    current.lineHeight.reset();
    reference.fontSize.reset();
    reference.lineHeight.reset();
}

const Case cases[] = {
    // Position and style, with font size 13 and line height 16: scale 16, caret tolerance 4.
    {"identical", Rule::placement, [](auto&, auto&) {}, 0, true},
    {"caretX+3", Rule::placement, [](auto& c, auto&) { c.caretRect.x += 3; }, 0, true},
    {"caretX+4 at the tolerance", Rule::placement, [](auto& c, auto&) { c.caretRect.x += 4; }, 0, true},
    {"caretX+4.5", Rule::placement, [](auto& c, auto&) { c.caretRect.x += 4.5; }, 0, false},
    {"caretY-4.5", Rule::placement, [](auto& c, auto&) { c.caretRect.y -= 4.5; }, 0, false},
    {"caretHeight+4", Rule::placement, [](auto& c, auto&) { c.caretRect.height += 4; }, 0, true},
    {"caret flipped to the same rectangle", Rule::placement,
     [](auto& c, auto&) { c.caretRect = {.x = 242, .y = 436, .width = -2, .height = -16}; }, 0, true},
    {"compose frames are not compared", Rule::placement, [](auto& c, auto&) { c.composeFrame.x += 500; }, 0, true},
    {"remaining width within 8", Rule::placement, [](auto& c, auto&) { c.remainingInlineWidth -= 8; }, 0, true},
    {"remaining width beyond 8", Rule::placement, [](auto& c, auto&) { c.remainingInlineWidth += 8.5; }, 0, false},
    // No sizes: scale 12, caret tolerance 3, remaining-width tolerance 6.
    {"unsized caretX+3", Rule::placement, [](auto& c, auto& r) { unsized(c, r); c.caretRect.x += 3; }, 0, true},
    {"unsized caretX+3.25", Rule::placement, [](auto& c, auto& r) { unsized(c, r); c.caretRect.x += 3.25; }, 0, false},
    {"unsized width+6", Rule::placement, [](auto& c, auto& r) { unsized(c, r); c.remainingInlineWidth += 6; }, 0, true},
    {"unsized width+6.5", Rule::placement, [](auto& c, auto& r) { unsized(c, r); c.remainingInlineWidth += 6.5; }, 0,
     false},
    // A large font widens the scale: line height 40 gives caret tolerance 10.
    {"tall line caretX+10", Rule::placement,
     [](auto& c, auto& r) { c.lineHeight = r.lineHeight = 40; c.caretRect.x += 10; }, 0, true},
    {"font size 12 against 12.5", Rule::placement, [](auto& c, auto& r) { c.fontSize = 12; r.fontSize = 12.5; }, 0, true},
    {"font size 12 against 12.75", Rule::placement, [](auto& c, auto& r) { c.fontSize = 12; r.fontSize = 12.75; }, 0,
     false},
    {"line height 16 against 17", Rule::placement, [](auto& c, auto&) { c.lineHeight = 17; }, 0, true},
    {"line height 16 against 18", Rule::placement, [](auto& c, auto&) { c.lineHeight = 18; }, 0, false},
    {"line height on one side only", Rule::placement, [](auto& c, auto&) { c.lineHeight.reset(); }, 0, false},
    {"font name on one side only", Rule::placement, [](auto&, auto& r) { r.fontName.reset(); }, 0, false},
    {"font names differ in case only", Rule::placement, [](auto& c, auto&) { c.fontName = "INTER"; }, 0, true},
    {"non-ASCII font names differ in case only", Rule::placement,
     [](auto& c, auto& r) { c.fontName = "\u00C9lan Sans"; r.fontName = "e\u0301lan sans"; }, 0, true},
    {"other font", Rule::placement, [](auto& c, auto&) { c.fontName = "Menlo"; }, 0, false},
    {"NaN font sizes", Rule::placement, [](auto& c, auto& r) { c.fontSize = r.fontSize = nan; }, 0, false},
    {"NaN caret", Rule::placement, [](auto& c, auto&) { c.caretRect.x = nan; }, 0, false},
    {"infinite remaining widths", Rule::placement,
     [](auto& c, auto& r) { c.remainingInlineWidth = r.remainingInlineWidth = infinity; }, 0, false},

    // The render rule is tight on style and demands the fitted capacity.
    {"render identical", Rule::render, [](auto&, auto&) {}, 0, true},
    {"render font size 12 against 12.5", Rule::render, [](auto& c, auto& r) { c.fontSize = 12; r.fontSize = 12.5; }, 0,
     false},
    {"render font size within 0.05", Rule::render, [](auto& c, auto&) { c.fontSize = 13.03125; }, 0, true},
    {"render line height beyond 0.05", Rule::render, [](auto& c, auto&) { c.lineHeight = 16.0625; }, 0, false},
    {"render caretX+4", Rule::render, [](auto& c, auto&) { c.caretRect.x += 4; }, 0, true},
    {"render fitted line 0.5 wider", Rule::render, [](auto&, auto& r) { r.remainingInlineWidth += 0.5; }, 0, true},
    {"render fitted line 1 wider", Rule::render, [](auto&, auto& r) { r.remainingInlineWidth += 1; }, 0, false},
    {"render current line wider", Rule::render, [](auto& c, auto&) { c.remainingInlineWidth += 2; }, 0, true},
    {"render unsized", Rule::render, unsized, 0, true},
    {"render size on one side only", Rule::render, [](auto& c, auto&) { c.fontSize.reset(); }, 0, false},
    // With the suggestion's own width, a narrower line may still have room.
    {"width 110 on a 120 line fitted at 200", Rule::renderWithWidth,
     [](auto& c, auto& r) { c.remainingInlineWidth = 120; r.remainingInlineWidth = 200; }, 110, true},
    {"width 120.5 on a 120 line", Rule::renderWithWidth,
     [](auto& c, auto& r) { c.remainingInlineWidth = 120; r.remainingInlineWidth = 200; }, 120.5, true},
    {"width 121 on a 120 line", Rule::renderWithWidth,
     [](auto& c, auto& r) { c.remainingInlineWidth = 120; r.remainingInlineWidth = 200; }, 121, false},
    {"NaN width on a narrower line", Rule::renderWithWidth,
     [](auto& c, auto& r) { c.remainingInlineWidth = 120; r.remainingInlineWidth = 200; }, nan, false},
    {"negative width on a narrower line", Rule::renderWithWidth,
     [](auto& c, auto& r) { c.remainingInlineWidth = 120; r.remainingInlineWidth = 200; }, -1, false},
    {"infinite width on a narrower line", Rule::renderWithWidth,
     [](auto& c, auto& r) { c.remainingInlineWidth = 120; r.remainingInlineWidth = 200; }, infinity, false},
    {"NaN width on an unchanged line", Rule::renderWithWidth, [](auto&, auto&) {}, nan, true},
    {"width does not excuse a style change", Rule::renderWithWidth, [](auto& c, auto&) { c.fontSize = 13.0625; }, 10,
     false},

    // Preservation: no slack, no scale.
    {"preserve width equal to the line", Rule::preservation, [](auto&, auto&) {}, 300, true},
    {"preserve width 0.01 over the line", Rule::preservation, [](auto&, auto&) {}, 300.01, false},
    {"preserve negative zero width", Rule::preservation, [](auto&, auto&) {}, -0.0, true},
    {"preserve NaN width", Rule::preservation, [](auto&, auto&) {}, nan, false},
    {"preserve caretX+0.25", Rule::preservation, [](auto& c, auto&) { c.caretRect.x += 0.25; }, 80, true},
    {"preserve caretX+0.5", Rule::preservation, [](auto& c, auto&) { c.caretRect.x += 0.5; }, 80, false},
    {"preserve font name case", Rule::preservation, [](auto& c, auto&) { c.fontName = "inter"; }, 80, true},
    {"preserve font size beyond 0.05", Rule::preservation, [](auto& c, auto&) { c.fontSize = 13.0625; }, 80, false},

    // Injection: position and style plus the fitted capacity.
    {"inject caretX+4", Rule::injection, [](auto& c, auto&) { c.caretRect.x += 4; }, 0, true},
    {"inject font size 12 against 12.5", Rule::injection, [](auto& c, auto& r) { c.fontSize = 12; r.fontSize = 12.5; },
     0, true},
    {"inject larger current font", Rule::injection, [](auto& c, auto& r) { c.fontSize = 12.5; r.fontSize = 12; }, 0,
     false},
    {"inject rendered line wider", Rule::injection, [](auto&, auto& r) { r.remainingInlineWidth += 1; }, 0, false},
    {"inject current line much wider", Rule::injection, [](auto& c, auto&) { c.remainingInlineWidth += 100; }, 0, true},
    {"inject unsized", Rule::injection, unsized, 0, true},
    {"inject size on one side only", Rule::injection, [](auto&, auto& r) { r.fontSize.reset(); }, 0, false},
};

TEST(SuggestionPlacementCompatibility, Rules) {
    for (const Case& c : cases) {
        SuggestionPlacement current = basePlacement();
        SuggestionPlacement reference = basePlacement();
        c.change(current, reference);
        EXPECT_EQ(check(c.rule, current, reference, c.requiredWidth), c.compatible) << c.label;
    }
}

}  // namespace
}  // namespace corvaline
