#include "Tests/Application/Runtime/OrchestratorTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using Decision = AccessibilityPermissionPresenterDecision;
using namespace std::chrono_literals;

class PermissionCoordinatorTest : public ::testing::Test {
protected:
    std::vector<std::string> appLines() const { return roadLines(capture); }

    TestExecutor executor;
    DiagnosticLogCapture capture;
    Events events;
    std::shared_ptr<ScriptedPermissionPresenter> presenter = std::make_shared<ScriptedPermissionPresenter>(events);
    bool trusted = false;
    int checks = 0;
    int retries = 0;
    std::shared_ptr<AccessibilityPermissionCoordinator> coordinator =
        AccessibilityPermissionCoordinator::make(presenter, [this] {
            ++checks;
            return trusted;
        });
};

TEST_F(PermissionCoordinatorTest, aSecondRequestWhilePollingOrWhileAnAlertIsUpStartsNothing) {
    presenter->decisions = {Decision::retry};
    coordinator->requestAndWait(false, [this] { ++retries; });
    // The primer is not up yet, but a second request is already refused.
    coordinator->requestAndWait(false, [this] { retries += 100; });
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("primer", "openSettings"));
    coordinator->startTrustPolling("[App] second", [this] { retries += 100; });
    executor.advance(3s);
    trusted = true;
    executor.advance(1s);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(appLines(), (std::vector<std::string>{
                              "[App] Accessibility permission alert already showing",
                              "[App] Opened Accessibility settings, polling for Text Field & Keyboard Access...",
                              "[App] Accessibility permission polling already active",
                              "[App] Accessibility permission granted, retrying startup"}));
}

TEST_F(PermissionCoordinatorTest, cancellingThePollingEndsItWithoutATimeOutAlertAfterOneLastCheck) {
    coordinator->startTrustPolling("[App] polling", [this] { ++retries; });
    executor.advance(10s);
    EXPECT_EQ(checks, 11);
    coordinator->cancelPolling();
    EXPECT_FALSE(coordinator->hasPollingTask());
    executor.runUntilIdle();
    // The sleep cut short is followed by one more check.
    EXPECT_EQ(checks, 12);
    executor.advance(400s);
    EXPECT_EQ(checks, 12);
    EXPECT_EQ(retries, 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(PermissionCoordinatorTest, quittingThePrimerTerminatesAndARefreshRetriesWithoutPolling) {
    presenter->decisions = {Decision::quit, Decision::retry};
    coordinator->requestAndWait(false, [this] { ++retries; });
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("primer", "terminate"));
    coordinator->showStaleTrustAlert([this] { ++retries; });
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("primer", "terminate", "openSettings", "staleTrust"));
    EXPECT_EQ(retries, 1);
    EXPECT_FALSE(coordinator->hasPollingTask());
    EXPECT_EQ(checks, 0);
}

TEST_F(PermissionCoordinatorTest, theCoordinatorGonePollingEnds) {
    coordinator->startTrustPolling("[App] polling", [this] { ++retries; });
    executor.advance(2s);
    coordinator.reset();
    trusted = true;
    executor.advance(5s);
    EXPECT_EQ(retries, 0);
}

}  // namespace
}  // namespace corvaline::testing
