#include "Application/UI/ModelRecovery/ModelRecoveryViewWidget.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"
#include "Application/UI/Windowing/ApplicationWindowPresenter.h"
#include "Platform/Desktop/ApplicationActivation.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Desktop/TopLevelWindowContent.h"
#include "Platform/EventServices/SimulatedEventHost.h"
#include "Tests/Application/UI/ModelRecovery/ModelRecoveryTestSupport.h"
#include "Tests/Application/UI/Settings/SettingsTestSupport.h"

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QWidget>

#include <set>

#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using desktop::ActivationPolicy;
using desktop::ApplicationActivation;
using desktop::Rect;
using desktop::Screen;
using desktop::TopLevelWindow;

class ApplicationWindowPresenterTest : public SettingsTest {
protected:
    ApplicationWindowPresenterTest() {
        world().reset();
        ApplicationActivation::reset();
    }
    ~ApplicationWindowPresenterTest() override {
        presenter.reset();
        harness.settle();
        world().reset();
        ApplicationActivation::reset();
    }
    static desktop::SimulatedDesktop& world() { return desktop::SimulatedDesktop::shared(); }

    ApplicationWindowPresenter::WindowContents contents() {
        return ApplicationWindowPresenter::WindowContents{
            .onboarding =
                [this](std::function<void()> closeWindow) -> QWidget* {
                ++onboardingViews;
                closeOnboarding = std::move(closeWindow);
                return new QWidget;
            },
            // The real settings window, over the test's environment.
            .settings = [this](const std::shared_ptr<AppState>&, const std::shared_ptr<AppSettings>&) -> QWidget* {
                ++settingsViews;
                return new SettingsViewWidget(makeView());
            },
            .modelRecovery = ApplicationWindowPresenter::WindowContents::standard().modelRecovery,
        };
    }

    // The midpoint of a visible frame for a window of `size`.
    static desktop::Point centred(const Rect& visible, desktop::Size size) {
        return {visible.minX() + (visible.size.width - size.width) / 2, visible.minY() + (visible.size.height - size.height) / 2};
    }

    SettingsViewWidget* settingsContent() const {
        return dynamic_cast<SettingsViewWidget*>(desktop::contentWidget(*presenter->settingsWindow()));
    }

    int onboardingViews = 0;
    int settingsViews = 0;
    std::function<void()> closeOnboarding;
    std::shared_ptr<ApplicationWindowPresenter> presenter = ApplicationWindowPresenter::make(appState, settings, contents());
    Events recoveryEvents;
    std::shared_ptr<FakeDownloadManager> downloads = std::make_shared<FakeDownloadManager>(recoveryEvents);
    std::shared_ptr<ModelRecoveryCoordinator> makeCoordinator() {
        return ModelRecoveryCoordinator::make(appState, downloads, []() -> Async<void> { co_return; });
    }
};

TEST_F(ApplicationWindowPresenterTest, EachWindowIsCreatedOnceTitledSizedAndCentredThenBroughtForward) {
    EXPECT_EQ(presenter->onboardingWindow(), nullptr);
    EXPECT_EQ(presenter->settingsWindow(), nullptr);
    EXPECT_EQ(presenter->modelRecoveryWindow(), nullptr);
    const auto coordinator = makeCoordinator();
    struct Window {
        std::function<void()> open;
        std::function<std::shared_ptr<TopLevelWindow>()> window;
        std::string title;
        std::function<desktop::Size()> size;
        desktop::Size minimum;
    };
    auto fixed = [](desktop::Size size) { return [size] { return size; }; };
    const std::vector<Window> windows = {
        {[&] { presenter->openOnboarding(); }, [&] { return presenter->onboardingWindow(); }, "Welcome to Corvaline", fixed({780, 600}), {780, 600}},
        // The settings view's own preferred size, as high as its pages need; its minimum stays 720 x 540.
        {[&] { presenter->openSettings(AppState::SettingsDestination::general); },
         [&] { return presenter->settingsWindow(); },
         "Corvaline Settings",
         [&] { return desktop::Size{760, double(settingsContent()->sizeHint().height())}; },
         {720, 540}},
        {[&] { presenter->openModelRecovery(coordinator); }, [&] { return presenter->modelRecoveryWindow(); }, "Corvaline Model Download", fixed({500, 380}), {500, 380}},
    };
    const Rect visible = world().screens().front().visibleFrame;
    for (const Window& expected : windows) {
        SCOPED_TRACE(expected.title);
        expected.open();
        settle();
        const auto window = expected.window();
        ASSERT_NE(window, nullptr);
        const desktop::TopLevelWindowRecord& record = window->record();
        EXPECT_EQ(record.title, expected.title);
        const desktop::Size size = expected.size();
        EXPECT_EQ(record.frame, (Rect{centred(visible, size), size}));
        EXPECT_EQ(record.contentMinSize, expected.minimum);
        EXPECT_EQ(desktop::toolkitWindow(*window)->size(), QSize(int(size.width), int(size.height)));
        EXPECT_EQ(record.styleMask, desktop::TopLevelWindowStyle::standard);
        EXPECT_FALSE(record.releasedWhenClosed);
        EXPECT_TRUE(record.visible);
        EXPECT_TRUE(record.key);
        EXPECT_EQ(TopLevelWindow::orderedWindows().front().identifier, record.identifier);
        EXPECT_EQ(desktop::toolkitWindow(*window)->windowTitle().toStdString(), expected.title);
        EXPECT_TRUE(desktop::toolkitWindow(*window)->isVisible());
    }
    EXPECT_EQ(world().frontProcess(), eventservices::currentProcessIdentifier()) << "the application came forward";

    // A second open of each brings the same window forward and builds no new content.
    const size_t activations = ApplicationActivation::activationCount();
    for (const Window& expected : windows) {
        const auto before = expected.window();
        expected.open();
        settle();
        EXPECT_EQ(expected.window(), before) << expected.title;
        EXPECT_EQ(TopLevelWindow::orderedWindows().front().identifier, before->identifier());
        EXPECT_TRUE(before->isKeyWindow());
    }
    EXPECT_EQ(onboardingViews, 1);
    EXPECT_EQ(settingsViews, 1);
    EXPECT_EQ(ApplicationActivation::activationCount(), activations + 3);

    // An open model window keeps the coordinator it was created with.
    presenter->openModelRecovery(makeCoordinator());
    const auto* content = dynamic_cast<ModelRecoveryViewWidget*>(desktop::contentWidget(*presenter->modelRecoveryWindow()));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->view().coordinator, coordinator);
}

TEST_F(ApplicationWindowPresenterTest, ASecondSettingsOpenWritesItsDestinationBeforeBringingTheSameWindowForward) {
    presenter->openSettings(AppState::SettingsDestination::general);
    settle();
    const auto window = presenter->settingsWindow();
    ASSERT_NE(settingsContent(), nullptr);
    EXPECT_EQ(settingsContent()->view()->selectedTab().value(), SettingsTab::general);

    settingsContent()->view()->selectTab(SettingsTab::privacy);
    presenter->openSettings(AppState::SettingsDestination::reportIssue);
    EXPECT_EQ(appState->pendingSettingsDestination().value(), AppState::SettingsDestination::reportIssue);
    settle();
    EXPECT_EQ(presenter->settingsWindow(), window);
    EXPECT_EQ(settingsViews, 1);
    EXPECT_EQ(settingsContent()->view()->selectedTab().value(), SettingsTab::support);
    EXPECT_EQ(settingsContent()->view()->supportMode().value(), SettingsSupportMode::reportIssue);
    EXPECT_EQ(appState->pendingSettingsDestination().value(), std::nullopt) << "the window took the destination";
}

TEST_F(ApplicationWindowPresenterTest, TheRecordedPolicyFollowsTheOpenWindows) {
    EXPECT_EQ(ApplicationActivation::activationPolicy(), ActivationPolicy::accessory);
    presenter->openSettings(AppState::SettingsDestination::general);
    presenter->openOnboarding();
    settle();
    EXPECT_EQ(ApplicationActivation::activationPolicy(), ActivationPolicy::regular);

    // The user's close button on the settings window: onboarding is still open.
    const auto settingsWindow = presenter->settingsWindow();
    desktop::toolkitWindow(*settingsWindow)->close();
    settle();
    EXPECT_EQ(presenter->settingsWindow(), nullptr);
    EXPECT_FALSE(settingsWindow->isVisible());
    EXPECT_EQ(ApplicationActivation::activationPolicy(), ActivationPolicy::regular);

    presenter->onboardingWindow()->close();
    settle();
    EXPECT_EQ(presenter->onboardingWindow(), nullptr);
    EXPECT_EQ(ApplicationActivation::activationPolicy(), ActivationPolicy::accessory);
    EXPECT_EQ(ApplicationActivation::policyChanges().back(), ActivationPolicy::accessory);
    EXPECT_TRUE(TopLevelWindow::orderedWindows().empty());

    // Opening again makes a new window.
    presenter->openSettings(AppState::SettingsDestination::general);
    settle();
    EXPECT_NE(presenter->settingsWindow(), nullptr);
    EXPECT_NE(presenter->settingsWindow(), settingsWindow);
    EXPECT_EQ(settingsViews, 2);
    EXPECT_EQ(ApplicationActivation::activationPolicy(), ActivationPolicy::regular);
}

TEST_F(ApplicationWindowPresenterTest, ClosingTheModelWindowForgetsItAndLeavesTheDownloadRunning) {
    presenter->closeModelRecovery();
    EXPECT_TRUE(ApplicationActivation::policyChanges().empty()) << "nothing to close, nothing changes";

    const auto coordinator = makeCoordinator();
    downloads->holdRuns = true;
    coordinator->prepareForMissingModel([] {});
    presenter->openModelRecovery(coordinator);
    settle();
    ASSERT_TRUE(coordinator->hasActiveTask());
    const auto window = presenter->modelRecoveryWindow();

    presenter->closeModelRecovery();
    settle();
    EXPECT_EQ(presenter->modelRecoveryWindow(), nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ApplicationActivation::activationPolicy(), ActivationPolicy::accessory);
    EXPECT_TRUE(coordinator->hasActiveTask());
    EXPECT_TRUE(coordinator->phase().value().is<ModelRecoveryCoordinator::Phase::Downloading>());

    // The user's close button does not stop it either.
    presenter->openModelRecovery(coordinator);
    settle();
    desktop::toolkitWindow(*presenter->modelRecoveryWindow())->close();
    settle();
    EXPECT_EQ(presenter->modelRecoveryWindow(), nullptr);
    EXPECT_TRUE(coordinator->hasActiveTask());
    downloads->runs.releaseOne();
    settle();
    EXPECT_TRUE(coordinator->phase().value().is<ModelRecoveryCoordinator::Phase::Completed>());
}

TEST_F(ApplicationWindowPresenterTest, OnboardingCompletesOnlyWhenItsWindowClosesWithTheFlagSet) {
    struct Case {
        const char* name;
        bool completed;
        bool byTheView;  // the Ready step's own close; otherwise the user's close button
        int expectedCalls;
    };
    const std::vector<Case> cases = {
        {"closed on its first page", false, false, 0},
        {"closed by the view without the flag", false, true, 0},
        {"finished", true, true, 1},
        {"closed by the user after finishing", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setHasCompletedOnboarding(c.completed);
        int calls = 0;
        presenter->setOnOnboardingCompleted([&calls] { ++calls; });
        presenter->openOnboarding();
        settle();
        ASSERT_NE(presenter->onboardingWindow(), nullptr);
        EXPECT_EQ(calls, 0);
        if (c.byTheView) {
            closeOnboarding();
        } else {
            desktop::toolkitWindow(*presenter->onboardingWindow())->close();
        }
        settle();
        EXPECT_EQ(presenter->onboardingWindow(), nullptr);
        EXPECT_EQ(calls, c.expectedCalls);
        // A stale close handler of a window already gone does nothing.
        closeOnboarding();
        EXPECT_EQ(calls, c.expectedCalls);
    }
    EXPECT_EQ(onboardingViews, 4) << "each window gets a fresh onboarding view";

    // Without a handler the close only closes.
    presenter->setOnOnboardingCompleted(nullptr);
    presenter->openOnboarding();
    settle();
    closeOnboarding();
    EXPECT_EQ(presenter->onboardingWindow(), nullptr);
}

TEST_F(ApplicationWindowPresenterTest, SettingsOpensAtItsPreferredSizeWhereGeneralAndAboutNeedNoScrolling) {
    presenter->openSettings(AppState::SettingsDestination::general);
    settle();
    SettingsViewWidget* content = settingsContent();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->size(), content->sizeHint());
    EXPECT_EQ(content->width(), 760);
    EXPECT_GE(content->height(), 600);
    std::set<int> cardWidths;
    for (size_t page = 0; page < allSettingsTabs.size(); ++page) {
        content->sidebarButtons()[page]->click();
        settle();
        const std::string name = content->pageWidget()->objectName().toStdString();
        // A page is its scroll area, or holds one.
        auto* pane = qobject_cast<QScrollArea*>(content->pageWidget());
        if (pane == nullptr) pane = content->pageWidget()->findChild<QScrollArea*>("settingsPane");
        ASSERT_NE(pane, nullptr) << name;
        if (allSettingsTabs[page] == SettingsTab::general || allSettingsTabs[page] == SettingsTab::about) {
            EXPECT_FALSE(pane->verticalScrollBar()->isVisible()) << name << " scrolls";
        }
        QWidget* card = content->pageWidget()->findChild<QWidget*>("settingsCard");
        ASSERT_NE(card, nullptr) << name;
        cardWidths.insert(card->width());
    }
    // The Apps page scrolls: its scroll bar stands in the padding, not in the column.
    EXPECT_EQ(cardWidths.size(), 1u) << "cards keep their width between pages";
}

TEST_F(ApplicationWindowPresenterTest, AWindowOnASecondaryScreenIsCentredOnThatScreensVisibleFrame) {
    const Screen main{.frame = Rect{{0, 0}, {1440, 900}}, .visibleFrame = Rect{{0, 0}, {1440, 875}}};
    const Screen secondary{.frame = Rect{{1440, -200}, {1920, 1080}}, .visibleFrame = Rect{{1440, -150}, {1920, 1030}}};
    world().setScreens({main, secondary});

    presenter->openSettings(AppState::SettingsDestination::general);
    const auto window = presenter->settingsWindow();
    const desktop::Size size = window->frame().size;
    EXPECT_EQ(window->frame().origin, centred(main.visibleFrame, size));
    EXPECT_EQ(window->screen(), main);
    // Before the next turn the window lands on the other screen; the centring one turn later
    // follows it there.
    window->setFrameOrigin({2000, 100});
    EXPECT_EQ(window->screen(), secondary);
    settle();
    EXPECT_EQ(window->frame().origin, centred(secondary.visibleFrame, size));

    // Without screens the window's own centring leaves it where it is.
    world().setScreens({});
    ApplicationWindowPresenter::centerOnScreen(*window);
    EXPECT_EQ(window->frame().origin, centred(secondary.visibleFrame, size));
}

}  // namespace
}  // namespace corvaline::testing
