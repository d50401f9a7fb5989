#include "Application/UI/Windowing/AccessibilityPermissionAlertPresenter.h"

#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Decision = AccessibilityPermissionPresenterDecision;
using desktop::SystemRequest;

class AccessibilityPermissionAlertPresenterTest : public ::testing::Test {
protected:
    AccessibilityPermissionAlertPresenterTest() { desktop().reset(); }
    ~AccessibilityPermissionAlertPresenterTest() override {
        while (desktop().answerAlert(std::nullopt)) {
        }
        executor.runUntilIdle();
        desktop().reset();
    }
    static desktop::SimulatedDesktop& desktop() { return desktop::SimulatedDesktop::shared(); }

    TestExecutor executor;
    std::shared_ptr<AccessibilityPermissionAlertPresenter> presenter = std::make_shared<AccessibilityPermissionAlertPresenter>();
};

TEST_F(AccessibilityPermissionAlertPresenterTest, eachAlertsFirstButtonRetriesAndAnyOtherOutcomeQuits) {
    using Show = std::function<Async<Decision>(AccessibilityPermissionAlertPresenter&)>;
    struct Alert {
        const char* name;
        Show show;
        desktop::Alert shown;
        bool firstButtonOpensSettings;
    };
    const std::vector<Alert> alerts = {
        {"primer", [](auto& p) { return p.showAccessibilityPermissionPrimer(); },
         AccessibilityPermissionAlertPresenter::primerAlert(), false},
        {"stale", [](auto& p) { return p.showStaleTrustAlert(); }, AccessibilityPermissionAlertPresenter::staleTrustAlert(),
         false},
        {"timeout", [](auto& p) { return p.showPermissionTimeoutAlert(); },
         AccessibilityPermissionAlertPresenter::timeoutAlert(), true},
    };
    const SystemRequest openSettings{.kind = SystemRequest::Kind::openURL,
                                     .url = std::string(AccessibilityPermissionAlertPresenter::accessibilitySettingsURL)};
    for (const Alert& alert : alerts) {
        for (std::optional<size_t> answer : {std::optional<size_t>(0), std::optional<size_t>(1), std::optional<size_t>()}) {
            SCOPED_TRACE(std::string(alert.name) + " " + (answer ? std::to_string(*answer) : "none"));
            desktop().reset();
            auto task = Task<Decision>::start([this, show = alert.show]() -> Async<Decision> {
                co_return co_await show(*presenter);
            });
            executor.runUntilIdle();
            ASSERT_EQ(desktop().waitingAlertCount(), 1u);
            EXPECT_EQ(desktop().alerts().at(0).alert, alert.shown);
            ASSERT_TRUE(desktop().answerAlert(answer));
            executor.runUntilIdle();
            const Decision expected = answer == size_t{0} ? Decision::retry : Decision::quit;
            EXPECT_EQ(task.result(), expected);
            const bool opened = alert.firstButtonOpensSettings && expected == Decision::retry;
            EXPECT_EQ(desktop().requests(), opened ? std::vector<SystemRequest>{openSettings} : std::vector<SystemRequest>{});
        }
    }
    EXPECT_EQ(AccessibilityPermissionAlertPresenter::primerAlert().buttons,
              (std::vector<std::string>{"Turn On Text Field & Keyboard Access", "Quit Corvaline"}));
    EXPECT_EQ(AccessibilityPermissionAlertPresenter::staleTrustAlert().buttons,
              (std::vector<std::string>{"I've Refreshed Access", "Quit Corvaline"}));
}

TEST_F(AccessibilityPermissionAlertPresenterTest, settingsAndQuitGoToTheDesktop) {
    presenter->openAccessibilitySettings();
    presenter->terminateApplication();
    EXPECT_EQ(desktop().requests(),
              (std::vector<SystemRequest>{
                  {.kind = SystemRequest::Kind::openURL,
                   .url = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"},
                  {.kind = SystemRequest::Kind::terminate, .url = ""}}));
}

}  // namespace
}  // namespace corvaline
