#include "Apps/GoogleDocs/Output/GoogleDocsGhostTextOverlay.h"
#include "Apps/GoogleDocs/Output/GoogleDocsGhostTextOverlayLayout.h"

#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using desktop::Color;
using desktop::Font;
using desktop::PanelOrdering;
using desktop::Rect;
using desktop::Screen;

constexpr std::string_view text = "the sales lead";

class GoogleDocsGhostTextOverlayTest : public testing::SurfaceAdapterTest {
protected:
    void setScreen(double scale) {
        desktop.setScreens({Screen{.frame = {{0, 0}, {1440, 900}}, .visibleFrame = {{0, 0}, {1440, 875}}, .backingScaleFactor = scale}});
    }

    static Font arial() { return *Font::named("Arial", 11); }
    static double width(std::string_view shown) { return arial().width(shown); }

    // Arial 11 in a Docs page, the caret's right edge at `caretX` on the line at y 200
    // (accessibility coordinates).
    static SuggestionPlacement placement(double caretX, double room, std::optional<double> lineHeight = 24) {
        return SuggestionPlacement{
            .composeFrame = {.x = 100, .y = 150, .width = 816, .height = 600},
            .caretRect = {.x = caretX - 2, .y = 200, .width = 2, .height = 15},
            .remainingInlineWidth = room,
            .lineHeight = lineHeight,
            .fontName = "Arial",
            .fontSize = 11,
        };
    }

    std::shared_ptr<GoogleDocsGhostTextOverlay> overlay =
        std::make_shared<GoogleDocsGhostTextOverlay>(true, "chrome", "com.google.Chrome");
};

TEST_F(GoogleDocsGhostTextOverlayTest, AlignsTheCaretToTheScreensPixelsAndFitsTheTextInWhatRoomIsLeft) {
    struct Case {
        const char* name;
        double caretX;
        double extraRoom;  // beyond the text's own width
        double panelX;
        double drawX;
        bool shows;
    };
    const Case cases[] = {
        {"100.3 aligns to 100.5 and loses 0.2 of room", 100.3, 0.2, 100, 0.5, true},
        {"0.01 short of that", 100.3, 0.19, 100, 0.5, false},
        {"100.2 aligns to 100.0 and keeps the full room", 100.2, 0, 100, 0, true},
        {"a hair wider than the full room", 100.2, -0.01, 100, 0, false},
    };
    setScreen(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto commit = overlay->prepareShow(text, placement(c.caretX, width(text) + c.extraRoom));
        ASSERT_EQ(commit.has_value(), c.shows);
        if (!commit) {
            EXPECT_TRUE(desktop.panels().empty());
            continue;
        }
        const auto prepared = desktop.panels();
        ASSERT_EQ(prepared.size(), 1u);
        EXPECT_FALSE(prepared[0].visible);
        EXPECT_DOUBLE_EQ(prepared[0].frame.minX(), c.panelX);
        EXPECT_DOUBLE_EQ(prepared[0].frame.maxY(), 900 - 200);
        EXPECT_NEAR(prepared[0].content.drawRect.origin.x, c.drawX, 1e-9);
        EXPECT_TRUE((*commit)());
        EXPECT_EQ(desktop.visiblePanels().size(), 1u);
        overlay->hide();
        EXPECT_TRUE(desktop.visiblePanels().empty());
    }
}

TEST_F(GoogleDocsGhostTextOverlayTest, RefusesWithoutAFontSizeOrRoomAndShowsAnEmptyText) {
    setScreen(1);
    auto noSize = placement(100, 300);
    noSize.fontSize = std::nullopt;
    EXPECT_FALSE(overlay->prepareShow(text, noSize));
    EXPECT_FALSE(overlay->show(text, noSize));
    EXPECT_FALSE(overlay->prepareShow(text, placement(100, 0)));
    EXPECT_FALSE(overlay->prepareShow(text, placement(100, std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(desktop.panels().empty());

    // An empty suggestion passes the fit test and gets a panel two points wide that draws nothing.
    ASSERT_TRUE(overlay->show("", placement(100, 300)));
    const auto shown = desktop.visiblePanels();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_DOUBLE_EQ(shown[0].frame.size.width, 2);
    EXPECT_EQ(shown[0].content.text, "");
}

TEST_F(GoogleDocsGhostTextOverlayTest, CentresTheTextInItsLineWithoutRoundingInTheFixedGrey) {
    // 40 × 15.2 in a line of 24, the panel's corner 0.5 and 0.25 from the aligned caret.
    const auto metrics = GoogleDocsGhostTextOverlayLayout::drawingMetrics({40, 15.2}, arial(), {{0.5, 0.25}, {40, 24}});
    EXPECT_DOUBLE_EQ(metrics.drawRect.origin.x, 0.5);
    EXPECT_NEAR(metrics.drawRect.origin.y, 0.25 + 4.4, 1e-9);
    EXPECT_EQ(metrics.drawRect.size, (desktop::Size{40, 15.2}));
    EXPECT_DOUBLE_EQ(metrics.baselineOffsetFromTop, metrics.drawRect.origin.y + arial().ascender());
    // Never wider than measured, never taller than the box.
    EXPECT_EQ(GoogleDocsGhostTextOverlayLayout::drawingMetrics({30, 40}, arial(), {{0, 0}, {50, 24}}).drawRect,
              (Rect{{0, 0}, {30, 24}}));

    setScreen(1);
    const auto measured = arial().size(text);
    ASSERT_GT(24, std::ceil(measured.height));
    struct Case {
        const char* name;
        std::optional<double> lineHeight;
        double contentHeight;
    };
    const Case cases[] = {
        {"the line height when it is taller", 24, 24},
        {"else the measured height rounded up", std::nullopt, std::ceil(measured.height)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(overlay->show(text, placement(100, 300, c.lineHeight)));
        const auto record = desktop.visiblePanels().at(0);
        EXPECT_DOUBLE_EQ(record.frame.size.width, measured.width + 1);
        EXPECT_DOUBLE_EQ(record.frame.size.height, c.contentHeight + 1);
        EXPECT_NEAR(record.content.drawRect.origin.y, (c.contentHeight - measured.height) / 2, 1e-9);
        EXPECT_EQ(record.content.color, Color::white(0.45, 1));
        EXPECT_EQ(record.content.font, arial());
        EXPECT_EQ(record.styleMask, 128u);
        EXPECT_TRUE(record.ignoresMouseEvents);
        EXPECT_EQ(record.level, 3);
        EXPECT_EQ(record.collectionBehavior, 329u);
        overlay->hide();
    }
}

TEST_F(GoogleDocsGhostTextOverlayTest, ASecondShowOrdersItsPanelInFirstAndAStaleHideLeavesIt) {
    setScreen(2);
    ASSERT_TRUE(overlay->show("the", placement(100, 300)));
    const auto first = overlay->panelLifecycle()->activePanel();
    auto staleHide = overlay->prepareHide();
    ASSERT_TRUE(overlay->show(text, placement(100, 300)));
    const auto second = overlay->panelLifecycle()->activePanel();
    ASSERT_NE(second, first);
    EXPECT_EQ(desktop.panelOrderings(), (std::vector<PanelOrdering>{{first->identifier(), true},
                                                                    {second->identifier(), true},
                                                                    {first->identifier(), false}}));
    staleHide();
    ASSERT_EQ(desktop.visiblePanels().size(), 1u);
    EXPECT_EQ(desktop.visiblePanels()[0].content.text, text);
    EXPECT_EQ(overlay->panelLifecycle()->activePanel(), second);
}

TEST_F(GoogleDocsGhostTextOverlayTest, APanelTheDesktopDisplacedIsNeverShown) {
    setScreen(1);
    const std::function<Rect(const Rect&)> displacements[] = {
        [](const Rect& asked) { return Rect{{asked.origin.x + 1.5, asked.origin.y}, asked.size}; },
        [](const Rect& asked) { return Rect{{asked.origin.x - 2, asked.origin.y}, asked.size}; },
        [](const Rect& asked) { return Rect{{asked.origin.x, asked.origin.y - 1}, asked.size}; },
        [](const Rect& asked) { return Rect{{asked.origin.x, asked.origin.y + 2}, asked.size}; },
    };
    for (const auto& displacement : displacements) {
        desktop.setPanelPlacement(displacement);
        EXPECT_FALSE(overlay->prepareShow(text, placement(100.4, 300)));
        EXPECT_TRUE(desktop.panelOrderings().empty());
    }
}

TEST_F(GoogleDocsGhostTextOverlayTest, WithoutAMainDisplayTheCaretIsTakenAsItIs) {
    desktop.setScreens({});
    ASSERT_TRUE(overlay->show(text, placement(100.4, 300)));
    const auto record = desktop.visiblePanels().at(0);
    EXPECT_DOUBLE_EQ(record.frame.minX(), 100);
    EXPECT_DOUBLE_EQ(record.frame.maxY(), 200);
}

TEST_F(GoogleDocsGhostTextOverlayTest, ReleasingTheOverlayOrdersItsPanelOut) {
    setScreen(1);
    ASSERT_TRUE(overlay->show(text, placement(100, 300)));
    const auto shown = overlay->panelLifecycle()->activePanel()->identifier();
    auto pending = overlay->prepareShow("the", placement(100, 300));
    ASSERT_TRUE(pending);
    // Holds the panel, as the hand-off's pending clears do.
    auto hide = overlay->prepareHide();
    overlay.reset();
    EXPECT_TRUE(desktop.visiblePanels().empty());
    EXPECT_EQ(desktop.panelOrderings().back(), (PanelOrdering{shown, false}));
    // What was prepared before the release shows and hides nothing.
    EXPECT_FALSE((*pending)());
    hide();
    EXPECT_TRUE(desktop.visiblePanels().empty());
}

TEST(GoogleDocsGhostTextVerticalPlacementTest, TakesTheLineHeightElseTheCaretHeight) {
    const auto font = *Font::named("Arial", 11);
    struct Case {
        const char* name;
        std::optional<double> lineHeight;
        double caretHeight;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"the line height", 24, 15, 24},
        {"an unusable line height: the caret's", std::numeric_limits<double>::infinity(), 15, 15},
        {"neither", 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SuggestionPlacement placement;
        placement.caretRect = {.x = 10, .y = 200, .width = 2, .height = c.caretHeight};
        placement.lineHeight = c.lineHeight;
        const auto vertical = GoogleDocsGhostTextOverlayLayout::verticalPlacement(placement, font, std::nullopt);
        EXPECT_EQ(vertical.lineHeight, c.expected);
        EXPECT_EQ(vertical.axTopLeftY, 200);
        EXPECT_EQ(vertical.drawingBaselineOffsetFromTop, std::nullopt);
        EXPECT_EQ(vertical.defaultLineHeight, font.defaultLineHeight());
    }
}

}  // namespace
}  // namespace corvaline
