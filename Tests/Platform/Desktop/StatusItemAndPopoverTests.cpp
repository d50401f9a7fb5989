#include "Platform/Desktop/GlobalEventMonitor.h"
#include "Platform/Desktop/LocalEventMonitor.h"
#include "Platform/Desktop/OffscreenEventLoopHarness.h"
#include "Platform/Desktop/Popover.h"
#include "Platform/Desktop/StatusItem.h"
#include "Platform/Desktop/StatusItemToolkit.h"
#include "Tests/Platform/Desktop/DesktopTestSupport.h"

#include <gmock/gmock.h>

#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <cmath>
#include <string>
#include <vector>

namespace corvaline::desktop::testing {
namespace CORVALINE_FILE_LOCAL {

using eventservices::Event;
using eventservices::EventLocation;
using eventservices::EventType;
using ::testing::ElementsAre;

class StatusItemAndPopoverTest : public DesktopTest {
protected:
    ~StatusItemAndPopoverTest() override { SimulatedStatusBar::remove(); }

    void settle() { ASSERT_TRUE(harness.settle()); }

    // Presses seen by a local monitor, as "type x,y".
    Observation recordPresses() {
        const uint64_t mask = GlobalEventMonitor::mask(EventType::leftMouseDown) |
                              GlobalEventMonitor::mask(EventType::rightMouseDown);
        return LocalEventMonitor::add(mask, [this](const Event& event) {
            presses.push_back(std::to_string(event.typeRawValue()) + " " + std::to_string(int(event.location().x)) + "," +
                              std::to_string(int(event.location().y)));
        });
    }

    OffscreenEventLoopHarness harness{executor};
    std::vector<std::string> presses;
};

TEST_F(StatusItemAndPopoverTest, WithoutAStatusBarHostTheItemHasNoButtonAndIgnoresEverything) {
    const auto item = StatusItem::make();
    EXPECT_FALSE(item->hasButton());
    bool fired = false;
    item->setAction([&] { fired = true; });
    item->setToolTip("Corvaline");
    item->setHighlighted(true);
    SimulatedStatusBar::click(*item);
    EXPECT_FALSE(fired);
    EXPECT_EQ(item->button(), StatusItemButtonRecord{});
    EXPECT_EQ(item->buttonFrame(), std::nullopt);
}

TEST_F(StatusItemAndPopoverTest, ASimulatedButtonRecordsItsStateAndFiresOnTheLeftButtonOnly) {
    SimulatedStatusBar::install(Rect{{1300, 876}, {28, 24}});
    const auto item = StatusItem::make();
    ASSERT_TRUE(item->hasButton());
    EXPECT_EQ(item->buttonFrame(), (Rect{{1300, 876}, {28, 24}}));
    item->setToolTip("tip");
    item->setAccessibilityLabel("label");
    item->setAccessibilityHelp("help");
    item->setImageOnly(true);
    EXPECT_EQ(item->button(), (StatusItemButtonRecord{.image = {}, .imageOnly = true, .toolTip = "tip", .accessibilityLabel = "label", .accessibilityHelp = "help", .highlighted = false}));
    int fired = 0;
    item->setAction([&] { ++fired; });
    const Observation monitor = recordPresses();
    SimulatedStatusBar::click(*item);
    SimulatedStatusBar::click(*item, SimulatedStatusBar::Button::right);
    EXPECT_EQ(fired, 1);
    // The button's centre, in display coordinates of the 900-point-high main screen.
    EXPECT_THAT(presses, ElementsAre("1 1314,12", "3 1314,12"));
}

// The image is drawn afresh at the size asked for: a shape on whole points keeps sharp edges at
// 1x and 2x, a ring is an outline, and an image of other proportions is fitted and centred.
TEST_F(StatusItemAndPopoverTest, AnImageIsDrawnAsVectorsAtTheSizeTheTrayAsksFor) {
    const StatusItemImage image{
        .size = {16, 16},
        .shapes = {ImageShape{.kind = ImageShape::Kind::ring, .rect = {{0, 0}, {16, 16}}, .lineWidth = 2},
                   ImageShape{.kind = ImageShape::Kind::roundedRect, .rect = {{6, 5}, {4, 6}}}}};
    for (const double ratio : {1.0, 2.0, 1.375}) {
        SCOPED_TRACE(ratio);
        const QImage pixels = statusItemIcon(image).pixmap(QSize(16, 16), ratio).toImage();
        ASSERT_EQ(pixels.width(), int(std::ceil(16 * ratio)));
        const auto alphaAt = [&](double x, double y) { return qAlpha(pixels.pixel(int(x * ratio), int(y * ratio))); };
        EXPECT_GT(alphaAt(0.5, 8), 200) << "the ring's left";
        EXPECT_GT(alphaAt(8, 0.5), 200) << "the ring's top";
        EXPECT_EQ(alphaAt(3.5, 8), 0) << "inside the ring";
        EXPECT_EQ(alphaAt(8, 8), 255) << "the bar";
        if (ratio != 1.375) {
            EXPECT_EQ(alphaAt(6, 5), 255) << "the bar's corner, not blurred";
            EXPECT_EQ(alphaAt(5, 5), 0);
        }
    }
    // The caret icon (22 × 18) in a square: its full width, centred from top to bottom.
    const StatusItemImage wide{.size = {22, 18},
                               .shapes = {ImageShape{.kind = ImageShape::Kind::roundedRect, .rect = {{0, 0}, {22, 18}}}}};
    const QImage fitted = statusItemIcon(wide).pixmap(QSize(22, 22)).toImage();
    EXPECT_EQ(qAlpha(fitted.pixel(0, 11)), 255);
    EXPECT_EQ(qAlpha(fitted.pixel(21, 11)), 255);
    EXPECT_EQ(qAlpha(fitted.pixel(11, 1)), 0);
    EXPECT_EQ(qAlpha(fitted.pixel(11, 2)), 255);
    EXPECT_EQ(qAlpha(fitted.pixel(11, 20)), 0);
}

TEST_F(StatusItemAndPopoverTest, APopoverHangsBelowItsAnchorAtLeast318WideAndKeptOnTheScreen) {
    const auto popover = Popover::make();
    std::vector<std::string> log;
    popover->setWillShowHandler([&] { log.push_back(popover->isShown() ? "will show (shown)" : "will show"); });
    popover->setDidCloseHandler([&] { log.push_back(popover->isShown() ? "did close (shown)" : "did close"); });
    popover->setContent(new QLabel("content"));
    popover->setContentSize({200, 0});
    EXPECT_EQ(popover->contentSize(), (Size{318, 1}));
    popover->setContentSize({320, 240});

    popover->show(Rect{{1300, 876}, {28, 24}});
    popover->show(Rect{{0, 876}, {28, 24}});
    settle();
    // Centred under the button would cross the right edge of the 1440-point screen.
    EXPECT_EQ(popover->frame(), (Rect{{1120, 876 - Popover::anchorGap - 240}, {320, 240}}));
    QWidget* window = popover->content()->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), QRect(1120, 24 + int(Popover::anchorGap), 320, 240));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));

    popover->close();
    popover->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_THAT(log, ElementsAre("will show", "did close"));

    // The toolkit closing the window (a popup losing the pointer) is a close too.
    popover->show(Rect{{600, 876}, {28, 24}});
    EXPECT_EQ(popover->frame()->minX(), 600 + 14 - 160);
    window->hide();
    EXPECT_FALSE(popover->isShown());
    EXPECT_THAT(log, ElementsAre("will show", "did close", "will show", "did close"));
}

TEST_F(StatusItemAndPopoverTest, ReplacedContentGoesAwayAndNewContentIsShownAtOnce) {
    const auto popover = Popover::make();
    QPointer<QWidget> first = new QLabel("first");
    popover->setContent(first);
    popover->show(Rect{{600, 876}, {28, 24}});
    settle();
    auto* second = new QLabel("second");
    popover->setContent(second);
    EXPECT_EQ(popover->content(), second);
    EXPECT_TRUE(second->isVisible());
    settle();
    EXPECT_TRUE(first.isNull());
}

TEST_F(StatusItemAndPopoverTest, ALocalMonitorSeesEachPressInThisApplicationsWindowsOnceUntilCancelled) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* child = new QLabel("inside");
    layout->addWidget(child);
    window.setGeometry(100, 200, 120, 80);
    window.show();
    settle();
    Observation monitor = recordPresses();
    const QPointF local(child->mapTo(&window, QPoint(2, 2)));
    QMouseEvent press(QEvent::MouseButtonPress, local, window.mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(window.windowHandle(), &press);
    monitor.cancel();
    QApplication::sendEvent(window.windowHandle(), &press);
    EXPECT_EQ(presses.size(), 1u);
    ASSERT_FALSE(presses.empty());
    const QPointF global = window.mapToGlobal(local);
    EXPECT_EQ(presses[0], "1 " + std::to_string(int(global.x())) + "," + std::to_string(int(global.y())));
}

}  // namespace
}  // namespace corvaline::desktop::testing
