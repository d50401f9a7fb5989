#include "SurfaceAdapters/Overlay/AppKitGhostTextOverlayLayout.h"
#include "SurfaceAdapters/Overlay/AppKitGhostTextOverlayRenderer.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using desktop::Color;
using desktop::Font;
using desktop::PanelOrdering;
using desktop::Rect;
using desktop::Screen;

constexpr std::string_view text = "ly tomorrow";

class GhostTextOverlayTest : public testing::SurfaceAdapterTest {
protected:
    void setScreen(double scale) {
        desktop.setScreens({Screen{.frame = {{0, 0}, {1440, 900}}, .visibleFrame = {{0, 0}, {1440, 875}}, .backingScaleFactor = scale}});
    }

    static double width(std::string_view shown) { return Font::named("Helvetica", 13)->width(shown); }

    // A caret on the line at y 200 (accessibility coordinates) of a field 400 pt wide.
    static SuggestionPlacement placement(double caretX, double room) {
        return SuggestionPlacement{
            .composeFrame = {.x = 50, .y = 190, .width = 400, .height = 30},
            .caretRect = {.x = caretX, .y = 200, .width = 0, .height = 16},
            .remainingInlineWidth = room,
            .lineHeight = 18,
            .fontName = "Helvetica",
            .fontSize = 13,
        };
    }

    std::shared_ptr<AppKitGhostTextOverlayRenderer> renderer = AppKitGhostTextOverlayRenderer::make({
        .diagnosticScope = {.eventName = "messages.surface.render.placement",
                            .subsystem = "surface.messages.nativeMac",
                            .appBundleId = "com.apple.MobileSMS"},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral,
    });
};

TEST_F(GhostTextOverlayTest, AlignsTheCaretToTheScreensPixelsAndFitsTheTextInWhatRoomIsLeft) {
    struct Case {
        const char* name;
        double scale;
        double caretX;
        double alignedX;
        double extraRoom;  // beyond the text's own width
        bool shows;
    };
    const Case cases[] = {
        {"2x: 100.3 aligns to 100.5 and loses 0.2 of room", 2, 100.3, 100.5, 0.2, true},
        {"2x: 0.01 short of that", 2, 100.3, 100.5, 0.19, false},
        {"1x: 100.6 aligns to 101 and loses 0.4", 1, 100.6, 101, 0.4, true},
        {"1x: 0.01 short of that", 1, 100.6, 101, 0.39, false},
        {"1x: 100.4 aligns to 100 and the room does not grow", 1, 100.4, 100, 0, true},
        {"1x: leftwards alignment gains nothing", 1, 100.4, 100, -0.01, false},
        {"one point wider than the room", 1, 100, 100, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setScreen(c.scale);
        const auto commit = renderer->prepareShow(text, placement(c.caretX, width(text) + c.extraRoom));
        ASSERT_EQ(commit.has_value(), c.shows);
        if (!commit) continue;
        const auto panels = desktop.panels();
        ASSERT_EQ(panels.size(), 1u);
        // The panel's corner sits on the whole point left of the aligned caret; the text starts
        // at the aligned caret inside it.
        EXPECT_DOUBLE_EQ(panels[0].frame.minX(), std::floor(c.alignedX));
        EXPECT_DOUBLE_EQ(panels[0].frame.maxY(), 900 - 200);
        EXPECT_DOUBLE_EQ(panels[0].content.drawRect.origin.x, c.alignedX - std::floor(c.alignedX));
        EXPECT_FALSE(panels[0].visible);
        EXPECT_TRUE((*commit)());
        EXPECT_EQ(desktop.visiblePanels().size(), 1u);
        renderer->panelLifecycle()->prepareHide([](desktop::Panel& panel) { panel.orderOut(); })();
    }
}

TEST_F(GhostTextOverlayTest, ShowsNothingForEmptyTextOrNoRoom) {
    setScreen(1);
    EXPECT_FALSE(renderer->prepareShow("", placement(100, 300)));
    EXPECT_FALSE(renderer->prepareShow(text, placement(100, 0)));
    EXPECT_FALSE(renderer->prepareShow(text, placement(100, -5)));
    EXPECT_TRUE(desktop.panels().empty());
}

TEST_F(GhostTextOverlayTest, APanelTheDesktopMovedFailsTheLandingCheckAndIsNeverShown) {
    setScreen(1);
    struct Case {
        const char* name;
        double caretX;
        std::function<Rect(const Rect&)> placement;
    };
    const Case cases[] = {
        {"clamped onto the screen", 1500, {}},
        {"moved by the window server", 100,
         [](const Rect& requested) { return Rect{{requested.origin.x + 3, requested.origin.y}, requested.size}; }},
        {"moved down", 100,
         [](const Rect& requested) { return Rect{{requested.origin.x, requested.origin.y - 2}, requested.size}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.setPanelPlacement(c.placement);
        EXPECT_FALSE(renderer->prepareShow(text, placement(c.caretX, 300)));
        EXPECT_TRUE(desktop.panels().empty());
        EXPECT_TRUE(desktop.panelOrderings().empty());
        EXPECT_EQ(renderer->panelLifecycle()->activePanel(), nullptr);
    }
}

TEST_F(GhostTextOverlayTest, ASecondShowOrdersItsPanelInBeforeTheFirstLeavesAndAStaleHideLeavesIt) {
    setScreen(2);
    auto first = renderer->prepareShow("ly", placement(100, 300));
    ASSERT_TRUE(first);
    ASSERT_TRUE((*first)());
    const auto firstPanel = renderer->panelLifecycle()->activePanel();
    ASSERT_NE(firstPanel, nullptr);
    int hides = 0;
    auto staleHide = renderer->panelLifecycle()->prepareHide([&](desktop::Panel& panel) {
        ++hides;
        panel.orderOut();
    });

    auto second = renderer->prepareShow("ly tomorrow", placement(100, 300));
    ASSERT_TRUE(second);
    ASSERT_TRUE((*second)());
    const auto secondPanel = renderer->panelLifecycle()->activePanel();
    ASSERT_NE(secondPanel, firstPanel);
    EXPECT_EQ(desktop.panelOrderings(), (std::vector<PanelOrdering>{{firstPanel->identifier(), true},
                                                                    {secondPanel->identifier(), true},
                                                                    {firstPanel->identifier(), false}}));

    staleHide();
    EXPECT_EQ(hides, 0);
    ASSERT_EQ(desktop.visiblePanels().size(), 1u);
    EXPECT_EQ(desktop.visiblePanels()[0].content.text, "ly tomorrow");

    renderer->panelLifecycle()->prepareHide([](desktop::Panel& panel) { panel.orderOut(); })();
    EXPECT_TRUE(desktop.visiblePanels().empty());
    EXPECT_EQ(renderer->panelLifecycle()->activePanel(), nullptr);
    // With nothing active a hide does nothing.
    renderer->panelLifecycle()->prepareHide([&](desktop::Panel&) { ++hides; })();
    EXPECT_EQ(hides, 0);
}

TEST_F(GhostTextOverlayTest, TheCommitOfAReleasedRendererShowsNothing) {
    setScreen(1);
    auto commit = renderer->prepareShow(text, placement(100, 300));
    ASSERT_TRUE(commit);
    renderer.reset();
    EXPECT_FALSE((*commit)());
    EXPECT_TRUE(desktop.visiblePanels().empty());
}

TEST_F(GhostTextOverlayTest, ThePanelFloatsClickThroughInTheRenderedFontAndColour) {
    setScreen(1);
    auto gmail = AppKitGhostTextOverlayRenderer::make({
        .diagnosticScope = {.eventName = "gmail.surface.render.placement", .subsystem = "surface.gmail.chrome", .appBundleId = "com.google.Chrome"},
        .textColor = AppKitGhostTextOverlayRenderer::gmailGhostTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral,
    });
    auto commit = gmail->prepareShow(text, placement(100, 300));
    ASSERT_TRUE(commit && (*commit)());
    const auto record = desktop.visiblePanels().at(0);
    EXPECT_EQ(record.styleMask, 128u);
    EXPECT_EQ(record.backing, desktop::BackingStore::buffered);
    EXPECT_EQ(record.backgroundColor, Color::clear());
    EXPECT_FALSE(record.opaque);
    EXPECT_FALSE(record.hasShadow);
    EXPECT_TRUE(record.ignoresMouseEvents);
    EXPECT_EQ(record.level, 3);
    EXPECT_EQ(record.collectionBehavior, 329u);
    EXPECT_EQ(record.content.color, Color::white(0.45, 1));
    EXPECT_EQ(record.content.font, Font::named("Helvetica", 13));
    // Box: the text's width and the line height (taller than the measured text), plus one.
    EXPECT_DOUBLE_EQ(record.frame.size.width, width(text) + 1);
    EXPECT_DOUBLE_EQ(record.frame.size.height, 18 + 1);
    EXPECT_EQ(AppKitGhostTextOverlayRenderer::placeholderTextColor(), Color::placeholderText());
}

TEST(GhostTextDrawingMetricsTest, TheThreeAlignmentsPlaceTheTextInTheLine) {
    struct Case {
        AppKitGhostTextVerticalAlignment alignment;
        double offset;
    };
    const Case cases[] = {
        {AppKitGhostTextVerticalAlignment::centeredIntegral, 3},
        {AppKitGhostTextVerticalAlignment::bottomIntegral, 7},
        {AppKitGhostTextVerticalAlignment::centeredFractional, 3.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(name(c.alignment));
        const auto metrics = AppKitGhostTextOverlayRenderer::drawingMetrics({60, 15}, 60, 22, 0.5, 0.25, c.alignment, 12);
        EXPECT_EQ(metrics.drawRect, (Rect{{0.5, 0.25 + c.offset}, {60, 15}}));
        EXPECT_DOUBLE_EQ(metrics.baselineOffsetFromPanelTop, 0.25 + c.offset + 12);
    }
    // A text taller than its box is drawn from the top.
    const auto tall = AppKitGhostTextOverlayRenderer::drawingMetrics(
        {60, 30}, 60, 22, 0, 0, AppKitGhostTextVerticalAlignment::bottomIntegral, 12);
    EXPECT_EQ(tall.drawRect, (Rect{{0, 0}, {60, 22}}));
}

TEST(SuggestionFontResolverTest, FitsTheFontToTheLineOnlyWhenTheSizeCameFromIt) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only from a line height does the font shrink to the line.
    const auto fromLine = AppKitSuggestionFontResolver::resolve(std::nullopt, std::nullopt, 20.0);
    ASSERT_TRUE(fromLine);
    EXPECT_EQ(fromLine->baseFont.pointSize(), 20);
    const double expected = std::min(20.0, 20 * 20 / fromLine->baseDefaultLineHeight);
    ASSERT_GT(std::abs(expected - 20), 0.25);
    EXPECT_NEAR(fromLine->renderedFont.pointSize(), expected, 1e-9);
    EXPECT_TRUE(fromLine->usedLineHeightAdjustment);
    EXPECT_NEAR(fromLine->adjustmentRatio, expected / 20, 1e-12);
    EXPECT_DOUBLE_EQ(fromLine->baseDefaultLineHeight, Font::system(20)->defaultLineHeight());

    struct Case {
        const char* name;
        std::optional<std::string> fontName;
        std::optional<double> fontSize;
        std::optional<double> lineHeight;
        std::string family;
        double size;
    };
    const Case cases[] = {
        {"a font size wins whatever the line height", "Helvetica", 13, 40, "Liberation Sans", 13},
        {"no size and no line height: the system size", "Helvetica", std::nullopt, std::nullopt, "Liberation Sans", 13},
        {"unusable sizes fall back to the system size", "Helvetica", 0, nan, "Liberation Sans", 13},
        {"an unknown name draws in the system font", "Comic Mono Pro", 15, std::nullopt, "DejaVu Sans", 15},
        {"a negative size with an infinite line height", std::nullopt, -4, inf, "DejaVu Sans", 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto resolution = AppKitSuggestionFontResolver::resolve(c.fontName, c.fontSize, c.lineHeight);
        ASSERT_TRUE(resolution);
        EXPECT_EQ(resolution->renderedFont.family(), c.family);
        EXPECT_EQ(resolution->renderedFont.pointSize(), c.size);
        EXPECT_EQ(resolution->renderedFont, resolution->baseFont);
        EXPECT_FALSE(resolution->usedLineHeightAdjustment);
        EXPECT_EQ(resolution->adjustmentRatio, 1);
    }
}

TEST(SuggestionFontResolverTest, FitsAPointSizeToADefaultLineHeight) {
    EXPECT_FALSE(AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight("Helvetica", 0));
    EXPECT_FALSE(AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(
        "Helvetica", std::numeric_limits<double>::infinity()));
    const auto fitted = AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight("Helvetica", 20);
    ASSERT_TRUE(fitted);
    EXPECT_LE(Font::named("Helvetica", *fitted)->defaultLineHeight(), 20);
    EXPECT_GT(Font::named("Helvetica", *fitted + 0.01)->defaultLineHeight(), 20);
    EXPECT_EQ(AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight("No Such Font", 20),
              AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(std::nullopt, 20));
}

TEST_F(GhostTextOverlayTest, FindsTheScreenHoldingAPointOrTheNearestOne) {
    const Screen laptop{.frame = {{0, 0}, {1440, 900}}, .visibleFrame = {{0, 0}, {1440, 875}}, .backingScaleFactor = 2};
    const Screen right{.frame = {{1440, 0}, {1920, 1080}}, .visibleFrame = {{1440, 0}, {1920, 1080}}, .backingScaleFactor = 1};
    const Screen above{.frame = {{0, 900}, {1440, 900}}, .visibleFrame = {{0, 900}, {1440, 900}}, .backingScaleFactor = 1};
    desktop.setScreens({laptop, right, above});
    struct Case {
        const char* name;
        desktop::Point point;
        Screen expected;
    };
    const Case cases[] = {
        {"inside the main screen", {100, 100}, laptop},
        {"the far edge belongs to the next screen", {1440, 100}, right},
        {"left of everything: the main screen", {-50, 400}, laptop},
        {"below the right screen", {2000, -30}, right},
        {"a tie goes to the earlier screen", {1440, -10}, laptop},
        {"above the main screen", {700, 1850}, above},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppKitGhostTextOverlayLayout::screen(c.point), c.expected);
    }
    desktop.setScreens({});
    EXPECT_EQ(AppKitGhostTextOverlayLayout::screen({100, 100}), std::nullopt);
    // Without any screen the caret is taken as it is, at scale 1.
    auto commit = renderer->prepareShow(text, placement(100.4, width(text)));
    ASSERT_TRUE(commit);
    EXPECT_DOUBLE_EQ(desktop.panels().at(0).frame.minX(), 100);
}

}  // namespace
}  // namespace corvaline
