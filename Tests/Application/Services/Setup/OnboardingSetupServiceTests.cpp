#include "Tests/Application/Services/Setup/OnboardingSetupTestSupport.h"

#include "Diagnostics/DiagnosticLogCapture.h"

#include <cmath>
#include <limits>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Phase = OnboardingSetupDownloadProgress::Phase;
using DownloadState = ModelDownloadManager::DownloadState;

std::vector<std::string> onboardingLines(const DiagnosticLogCapture& capture) {
    std::vector<std::string> lines;
    for (const auto& line : capture.lines()) {
        if (line.rfind("[Onboarding] ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

TEST_F(OnboardingSetupTest, ANewProgressHandlerSeesTheCurrentStateAtOnce) {
    auto service = makeService();
    std::vector<OnboardingSetupDownloadProgress> seen;
    service->setOnDownloadProgress([&](const OnboardingSetupDownloadProgress& progress) { seen.push_back(progress); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].phase, Phase::idle());
    EXPECT_EQ(seen[0].statusText, "Preparing");
    EXPECT_EQ(seen[0].overallProgress, 0);
    EXPECT_TRUE(seen[0].isProgressDeterminate);

    // The manager's handler reads the manager's current state, whatever it is called with.
    manager->state = DownloadState::completed();
    manager->handler(DownloadState::failed());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].phase, Phase::completed());
    EXPECT_EQ(seen[1].statusText, "Download complete");
    EXPECT_EQ(seen[1].overallProgress, 1);
}

TEST_F(OnboardingSetupTest, ProgressReportsMapToWhatTheOnboardingDraws) {
    ModelDownloadManager::DownloadProgress report;
    report.statusText = "Resolving";
    report.fraction = 0.3;
    report.isFractionDeterminate = false;
    report.bytesPerSecond = 2'000'000;
    report.completedBytes = 10;
    report.totalBytes = 100;
    report.currentFileName = "model.db";
    for (double estimate : {-1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        report.estimatedRemainingSeconds = estimate;
        const auto mapped = OnboardingSetupService::mapDownloadState(DownloadState::progress(report));
        EXPECT_EQ(mapped.phase, Phase::downloading(2'000'000, std::nullopt)) << estimate;
        EXPECT_EQ(mapped.overallProgress, 0);
        EXPECT_EQ(mapped.rawProgress, 0.3);
        EXPECT_FALSE(mapped.isProgressDeterminate);
        EXPECT_EQ(mapped.totalBytes, 100);
        EXPECT_EQ(mapped.currentFileName, "model.db");
    }
    report.isFractionDeterminate = true;
    report.estimatedRemainingSeconds = 12;
    const auto determinate = OnboardingSetupService::mapDownloadState(DownloadState::progress(report));
    EXPECT_EQ(determinate.overallProgress, 0.3);
    EXPECT_EQ(determinate.phase, Phase::downloading(2'000'000, 12));

    const auto cancelled = OnboardingSetupService::mapDownloadState(DownloadState::cancelled());
    EXPECT_EQ(cancelled.statusText, "Cancelled");
    EXPECT_EQ(OnboardingSetupService::mapDownloadState(DownloadState::failed()).statusText, "Download failed");
    EXPECT_EQ(cancelled.totalBytes, std::nullopt);
}

TEST_F(OnboardingSetupTest, UnchangedProgressIsLoggedAtMostOnceInTenSeconds) {
    auto service = makeService();
    service->setOnDownloadProgress([](const OnboardingSetupDownloadProgress&) {});
    DiagnosticLogCapture capture;
    const auto report = [&](std::string status, std::optional<std::string> file) {
        ModelDownloadManager::DownloadProgress progress;
        progress.statusText = std::move(status);
        progress.currentFileName = std::move(file);
        progress.attempt = 1;
        progress.maxAttempts = 3;
        manager->report(DownloadState::progress(progress));
    };
    report("Downloading", "a.db");
    report("Downloading", "a.db");
    EXPECT_EQ(onboardingLines(capture).size(), 1u);
    report("Downloading", "b.db");
    EXPECT_EQ(onboardingLines(capture).size(), 2u) << "a changed file logs at once";
    executor.advance(std::chrono::milliseconds(9'999));
    report("Downloading", "b.db");
    EXPECT_EQ(onboardingLines(capture).size(), 2u);
    executor.advance(std::chrono::milliseconds(1));
    report("Downloading", "b.db");
    EXPECT_EQ(onboardingLines(capture).size(), 3u);
    manager->report(DownloadState::completed());
    EXPECT_EQ(onboardingLines(capture).size(), 3u) << "only downloading records are logged";
    EXPECT_EQ(onboardingLines(capture).front(),
              "[Onboarding] Download progress: status=\"Downloading\", display=indeterminate, percent=0.0%, "
              "bytes=0B/unknown, files=0/0, currentFile=a.db, attempt=1/3, speed=unknown, eta=unknown, lastError=none");
}

TEST_F(OnboardingSetupTest, ADownloadRunEndsInOneOfThreeResults) {
    auto service = makeService();
    const auto run = [&] {
        auto task = Task<OnboardingSetupDownloadResult>::start([service] { return service->downloadModels(); });
        executor.runUntilIdle();
        return task.result();
    };

    DiagnosticLogCapture capture;
    manager->runMakesFilesPresent = false;
    EXPECT_EQ(run(), OnboardingSetupDownloadResult::completed(false));
    EXPECT_EQ(onboardingLines(capture).back(), "[Onboarding] Post-download verification: modelsExist=false");

    manager->runError = ModelDownloadError::cancelled();
    EXPECT_EQ(run(), OnboardingSetupDownloadResult::cancelled());

    manager->runError = ModelDownloadError::failed("primary", "The disk is full");
    const OnboardingSetupDownloadResult failed = run();
    ASSERT_TRUE(failed.is<OnboardingSetupDownloadResult::Failed>());
    EXPECT_EQ(failed.as<OnboardingSetupDownloadResult::Failed>()->message,
              ModelDownloadError::failed("primary", "The disk is full").localizedDescription());
    EXPECT_TRUE(onboardingLines(capture).back().starts_with("[Onboarding] Model download FAILED after 0ms: "));

    manager->runError.reset();
    manager->runMakesFilesPresent = true;
    EXPECT_EQ(run(), OnboardingSetupDownloadResult::completed(true));
}

TEST_F(OnboardingSetupTest, TheProbeRunsOffTheMainThread) {
    auto service = makeService();
    probe->answerNext({.canCreateDefaultEventTap = true, .canPostEvents = false, .failure = InputEventAccessProbeFailure::eventPostAccessDenied});
    auto task = Task<InputEventAccessProbeReport>::start([service] { return service->verifyInputEventAccess(); });
    executor.runUntilIdle();
    finishProbes();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(task.result().failure, InputEventAccessProbeFailure::eventPostAccessDenied);
    EXPECT_EQ(probe->calls(), 1);
    EXPECT_TRUE(probe->ranOnlyOffTheMainThread());
}

TEST_F(OnboardingSetupTest, FormatsByteCountsInBinaryUnits) {
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {0, "0B"}, {1023, "1023B"}, {1536, "1.5KB"}, {5 * 1'048'576, "5.0MB"}, {3 * 1'073'741'824LL, "3.00GB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(OnboardingSetupService::formatBytes(bytes), text) << bytes;
}

TEST_F(OnboardingSetupTest, OpensTheAccessibilityListOfThePrivacyPane) {
    auto service = makeService();
    service->openPrivacySettingsPane("Privacy_Accessibility");
    const auto requests = desktop::SimulatedDesktop::shared().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
}

}  // namespace
}  // namespace corvaline::testing
