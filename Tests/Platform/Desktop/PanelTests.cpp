#include "Tests/Platform/Desktop/DesktopTestSupport.h"
#include "Platform/Desktop/Panel.h"

#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace corvaline::desktop {
namespace CORVALINE_FILE_LOCAL {

// A ghost-text panel as the overlay builds one.
std::shared_ptr<Panel> ghostPanel(Size content, Point topLeft, std::string text = "ate") {
    auto panel = Panel::make(Rect{{0, 0}, {1, 1}}, PanelStyle::nonactivatingPanel, BackingStore::buffered, false);
    panel->setBackgroundColor(Color::clear());
    panel->setOpaque(false);
    panel->setHasShadow(false);
    panel->setIgnoresMouseEvents(true);
    panel->setLevel(WindowLevel::floating);
    panel->setCollectionBehavior(CollectionBehavior::canJoinAllSpaces | CollectionBehavior::transient |
                                 CollectionBehavior::ignoresCycle | CollectionBehavior::fullScreenAuxiliary);
    panel->setContent(PanelText{.text = std::move(text),
                                .font = Font::system(13),
                                .color = Color::placeholderText(),
                                .drawRect = Rect{{0.5, 0.25}, {content.width - 1, content.height - 1}}});
    panel->setContentSize(content);
    panel->setFrameTopLeftPoint(topLeft);
    return panel;
}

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

}  // namespace
}  // namespace corvaline::desktop
