#include "Application/Services/Settings/AppSettings.h"
#include "Application/UI/Onboarding/OnboardingSetupViewModel.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"
#include "Tests/Application/Services/Setup/OnboardingSetupTestSupport.h"

#include <cmath>
#include <limits>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Access = OnboardingInputEventAccessState;
using Download = OnboardingModelDownloadState;
using DownloadState = ModelDownloadManager::DownloadState;

class OnboardingSetupViewModelTest : public OnboardingSetupTest {
protected:
    std::shared_ptr<OnboardingSetupViewModel> makeViewModel() {
        return OnboardingSetupViewModel::make(makeService(), temporaryDefaults.defaults());
    }

    Task<bool> confirm(const std::shared_ptr<OnboardingSetupViewModel>& setup) {
        return Task<bool>::start([setup] { return setup->confirmTextFieldAccessReady(); });
    }

    int downloadRuns() const { return static_cast<int>(std::count(events.begin(), events.end(), "download")); }

    TemporaryUserDefaults temporaryDefaults;
};

TEST_F(OnboardingSetupViewModelTest, CreationProbesOnlyWhenTrusted) {
    auto untrusted = makeViewModel();
    executor.runUntilIdle();
    EXPECT_FALSE(untrusted->accessibilityGranted().value());
    EXPECT_EQ(untrusted->inputEventAccessState().value(), Access::notChecked());
    EXPECT_EQ(probe->calls(), 0);

    trust->trusted = true;
    probe->hold();
    auto trusted = makeViewModel();
    executor.runUntilIdle();
    EXPECT_EQ(trusted->inputEventAccessState().value(), Access::checking());
    finishProbes();
    EXPECT_EQ(trusted->inputEventAccessState().value(), Access::available());
    EXPECT_EQ(probe->calls(), 1);
}

TEST_F(OnboardingSetupViewModelTest, LosingTrustCancelsTheRunningProbe) {
    trust->trusted = true;
    probe->hold();
    auto setup = makeViewModel();
    executor.runUntilIdle();
    ASSERT_EQ(setup->inputEventAccessState().value(), Access::checking());

    trust->trusted = false;
    setup->refreshAccessibilityPermission(false);
    EXPECT_EQ(setup->inputEventAccessState().value(), Access::notChecked());
    finishProbes();
    EXPECT_EQ(setup->inputEventAccessState().value(), Access::notChecked()) << "the cancelled probe changes nothing";
    EXPECT_FALSE(setup->accessibilityGranted().value());
}

TEST_F(OnboardingSetupViewModelTest, AProbeThatCanTapButNotPostFails) {
    trust->trusted = true;
    probe->answerNext({.canCreateDefaultEventTap = true, .canPostEvents = false, .failure = InputEventAccessProbeFailure::eventPostAccessDenied});
    auto named = makeViewModel();
    executor.runUntilIdle();
    finishProbes();
    EXPECT_EQ(named->inputEventAccessState().value(), Access::failed(InputEventAccessProbeFailure::eventPostAccessDenied));

    probe->answerNext({.canCreateDefaultEventTap = true, .canPostEvents = false, .failure = std::nullopt});
    auto unnamed = makeViewModel();
    executor.runUntilIdle();
    finishProbes();
    EXPECT_EQ(unnamed->inputEventAccessState().value(), Access::failed(std::nullopt));
}

TEST_F(OnboardingSetupViewModelTest, ConfirmingAccessAnswersAtOnceWaitsOrProbes) {
    trust->trusted = true;
    auto setup = makeViewModel();
    executor.runUntilIdle();
    finishProbes();
    ASSERT_EQ(setup->inputEventAccessState().value(), Access::available());

    // Available: at once, no probe.
    auto atOnce = confirm(setup);
    executor.runUntilIdle();
    ASSERT_TRUE(atOnce.isFinished());
    EXPECT_TRUE(atOnce.result());
    EXPECT_EQ(probe->calls(), 1);

    // Checking: waits for the running probe, and starts none of its own.
    probe->hold();
    setup->requestAccessibilityPermission();  // trust was granted and checked: nothing new
    trust->trusted = false;
    setup->refreshAccessibilityPermission(false);
    trust->trusted = true;
    setup->refreshAccessibilityPermission(false);  // a new probe, held
    executor.runUntilIdle();
    ASSERT_EQ(setup->inputEventAccessState().value(), Access::checking());
    auto waiting = confirm(setup);
    executor.runUntilIdle();
    EXPECT_FALSE(waiting.isFinished());
    probe->answerNext({.canCreateDefaultEventTap = false, .canPostEvents = false, .failure = InputEventAccessProbeFailure::eventTapCreationFailed});
    finishProbes();
    ASSERT_TRUE(waiting.isFinished());
    EXPECT_FALSE(waiting.result());
    EXPECT_EQ(probe->calls(), 2);

    // Failed: probes itself.
    auto probing = confirm(setup);
    executor.runUntilIdle();
    finishProbes();
    ASSERT_TRUE(probing.isFinished());
    EXPECT_TRUE(probing.result());
    EXPECT_EQ(probe->calls(), 3);

    trust->trusted = false;
    auto untrusted = confirm(setup);
    executor.runUntilIdle();
    EXPECT_FALSE(untrusted.result());
}

TEST_F(OnboardingSetupViewModelTest, AFailedProbeIsRetriedWhenTheUserComesBackFromTheSettings) {
    trust->trusted = true;
    probe->answerNext({.canCreateDefaultEventTap = false, .canPostEvents = false, .failure = InputEventAccessProbeFailure::eventTapCreationFailed});
    auto setup = makeViewModel();
    executor.runUntilIdle();
    finishProbes();
    ASSERT_TRUE(setup->inputEventAccessState().value().is<Access::Failed>());

    setup->requestAccessibilityPermission();
    executor.runUntilIdle();
    EXPECT_EQ(probe->calls(), 1) << "armed, not run";
    setup->refreshAccessibilityPermission(false);
    executor.runUntilIdle();
    EXPECT_EQ(probe->calls(), 1);
    setup->refreshAccessibilityPermission(true);
    executor.runUntilIdle();
    finishProbes();
    EXPECT_EQ(probe->calls(), 2);
    EXPECT_EQ(setup->inputEventAccessState().value(), Access::available());
}

TEST_F(OnboardingSetupViewModelTest, ProgressLabelsFollowTheDownload) {
    auto setup = makeViewModel();
    manager->holdRuns = true;
    EXPECT_FALSE(setup->prepareDownloadStep());
    EXPECT_EQ(setup->downloadProgressLabel(), "Preparing download");

    manager->report(progress("Resolving the release", 0.1, false));
    EXPECT_EQ(setup->downloadProgressLabel(), "Resolving the release");
    EXPECT_EQ(setup->downloadState().value(), Download::downloading("Resolving the release", std::nullopt, std::nullopt));

    ModelDownloadManager::DownloadProgress report;
    report.statusText = "Downloading";
    report.fraction = 0.425;
    report.isFractionDeterminate = true;
    report.bytesPerSecond = 2'500'000;
    report.estimatedRemainingSeconds = 125;
    manager->report(DownloadState::progress(report));
    EXPECT_EQ(setup->downloadProgressLabel(), "42.5%");
    EXPECT_EQ(setup->downloadState().value(), Download::downloading("Downloading", "2.5 MB/s", "2m 5s"));

    manager->report(progress("Verifying", 1.0, true));
    EXPECT_EQ(setup->downloadProgressLabel(), "99.9%") << "a running download never reads 100%";

    manager->report(DownloadState::completed());
    EXPECT_EQ(setup->downloadProgressLabel(), "100%");
    EXPECT_EQ(setup->downloadState().value(), Download::completed());
}

TEST_F(OnboardingSetupViewModelTest, AFractionThatIsNotFiniteReadsAsNothingDone) {
    auto setup = makeViewModel();
    for (double fraction : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        manager->report(progress("Downloading", fraction, true));
        EXPECT_EQ(setup->downloadProgressLabel(), "0.0%") << fraction;
        EXPECT_EQ(setup->overallProgress().value(), 0) << fraction;
    }
    manager->report(DownloadState::failed());
    EXPECT_EQ(setup->downloadProgressLabel(), "0%");
}

TEST_F(OnboardingSetupViewModelTest, ACancelledRunReturnsToIdleWithoutAnError) {
    auto setup = makeViewModel();
    manager->runError = ModelDownloadError::cancelled();
    setup->startDownload();
    executor.runUntilIdle();
    EXPECT_EQ(setup->downloadState().value(), Download::idle());
    EXPECT_EQ(setup->overallProgress().value(), 0);
    EXPECT_TRUE(setup->isProgressDeterminate().value());
    EXPECT_EQ(setup->downloadError().value(), std::nullopt);
    EXPECT_FALSE(setup->isDownloadRunning());
}

TEST_F(OnboardingSetupViewModelTest, ARunWithoutModelFilesOrAFailureSetsTheError) {
    auto setup = makeViewModel();
    manager->runMakesFilesPresent = false;
    setup->startDownload();
    executor.runUntilIdle();
    EXPECT_EQ(setup->downloadError().value(), "Download completed but models not found on disk. Please try again.");

    manager->runError = ModelDownloadError::failed("primary", "No network");
    setup->startDownload();
    EXPECT_EQ(setup->downloadError().value(), std::nullopt) << "cleared by the retry";
    executor.runUntilIdle();
    EXPECT_EQ(setup->downloadError().value(), ModelDownloadError::failed("primary", "No network").localizedDescription());
}

TEST_F(OnboardingSetupViewModelTest, BackAndForwardDuringADownloadStartOneRun) {
    auto setup = makeViewModel();
    manager->holdRuns = true;
    EXPECT_FALSE(setup->prepareDownloadStep());
    executor.runUntilIdle();
    manager->report(progress("Downloading", 0.5, true));

    // The Model page comes on screen again, twice, and the retry button is pressed.
    EXPECT_FALSE(setup->prepareDownloadStep());
    EXPECT_FALSE(setup->prepareDownloadStep());
    setup->startDownload();
    executor.runUntilIdle();
    EXPECT_EQ(downloadRuns(), 1);
    EXPECT_EQ(setup->downloadProgressLabel(), "50.0%") << "the run's progress keeps showing";

    // A run that failed can be retried.
    manager->runError = ModelDownloadError::failed("primary", "No network");
    manager->runs.releaseOne();
    executor.runUntilIdle();
    ASSERT_FALSE(setup->isDownloadRunning());
    manager->holdRuns = false;
    manager->runError.reset();
    EXPECT_FALSE(setup->prepareDownloadStep());
    executor.runUntilIdle();
    EXPECT_EQ(downloadRuns(), 2);
    EXPECT_TRUE(setup->prepareDownloadStep());
    EXPECT_EQ(setup->downloadState().value(), Download::completed());
}

TEST_F(OnboardingSetupViewModelTest, CompletingOnboardingNeedsTheModelFiles) {
    auto setup = makeViewModel();
    EXPECT_FALSE(setup->completeOnboarding());
    EXPECT_EQ(setup->downloadError().value(), "Models not found. Please retry the download.");
    EXPECT_EQ(temporaryDefaults.reopen()->flag(AppSettings::hasCompletedOnboardingKey), std::nullopt);

    manager->filesPresent = true;
    EXPECT_TRUE(setup->completeOnboarding());
    EXPECT_EQ(temporaryDefaults.reopen()->flag(AppSettings::hasCompletedOnboardingKey), true);
}

TEST_F(OnboardingSetupViewModelTest, FormatsRemainingTime) {
    const std::vector<std::pair<std::optional<double>, std::optional<std::string>>> cases = {
        {59.9, "59s"},
        {60, "1m 0s"},
        {125, "2m 5s"},
        {3'600, "1h 0m"},
        {3'725, "1h 2m"},
        {0, "0s"},
        {-1, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nan(""), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(OnboardingSetupViewModel::formatETA(seconds), text) << seconds.value_or(-42);
    }
}

}  // namespace
}  // namespace corvaline::testing
