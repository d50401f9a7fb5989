#include "Tests/Platform/Desktop/DesktopTestSupport.h"
#include "Platform/Desktop/Panel.h"

#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cmath>

namespace corvaline::desktop {
namespace CORVALINE_FILE_LOCAL {

using testing::ghostPanel;

std::vector<QWidget*> visibleWindows() {
    std::vector<QWidget*> windows;
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) windows.push_back(widget);
    }
    return windows;
}

using PanelTest = testing::DesktopTest;

TEST_F(PanelTest, APanelKeepsItsSettingsAndLandsWhereItWasAsked) {
    auto panel = ghostPanel({23, 17}, {600, 400});
    EXPECT_EQ(CollectionBehavior::canJoinAllSpaces | CollectionBehavior::transient | CollectionBehavior::ignoresCycle |
                  CollectionBehavior::fullScreenAuxiliary,
              329u);
    EXPECT_EQ(panel->frame(), (Rect{{600, 383}, {23, 17}}));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(desktop.visiblePanels().empty());

    panel->orderFrontRegardless();
    const auto records = desktop.visiblePanels();
    ASSERT_EQ(records.size(), 1u);
    const auto& record = records[0];
    EXPECT_EQ(record, panel->record());
    EXPECT_EQ(record.styleMask, 128u);
    EXPECT_EQ(record.backing, BackingStore::buffered);
    EXPECT_EQ(record.level, 3);
    EXPECT_EQ(record.collectionBehavior, 329u);
    EXPECT_EQ(record.backgroundColor, Color::clear());
    EXPECT_FALSE(record.opaque);
    EXPECT_FALSE(record.hasShadow);
    EXPECT_TRUE(record.ignoresMouseEvents);
    EXPECT_EQ(record.content.text, "ate");
    EXPECT_EQ(record.content.font, Font::system(13));
    EXPECT_EQ(record.content.drawRect, (Rect{{0.5, 0.25}, {22, 16}}));

    // The toolkit window mirrors it, placed from the top of the main display, and draws the text.
    const auto windows = visibleWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->geometry(), QRect(600, 900 - 400, 23, 17));
    const auto image = windows[0]->grab().toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    EXPECT_GT(inked, 10);

    panel->orderOut();
    EXPECT_TRUE(desktop.visiblePanels().empty());
    EXPECT_TRUE(visibleWindows().empty());
    panel.reset();
    EXPECT_TRUE(desktop.panels().empty());
}

TEST_F(PanelTest, APanelOffTheScreensReadsBackAnotherFrame) {
    // Past the right edge of the 1440-point screen: the window server moves it back on.
    auto edge = ghostPanel({40, 17}, {1500, 400});
    EXPECT_EQ(edge->frame(), (Rect{{1400, 383}, {40, 17}}));
    // A test can displace panels anywhere.
    desktop.setPanelPlacement([](const Rect& requested) {
        auto moved = requested;
        moved.origin.y -= 2;
        return moved;
    });
    edge->setFrameTopLeftPoint({100, 400});
    EXPECT_EQ(edge->frame(), (Rect{{100, 381}, {40, 17}}));
    desktop.setPanelPlacement(nullptr);
    edge->setFrameTopLeftPoint({100, 400});
    EXPECT_EQ(edge->frame(), (Rect{{100, 383}, {40, 17}}));
}

TEST_F(PanelTest, OrderingIsRecordedInTheOrderItHappened) {
    auto first = ghostPanel({23, 17}, {600, 400});
    auto second = ghostPanel({30, 17}, {610, 400}, "ates");
    first->orderFrontRegardless();
    second->orderFrontRegardless();
    first->orderOut();
    EXPECT_EQ(desktop.panelOrderings(), (std::vector<PanelOrdering>{{first->identifier(), true},
                                                                    {second->identifier(), true},
                                                                    {first->identifier(), false}}));
    const auto visible = desktop.visiblePanels();
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].content.text, "ates");
}

// Ghost text is redrawn as a new panel ordered in before the old one leaves. After the first two
// draws every draw finds a window an earlier panel left, placed and sized for it.
TEST_F(PanelTest, RedrawnGhostTextReusesTheWindowsOfEarlierPanels) {
    std::shared_ptr<Panel> shown;
    int64_t createdByTheFirstTwo = 0;
    for (int draw = 0; draw < 8; ++draw) {
        SCOPED_TRACE(draw);
        auto next = ghostPanel({23.0 + draw, 17}, {600.0 + 10 * draw, 400}, "ate" + std::string(size_t(draw), 's'));
        next->orderFrontRegardless();
        if (shown) shown->orderOut();
        shown = std::move(next);
        if (draw == 1) createdByTheFirstTwo = Panel::windowsCreated();
        const auto windows = visibleWindows();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0]->geometry(), QRect(600 + 10 * draw, 900 - 400, 23 + draw, 17));
    }
    EXPECT_EQ(Panel::windowsCreated(), createdByTheFirstTwo) << "a draw created a window";
    shown.reset();
    EXPECT_TRUE(visibleWindows().empty()) << "a released panel's window stays hidden";
}

// What a panel's window shows over a white page: its pixels composed over white.
QImage overWhite(QWidget& window) {
    const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QImage composed(drawn.size(), QImage::Format_RGB32);
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb pixel = drawn.pixel(x, y);
            const double alpha = qAlpha(pixel) / 255.0;
            auto over = [&](int channel) { return int(std::lround(channel * alpha + 255 * (1 - alpha))); };
            composed.setPixel(x, y, qRgb(over(qRed(pixel)), over(qGreen(pixel)), over(qBlue(pixel))));
        }
    }
    return composed;
}

double relativeLuminance(QRgb pixel) {
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

TEST_F(PanelTest, GhostTextInThePlaceholderColourReadsOnAWhitePage) {
    // Large enough that a stem covers whole pixels: the darkest pixel is the colour itself.
    auto panel = ghostPanel({120, 60}, {600, 400}, "Hill", Font::system(44));
    panel->orderFrontRegardless();
    const auto windows = visibleWindows();
    ASSERT_EQ(windows.size(), 1u);
    const QImage image = overWhite(*windows[0]);
    double darkest = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, relativeLuminance(image.pixel(x, y)));
    }
    const double contrast = (1 + 0.05) / (darkest + 0.05);
    EXPECT_GE(contrast, 4.5) << "the ghost text reads at " << contrast << ":1 on white";
}

// The panel is as wide as the font measures its text (and a point): the text must end there,
// whatever the face, or its last letter is lost at the panel's edge.
TEST_F(PanelTest, APanelDrawsItsTextAsWideAsTheFontMeasuresIt) {
    for (const auto& [name, size] : std::vector<std::pair<std::string, double>>{
             {"Calibri", 14.6666666667}, {"Helvetica", 15}, {".AppleSystemUIFont", 16}, {"Arial", 11}}) {
        SCOPED_TRACE(name);
        const auto font = Font::named(name, size);
        ASSERT_TRUE(font);
        const std::string text = "with the design team and ask the sales lead";
        const double width = font->width(text);
        // Room to spare right of the text, to see where its ink really ends.
        auto panel = ghostPanel({std::ceil(width) + 40, 30}, {100, 400}, text, font, Rect{{0, 0}, {width, 29}});
        panel->orderFrontRegardless();
        const auto windows = visibleWindows();
        ASSERT_EQ(windows.size(), 1u);
        const QImage image = overWhite(*windows[0]);
        int lastInked = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (qRed(image.pixel(x, y)) < 200) lastInked = x;
            }
        }
        EXPECT_GE(lastInked, int(width) - 3) << "measured " << width;
        EXPECT_LE(lastInked, int(std::ceil(width))) << "measured " << width;
        panel->orderOut();
    }
}

}  // namespace
}  // namespace corvaline::desktop
