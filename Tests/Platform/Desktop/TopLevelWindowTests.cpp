#include "Platform/Desktop/ApplicationActivation.h"
#include "Platform/Desktop/OffscreenEventLoopHarness.h"
#include "Platform/Desktop/TopLevelWindow.h"
#include "Platform/Desktop/TopLevelWindowContent.h"
#include "Platform/EventServices/SimulatedEventHost.h"
#include "Tests/Platform/Desktop/DesktopTestSupport.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <functional>

namespace corvaline::desktop {
namespace CORVALINE_FILE_LOCAL {

class TopLevelWindowTest : public testing::DesktopTest {
protected:
    ~TopLevelWindowTest() override { OffscreenEventLoopHarness::processToolkitEvents(); }

    static std::shared_ptr<TopLevelWindow> window(Rect frame, std::string title = "Window") {
        auto made = TopLevelWindow::make(frame, TopLevelWindowStyle::standard, BackingStore::buffered, false);
        made->setTitle(std::move(title));
        return made;
    }
};

class RecordingDelegate final : public TopLevelWindowDelegate {
public:
    void windowWillClose(TopLevelWindow& window) override {
        closes.push_back({window.identifier(), window.isVisible()});
        if (onClose) onClose();
    }
    std::vector<std::pair<uint64_t, bool>> closes;
    std::function<void()> onClose;
};

TEST_F(TopLevelWindowTest, TheToolkitWindowMirrorsTitleFrameMinimumSizeAndContent) {
    desktop.setScreens({Screen{.frame = Rect{{0, 0}, {1440, 900}}, .visibleFrame = Rect{{0, 0}, {1440, 875}}}});
    auto shown = window(Rect{{100, 200}, {500, 380}}, "Corvaline Model Download");
    shown->setContentMinSize({500, 380});
    auto* content = new QLabel("content");
    setContentWidget(*shown, content);
    shown->makeKeyAndOrderFront();
    OffscreenEventLoopHarness::processToolkitEvents();

    QWidget* toolkit = toolkitWindow(*shown);
    ASSERT_NE(toolkit, nullptr);
    EXPECT_EQ(toolkit->windowTitle(), "Corvaline Model Download");
    // Desktop coordinates grow upwards from the main display's bottom; the toolkit's downwards.
    EXPECT_EQ(toolkit->geometry(), QRect(100, 900 - 580, 500, 380));
    EXPECT_EQ(toolkit->minimumSize(), QSize(500, 380));
    EXPECT_TRUE(toolkit->isVisible());
    EXPECT_EQ(contentWidget(*shown), content);
    EXPECT_EQ(content->parentWidget(), toolkit);
    EXPECT_TRUE(toolkit->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(toolkit->windowFlags() & Qt::WindowMinimizeButtonHint);

    shown->center();
    EXPECT_EQ(shown->frame().origin, (Point{470, 247.5}));
    shown->orderOut();
    EXPECT_FALSE(toolkit->isVisible());
    EXPECT_FALSE(shown->isKeyWindow());
}

TEST_F(TopLevelWindowTest, OneWindowIsKeyAndTheOrderFollowsTheLastBroughtForward) {
    auto first = window(Rect{{0, 0}, {200, 100}}, "first");
    auto second = window(Rect{{0, 0}, {200, 100}}, "second");
    first->makeKeyAndOrderFront();
    second->makeKeyAndOrderFront();
    EXPECT_FALSE(first->isKeyWindow());
    EXPECT_TRUE(second->isKeyWindow());
    first->orderFrontRegardless();
    EXPECT_FALSE(first->isKeyWindow()) << "ordering front alone gives no keyboard";
    const auto ordered = TopLevelWindow::orderedWindows();
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(ordered[0].title, "first");
    EXPECT_EQ(ordered[1].title, "second");
    second.reset();
    EXPECT_EQ(TopLevelWindow::orderedWindows().size(), 1u);
}

TEST_F(TopLevelWindowTest, TheScreenIsTheOneHoldingMostOfTheWindow) {
    const Screen left{.frame = Rect{{0, 0}, {1000, 800}}, .visibleFrame = Rect{{0, 0}, {1000, 780}}};
    const Screen right{.frame = Rect{{1000, 0}, {1000, 800}}, .visibleFrame = Rect{{1000, 0}, {1000, 800}}};
    desktop.setScreens({left, right});
    auto shown = window(Rect{{900, 100}, {300, 200}});
    EXPECT_EQ(shown->screen(), right);
    shown->setFrameOrigin({800, 100});
    EXPECT_EQ(shown->screen(), left);
    shown->setFrameOrigin({5000, 5000});
    EXPECT_EQ(shown->screen(), std::nullopt);
    // Off every screen the window's own centring uses the main one.
    shown->center();
    EXPECT_EQ(shown->frame().origin, (Point{350, 290}));
}

TEST_F(TopLevelWindowTest, ClosingTellsTheDelegateWhileVisibleThenOrdersOutEvenWhenTheDelegateDropsTheWindow) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto shown = window(Rect{{0, 0}, {300, 200}});
    const uint64_t identifier = shown->identifier();
    shown->setDelegate(delegate);
    shown->makeKeyAndOrderFront();

    shown->close();
    EXPECT_EQ(delegate->closes, (std::vector<std::pair<uint64_t, bool>>{{identifier, true}}));
    EXPECT_FALSE(shown->isVisible());

    // The user's close button, with a delegate that lets go of the last hold on the window.
    shown->makeKeyAndOrderFront();
    QWidget* toolkit = toolkitWindow(*shown);
    std::weak_ptr<TopLevelWindow> weak = shown;
    delegate->onClose = [&shown] { shown.reset(); };
    toolkit->close();
    EXPECT_EQ(delegate->closes.size(), 2u);
    EXPECT_TRUE(weak.expired());
    OffscreenEventLoopHarness::processToolkitEvents();

    // A window whose delegate is gone still closes.
    auto orphan = window(Rect{{0, 0}, {300, 200}});
    {
        auto gone = std::make_shared<RecordingDelegate>();
        orphan->setDelegate(gone);
    }
    orphan->makeKeyAndOrderFront();
    orphan->close();
    EXPECT_FALSE(orphan->isVisible());
}

TEST_F(TopLevelWindowTest, ThePolicyIsRecordedAndActivatingBringsThisProcessForward) {
    ApplicationActivation::reset();
    EXPECT_EQ(ApplicationActivation::activationPolicy(), ActivationPolicy::accessory);
    ApplicationActivation::setActivationPolicy(ActivationPolicy::regular);
    ApplicationActivation::setActivationPolicy(ActivationPolicy::accessory);
    EXPECT_EQ(ApplicationActivation::policyChanges(),
              (std::vector<ActivationPolicy>{ActivationPolicy::regular, ActivationPolicy::accessory}));
    EXPECT_EQ(name(ActivationPolicy::regular), "regular");

    desktop.deactivate();
    ApplicationActivation::activate(true);
    EXPECT_EQ(desktop.frontProcess(), eventservices::currentProcessIdentifier());
    EXPECT_EQ(ApplicationActivation::activationCount(), 1u);
    ApplicationActivation::reset();
}

}  // namespace
}  // namespace corvaline::desktop
