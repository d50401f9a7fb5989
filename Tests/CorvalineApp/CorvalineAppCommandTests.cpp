#include "Tests/CorvalineApp/CorvalineAppTestSupport.h"

#include "Application/UI/MenuBar/MenuBarStatusItemController.h"
#include "Application/UI/MenuBar/MenuBarViewWidget.h"
#include "Application/UI/Windowing/AccessibilityPermissionAlertPresenter.h"
#include "CorvalineApp/ApplicationCommandShortcuts.h"
#include "Platform/Desktop/Popover.h"
#include "Platform/Desktop/SimulatedWorld.h"
#include "Platform/Desktop/SimulatedWorldWindows.h"
#include "Platform/Desktop/TopLevelWindow.h"
#include "Platform/Desktop/TopLevelWindowContent.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <gmock/gmock.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

#include <cstdlib>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string marker = "CORVALINE_COMPATIBILITY_SMOKE_READY\n";

class CorvalineAppCommandTest : public CorvalineAppTest {
protected:
    MenuBarViewWidget& openPopover() {
        desktop::SimulatedStatusBar::click(app->menuBarController()->statusItem(), desktop::SimulatedStatusBar::Button::left);
        settle();
        MenuBarViewWidget* content = app->menuBarController()->popoverContent();
        EXPECT_TRUE(app->menuBarController()->popover().isShown());
        EXPECT_NE(content, nullptr);
        return *content;
    }

    void press(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        button->click();
        settle();
    }

    QAbstractButton* commandRow(MenuBarViewWidget& content, const QString& title) {
        for (QAbstractButton* button : content.commandButtons()) {
            if (button->accessibleName() == title) return button;
        }
        ADD_FAILURE() << "no command row " << title.toStdString();
        return nullptr;
    }

    std::vector<std::string> openedURLs() const {
        std::vector<std::string> urls;
        for (const auto& request : desktop.requests()) {
            if (request.kind == desktop::SystemRequest::Kind::openURL) urls.push_back(request.url);
        }
        return urls;
    }

    size_t terminationRequests() const {
        size_t count = 0;
        for (const auto& request : desktop.requests()) count += request.kind == desktop::SystemRequest::Kind::terminate;
        return count;
    }
};

TEST_F(CorvalineAppCommandTest, TheReadyMarkerIsWrittenOnceAfterLaunchingOnlyForOneUnderTheTestRunner) {
    using Variables = std::map<std::string, std::string, std::less<>>;
    const std::string smoke(CorvalineAppEnvironment::smokeVariable);
    struct Case {
        std::string name;
        CorvalineAppEnvironment environment;
        bool marker;
    };
    const std::vector<Case> cases{
        {"1 under the runner's bundle variable", underTestRunner({{smoke, "1"}}), true},
        {"1 under the runner's configuration variable",
         CorvalineAppEnvironment{.variables = Variables{{std::string(CorvalineAppEnvironment::testConfigurationVariable), ""},
                                                        {smoke, "1"}}},
         true},
        {"1 outside the runner", outsideTestRunner({{smoke, "1"}}), false},
        {"0", underTestRunner({{smoke, "0"}}), false},
        {"true", underTestRunner({{smoke, "true"}}), false},
        {"empty", underTestRunner({{smoke, ""}}), false},
        {"absent", underTestRunner(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output.clear();
        launch(c.environment);
        EXPECT_THAT(output, IsEmpty()) << "nothing before launching finished";
        app->finishLaunching();
        app->finishLaunching();
        settle();
        if (c.marker) {
            EXPECT_THAT(output, ElementsAre(marker));
        } else {
            EXPECT_THAT(output, IsEmpty());
        }
        app.reset();
        settle();
    }
}

TEST_F(CorvalineAppCommandTest, OnlyOutsideTheTestRunnerDoesTheOrchestratorStart) {
    // Onboarding is not completed: the start road's first step opens the onboarding window.
    launch(underTestRunner({{std::string(CorvalineAppEnvironment::smokeVariable), "1"}}));
    EXPECT_EQ(app->windowPresenter()->onboardingWindow(), nullptr);
    EXPECT_FALSE(app->parts().orchestrator.lock()->isStarting().value());
    app.reset();
    settle();

    launch(outsideTestRunner({{std::string(CorvalineAppEnvironment::smokeVariable), "1"}}));
    EXPECT_NE(app->windowPresenter()->onboardingWindow(), nullptr);
    app->finishLaunching();
    settle();
    EXPECT_THAT(output, IsEmpty());
}

TEST_F(CorvalineAppCommandTest, ACompletedOnboardingStartsTheRoadWithThePresentersWindows) {
    launch(underTestRunner());
    settings->setHasCompletedOnboarding(true);
    downloads->holdRuns = true;  // the download stays in progress

    app->windowPresenter()->onOnboardingCompleted()();
    settle();
    EXPECT_EQ(app->appState()->modeLabel().value(), "Downloading Model");
    EXPECT_NE(app->windowPresenter()->modelRecoveryWindow(), nullptr);
}

TEST_F(CorvalineAppCommandTest, ThePopoverCommandsReachThePresenterTheAlertsAndTheOrchestrator) {
    launch(underTestRunner());
    const std::shared_ptr<AppState>& state = app->appState();

    press(openPopover().primaryButton());  // "Continue Onboarding"
    EXPECT_NE(app->windowPresenter()->onboardingWindow(), nullptr);

    settings->setHasCompletedOnboarding(true);
    for (auto requirement : {AppState::PermissionRequirement::accessibility,
                             AppState::PermissionRequirement::textFieldAccessRefresh}) {
        state->setDisabled("Text Field & Keyboard Access Needed", requirement);
        press(openPopover().primaryButton());
    }
    const std::string settingsURL(AccessibilityPermissionAlertPresenter::accessibilitySettingsURL);
    EXPECT_THAT(openedURLs(), ElementsAre(settingsURL, settingsURL));

    state->setReady();
    press(openPopover().primaryButton());  // "Pause Autocomplete"
    EXPECT_TRUE(settings->autocompletePaused().value());
    settings->setAutocompletePaused(false);

    // Pausing keeps the popover open.
    press(commandRow(*app->menuBarController()->popoverContent(), "Settings"));
    EXPECT_NE(app->windowPresenter()->settingsWindow(), nullptr);
    EXPECT_EQ(state->pendingSettingsDestination().value(), AppState::SettingsDestination::general);

    press(commandRow(openPopover(), "Check for Updates..."));
    EXPECT_EQ(driver->checks, 1);

    state->setModelRecoveryRequired("Model Download Required");
    press(openPopover().primaryButton());
    EXPECT_NE(app->windowPresenter()->modelRecoveryWindow(), nullptr);
}

TEST_F(CorvalineAppCommandTest, CtrlCommaOpensTheGeneralSettingsEvenWhileOnboardingIsOpenAndCtrlQQuits) {
    launch(underTestRunner());
    app->appState()->setPendingSettingsDestination(AppState::SettingsDestination::reportIssue);
    app->windowPresenter()->openOnboarding();
    settle();
    auto shortcuts = ApplicationCommandShortcuts::install({.openSettings = [this] { app->openSettings(); },
                                                           .quit = [this] { app->quit(); }});
    QWidget* onboarding = desktop::contentWidget(*app->windowPresenter()->onboardingWindow());
    ASSERT_NE(onboarding, nullptr);

    auto type = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(onboarding, &event);
        settle();
        return event.isAccepted();
    };
    type(Qt::Key_Comma, Qt::NoModifier);
    type(Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(app->windowPresenter()->settingsWindow(), nullptr) << "only Ctrl+, alone";

    type(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(app->windowPresenter()->settingsWindow(), nullptr);
    EXPECT_EQ(app->appState()->pendingSettingsDestination().value(), AppState::SettingsDestination::general);
    EXPECT_NE(app->windowPresenter()->onboardingWindow(), nullptr);

    EXPECT_EQ(terminationRequests(), 0u);
    type(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(terminationRequests(), 1u);
    EXPECT_EQ(loopEnds, 1);
}

TEST_F(CorvalineAppCommandTest, CtrlQAndCtrlCommaTypedIntoASimulatedApplicationsWindowAreThatApplicationsKeys) {
    launch(underTestRunner());
    auto world = desktop::SimulatedWorld::load(desktop::SimulatedWorld::defaultFile());
    auto windows = desktop::SimulatedWorldWindows::open(world);
    settle();
    auto shortcuts = ApplicationCommandShortcuts::install({.openSettings = [this] { app->openSettings(); },
                                                           .quit = [this] { app->quit(); }});
    QWidget* slack = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "SimulatedWorldWindow" && !slack) slack = widget;
    }
    ASSERT_NE(slack, nullptr);
    EXPECT_FALSE(ApplicationCommandShortcuts::isOwnWindow(slack));

    for (Qt::Key key : {Qt::Key_Q, Qt::Key_Comma}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(slack, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
        QApplication::sendEvent(slack, &release);
        ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        settle();
        EXPECT_TRUE(press.isAccepted()) << "the application's window took the key";
    }
    EXPECT_EQ(terminationRequests(), 0u) << "Ctrl+Q in Slack does not quit Corvaline";
    EXPECT_EQ(loopEnds, 0);
    EXPECT_EQ(app->windowPresenter()->settingsWindow(), nullptr) << "Ctrl+, in Slack opens no settings";

    // From Corvaline's own window the same keys are its commands.
    app->windowPresenter()->openOnboarding();
    settle();
    QWidget* onboarding = desktop::toolkitWindow(*app->windowPresenter()->onboardingWindow());
    EXPECT_TRUE(ApplicationCommandShortcuts::isOwnWindow(onboarding));
    QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier);
    QApplication::sendEvent(desktop::contentWidget(*app->windowPresenter()->onboardingWindow()), &comma);
    settle();
    EXPECT_NE(app->windowPresenter()->settingsWindow(), nullptr);
}

TEST_F(CorvalineAppCommandTest, EscapeClosesThePopover) {
    launch(underTestRunner());
    MenuBarViewWidget& content = openPopover();
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&content, &other);
    settle();
    EXPECT_TRUE(app->menuBarController()->popover().isShown());
    // Also when a row has the keyboard focus: the key goes up to the popover's content.
    ASSERT_FALSE(content.commandButtons().empty());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(content.commandButtons().front(), &escape);
    settle();
    EXPECT_FALSE(app->menuBarController()->popover().isShown());
    EXPECT_FALSE(app->menuBarController()->isMonitoringOutsideClicks());
}

TEST_F(CorvalineAppCommandTest, QuittingEndsTheLoopOnceTheOrchestratorHasCleanedUp) {
    bool cleanedUpFirst = false;
    auto quitting = inputs(outsideTestRunner());
    quitting.endEventLoop = [this, &cleanedUpFirst] {
        ++loopEnds;
        const auto& cleanup = app->parts().orchestrator.lock()->terminationCleanupTask();
        cleanedUpFirst = cleanup && cleanup->isFinished();
    };
    app = CorvalineApp::make(std::move(quitting));
    settle();

    app->quit();
    settle();
    EXPECT_EQ(loopEnds, 1);
    EXPECT_TRUE(cleanedUpFirst);
}

TEST(CorvalineAppEnvironmentTest, TheCurrentEnvironmentIsTheProcesssOwn) {
    ASSERT_EQ(setenv("CORVALINE_ENTRY_PROBE", "a=b", 1), 0);
    const auto environment = CorvalineAppEnvironment::current();
    unsetenv("CORVALINE_ENTRY_PROBE");
    ASSERT_TRUE(environment.variables.contains("CORVALINE_ENTRY_PROBE"));
    EXPECT_EQ(environment.variables.at("CORVALINE_ENTRY_PROBE"), "a=b");
}

}  // namespace
}  // namespace corvaline::testing
