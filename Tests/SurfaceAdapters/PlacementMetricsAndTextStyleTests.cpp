#include "SurfaceAdapters/Placement/SurfaceAdapterPlacementMetrics.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterVisualTextStyleResolver.h"

#include "Accessibility/LiveAXReader.h"
#include "Platform/Desktop/Font.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Metrics = SurfaceAdapterPlacementMetrics;
using Resolver = SurfaceAdapterVisualTextStyleResolver;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(SurfaceAdapterPlacementMetricsTest, AcceptsCaretsAndLinesAgainstTheComposeFrame) {
    const SuggestionRect frame{.x = 100, .y = 200, .width = 300, .height = 20};
    const SuggestionRect line16{.x = 100, .y = 202, .width = 200, .height = 16};
    struct Case {
        const char* name;
        SuggestionRect caret;
        bool accepted;
    };
    const Case carets[] = {
        {"a zero-width caret inside", {.x = 150, .y = 202, .width = 0, .height = 16}, true},
        {"2 pt left of the frame, within min(16, max(5, 2)) = 5", {.x = 98, .y = 202, .width = 0, .height = 16}, true},
        {"6 pt left of the frame", {.x = 94, .y = 202, .width = 0, .height = 16}, false},
        {"half a point wide", {.x = 150, .y = 202, .width = 0.5, .height = 16}, false},
        {"no height", {.x = 150, .y = 202, .width = 0, .height = 0}, false},
        {"taller than 1.25 H + slack (27)", {.x = 150, .y = 200, .width = 0, .height = 27.5}, false},
        {"just as tall as allowed", {.x = 150, .y = 200, .width = 0, .height = 27}, true},
        {"not finite", {.x = nan, .y = 202, .width = 0, .height = 16}, false},
        {"5 pt below the frame's bottom edge", {.x = 150, .y = 225, .width = 0, .height = 16}, true},
        {"6 pt below", {.x = 150, .y = 226, .width = 0, .height = 16}, false},
    };
    for (const auto& c : carets) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Metrics::acceptsCollapsedCaretRect(c.caret, frame, line16), c.accepted);
    }
    // The line rectangle lends its height to the edge tolerance.
    EXPECT_FALSE(Metrics::acceptsCollapsedCaretRect({.x = 97, .y = 202, .width = 0, .height = 2}, frame, {}));
    EXPECT_TRUE(Metrics::acceptsCollapsedCaretRect({.x = 97, .y = 202, .width = 0, .height = 2}, frame, line16));
    EXPECT_FALSE(Metrics::acceptsCollapsedCaretRect({.x = 150, .y = 202, .width = 0, .height = 16},
                                                    {.x = 100, .y = 200, .width = 0, .height = 20}, line16));

    const Case lines[] = {
        {"a line inside", line16, true},
        {"a line reaching 5 pt past the right edge", {.x = 100, .y = 202, .width = 305, .height = 16}, true},
        {"6 pt past", {.x = 100, .y = 202, .width = 306, .height = 16}, false},
        {"a line without width", {.x = 100, .y = 202, .width = 0, .height = 16}, false},
        {"an infinite line", {.x = 100, .y = 202, .width = inf, .height = 16}, false},
        {"a line too tall", {.x = 100, .y = 200, .width = 100, .height = 28}, false},
    };
    for (const auto& c : lines) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Metrics::acceptsInlineLineRect(c.caret, frame), c.accepted);
    }
}

TEST(SurfaceAdapterPlacementMetricsTest, SlackToleranceAndSurfaceIdentifiers) {
    EXPECT_EQ(Metrics::heightSlack(4), 1);
    EXPECT_EQ(Metrics::heightSlack(12), 1.5);
    EXPECT_EQ(Metrics::heightSlack(40), 2);
    EXPECT_EQ(Metrics::frameTolerance({.height = 15}, {.height = 10}), 15);
    EXPECT_EQ(Metrics::frameTolerance({.height = 30}, {.height = 10}), 20);
    EXPECT_EQ(Metrics::frameTolerance({.height = 30}, {.height = nan}), 0);
    EXPECT_EQ(Metrics::frameTolerance({.height = 0}, {.height = 10}), 0);
    EXPECT_FALSE(Metrics::rectIsFinite({.x = 0, .y = 0, .width = -1, .height = 4}));

    EXPECT_EQ(SurfaceAdapterSurfaceID::normalized("  \n \t"), std::nullopt);
    EXPECT_EQ(SurfaceAdapterSurfaceID::normalized(" slack:C042\n"), "slack:C042");
    EXPECT_EQ(SurfaceAdapterSurfaceID::normalized(""), std::nullopt);
}

class VisualTextStyleResolverTest : public testing::SurfaceAdapterTest {
protected:
    VisualTextStyleResolverTest() : pid(desktop.launch(testing::accessibilityFixture("Common/caret-line-static-text.json"))) {}

    SurfaceAdapterTextStyle resolve(SurfaceAdapterTextStyle base, int64_t childrenLimit = 32, int64_t maxDepth = 3,
                                    std::string_view line = "Shall we meet") {
        return Resolver::visualTextStyle(base, line, desktop.accessibility()->element(pid, "editor"), lineRect, reader,
                                         0.1f, maxDepth, childrenLimit);
    }

    int32_t pid;
    LiveAXReader reader;
    const ax::Rect lineRect{{100, 200}, {200, 17}};
};

TEST_F(VisualTextStyleResolverTest, PrefersAPlausibleHostSizeThenTheBestVisibleSampleThenTheLineHeight) {
    // The sample on the caret line that equals the line text, measured to its frame's width.
    const auto fromSample = Resolver::fontSizeMatching("Shall we meet", 91, {.fontName = "Helvetica"});
    ASSERT_TRUE(fromSample);
    EXPECT_NEAR(desktop::Font::named("Helvetica", *fromSample)->width("Shall we meet"), 91, 0.05);
    const auto onlyFirstTwo = Resolver::fontSizeMatching("meet", 30, {.fontName = "Helvetica"});
    const auto fitted = AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight("Helvetica", 17);
    ASSERT_TRUE(fitted);

    struct Case {
        const char* name;
        SurfaceAdapterTextStyle base;
        int64_t childrenLimit;
        int64_t maxDepth;
        std::string line;
        std::optional<double> size;
    };
    const Case cases[] = {
        {"a plausible host size stays", {"Helvetica", 12}, 32, 3, "Shall we meet", 12},
        {"an implausible host size gives way to the sample", {"Helvetica", 40}, 32, 3, "Shall we meet", fromSample},
        {"no host size: the sample", {"Helvetica", std::nullopt}, 32, 3, "Shall we meet", fromSample},
        {"two children visited: the partial match", {"Helvetica", std::nullopt}, 2, 3, "Shall we meet", onlyFirstTwo},
        {"no sample below depth 0: the line height", {"Helvetica", std::nullopt}, 32, 0, "Shall we meet", Resolver::standaloneLineHeightFallbackFontSize(fitted, "Helvetica", 17)},
        {"an empty caret line has no sample", {"Helvetica", std::nullopt}, 32, 3, "", Resolver::standaloneLineHeightFallbackFontSize(fitted, "Helvetica", 17)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto style = resolve(c.base, c.childrenLimit, c.maxDepth, c.line);
        EXPECT_EQ(style.fontName, c.base.fontName);
        ASSERT_EQ(style.fontSize.has_value(), c.size.has_value());
        if (c.size) {
            EXPECT_DOUBLE_EQ(*style.fontSize, *c.size);
        }
    }
}

TEST(VisualTextStyleFallbackTest, FallsBackOnTheLineHeightOnlyWithinPlausibleBounds) {
    const auto unnamed = std::optional<std::string>();
    // 0.95 × 24 when its default line height lies between half and 1.25 times the line.
    EXPECT_DOUBLE_EQ(*Resolver::standaloneLineHeightFallbackFontSize(24, unnamed, 30), 0.95 * 24);
    EXPECT_FALSE(Resolver::standaloneLineHeightFallbackFontSize(24, unnamed, 80));
    EXPECT_FALSE(Resolver::standaloneLineHeightFallbackFontSize(8, unnamed, 10));
    EXPECT_FALSE(Resolver::standaloneLineHeightFallbackFontSize(inf, unnamed, 30));

    const SurfaceAdapterTextStyle base{.fontName = std::nullopt, .fontSize = 13};
    EXPECT_DOUBLE_EQ(*Resolver::lineHeightFallbackFontSize(20, base, 30), 19);
    EXPECT_FALSE(Resolver::lineHeightFallbackFontSize(20, base, 16));    // line not 1.08 × the base's
    EXPECT_FALSE(Resolver::lineHeightFallbackFontSize(14.4, base, 30));  // not 1.5 above the base
    EXPECT_FALSE(Resolver::lineHeightFallbackFontSize(20, {.fontSize = std::nullopt}, 30));

    EXPECT_FALSE(Resolver::isPlausibleFontSize(7.9, unnamed, std::nullopt));
    EXPECT_TRUE(Resolver::isPlausibleFontSize(36, unnamed, std::nullopt));
    EXPECT_FALSE(Resolver::isPlausibleFontSize(nan, unnamed, std::nullopt));
    EXPECT_FALSE(Resolver::isPlausibleFontSize(13, unnamed, 40));  // far too small for its line
    EXPECT_TRUE(Resolver::isPlausibleFontSize(13, unnamed, nan));

    EXPECT_FALSE(Resolver::fontSizeMatching("", 50, base));
    EXPECT_FALSE(Resolver::fontSizeMatching("abc", 0, base));

    EXPECT_EQ(Resolver::resolvedTextStyle(std::nullopt), std::nullopt);
    EXPECT_EQ(Resolver::resolvedTextStyle(SurfaceAdapterTextStyle{"Helvetica", std::nullopt}),
              (SurfaceAdapterTextStyle{"Helvetica", std::nullopt}));
    EXPECT_EQ(Resolver::resolvedTextStyle(SurfaceAdapterTextStyle{}), SurfaceAdapterTextStyle{});
    EXPECT_EQ(Resolver::resolvedTextStyle(SurfaceAdapterTextStyle{std::nullopt, 14})->fontName,
              desktop::Font::system(14)->name());

    struct Score {
        const char* sample;
        const char* line;
        std::optional<int> score;
    };
    const Score scores[] = {
        {"Shall we meet", "Shall we meet", 4},
        {"meet", "Shall we meet", 3},
        {"Well, shall we meet", "shall we meet", 2},
        {"we", "Shall we meet", 1},
        {"tomorrow", "Shall we meet", std::nullopt},
    };
    for (const auto& s : scores) {
        SCOPED_TRACE(s.sample);
        EXPECT_EQ(Resolver::visibleTextMatchScore(s.sample, s.line), s.score);
    }
}

}  // namespace
}  // namespace corvaline
