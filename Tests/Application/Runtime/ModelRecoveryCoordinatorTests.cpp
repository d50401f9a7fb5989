#include "Tests/Application/Runtime/OrchestratorTestSupport.h"

#include "Platform/Model/ModelCacheConfiguration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using Phase = ModelRecoveryCoordinator::Phase;
using DisplayProgress = ModelRecoveryCoordinator::DisplayProgress;
using DownloadState = ModelDownloadManager::DownloadState;
using namespace std::chrono_literals;

class ModelRecoveryTest : public ::testing::Test {
protected:
    std::vector<std::string> recoveryLines() const {
        std::vector<std::string> lines;
        for (const auto& line : capture.lines()) {
            if (line.rfind("[ModelRecovery] ", 0) == 0) lines.push_back(line);
        }
        return lines;
    }

    TestExecutor executor;
    DiagnosticLogCapture capture;
    Events events;
    std::shared_ptr<AppState> appState = std::make_shared<AppState>();
    std::shared_ptr<FakeDownloadManager> downloads = std::make_shared<FakeDownloadManager>(events);
    int authorizations = 0;
    std::optional<std::string> authorizationFailure;
    std::shared_ptr<ModelRecoveryCoordinator> coordinator = ModelRecoveryCoordinator::make(
        appState, downloads, [this]() -> Async<void> {
            ++authorizations;
            events.push_back("authorize");
            if (authorizationFailure) throw std::runtime_error(*authorizationFailure);
            co_return;
        });
};

TEST_F(ModelRecoveryTest, presentFilesCallTheCompletionBeforeThePrepareReturnsAndStartNothing) {
    downloads->filesPresent = true;
    int recovered = 0;
    coordinator->prepareForMissingModel([&] { ++recovered; });
    EXPECT_EQ(recovered, 1);
    EXPECT_FALSE(coordinator->hasActiveTask());
    EXPECT_EQ(coordinator->phase().value(), Phase::completed());
    EXPECT_EQ(coordinator->progress().value(), DisplayProgress::verified());
    executor.runUntilIdle();
    EXPECT_TRUE(events.empty());
}

TEST_F(ModelRecoveryTest, theChosenModelsInstallLeavesTheRunStateAloneAndARecoveryThatComesMeanwhileTakesItOver) {
    appState->setReady();
    downloads->holdRuns = true;
    std::vector<std::optional<std::string>> ended;
    EXPECT_TRUE(coordinator->installChosenModel("tiny-lab/TinyChat-1M", [&](std::optional<std::string> failure) {
        ended.push_back(std::move(failure));
    }));
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("download"));
    EXPECT_TRUE(coordinator->isInstallingChosenModel());
    EXPECT_FALSE(coordinator->installChosenModel("tiny-lab/TinyChat-1M", [](std::optional<std::string>) {}));
    // Every report shows in the window, none in the run state: not even a failed one, nor the
    // completion the manager reports when the chosen model could not be had.
    for (const DownloadState& state : {DownloadState::progress({.statusText = "Downloading model.safetensors"}),
                                       DownloadState::failed(), DownloadState::completed()}) {
        downloads->report(state);
        EXPECT_EQ(appState->status().value(), AppState::Status::ready);
        EXPECT_EQ(appState->modelRecoveryRequirement().value(), std::nullopt);
    }
    EXPECT_EQ(coordinator->phase().value(), Phase::failed("Download failed. Please try again."));
    downloads->runChosenProblem = "the hub refused it (403)";
    downloads->runs.releaseOne();
    executor.runUntilIdle();
    EXPECT_THAT(ended, ElementsAre(std::optional<std::string>("the hub refused it (403)")));
    EXPECT_EQ(coordinator->phase().value(), Phase::failed("the hub refused it (403)"));
    EXPECT_FALSE(coordinator->isInstallingChosenModel());
    EXPECT_EQ(appState->status().value(), AppState::Status::ready);

    // A recovery prepared while an install runs joins its download and ends as a recovery.
    downloads->runChosenProblem.reset();
    coordinator->startDownload(/*repairExistingCache=*/false, /*authorizeIdentityAccess=*/false);
    int recovered = 0;
    coordinator->prepareForModelLoadFailure("tiny-lab/TinyChat-1M", "gone", [&] { ++recovered; });
    EXPECT_FALSE(coordinator->isInstallingChosenModel());
    executor.runUntilIdle();
    downloads->report(DownloadState::progress({.statusText = "Downloading model.safetensors"}));
    EXPECT_EQ(appState->modeLabel().value(), "Downloading Model");
    downloads->runs.releaseOne();
    executor.runUntilIdle();
    EXPECT_EQ(recovered, 1);
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_THAT(events, ElementsAre("download", "download"));
}

TEST_F(ModelRecoveryTest, aSecondPrepareDuringARunReplacesTheCompletionWhichIsCalledOnce) {
    downloads->holdRuns = true;
    int first = 0, second = 0;
    coordinator->prepareForMissingModel([&] { ++first; });
    executor.runUntilIdle();
    EXPECT_EQ(appState->modeLabel().value(), "Downloading Model");
    EXPECT_EQ(coordinator->phase().value(), Phase::downloading());
    coordinator->prepareForModelLoadFailure("english-trigram", "truncated", [&] { ++second; });
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("download"));

    // The manager's completed report alone calls nothing.
    downloads->report(DownloadState::completed());
    EXPECT_EQ(coordinator->phase().value(), Phase::completed());
    EXPECT_EQ(second, 0);
    downloads->runs.releaseOne();
    executor.runUntilIdle();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(coordinator->hasActiveTask());
    EXPECT_EQ(recoveryLines(), (std::vector<std::string>{"[ModelRecovery] Download starting",
                                                         "[ModelRecovery] Model files verified after recovery"}));
}

TEST_F(ModelRecoveryTest, aRunEndingWithoutTheFilesOrWithAnErrorFailsAndACancelledOneRestsIdle) {
    const std::string model = ModelCacheConfiguration::primaryModel().name;
    struct Case {
        std::string name;
        bool makesFiles;
        std::optional<ModelDownloadError> error;
        Phase phase;
        std::string label;
        std::string logged;
    };
    const std::string notFound = ModelDownloadError::failed(model, "Model files not found after recovery download").localizedDescription();
    const std::string checksum = ModelDownloadError::failed(model, "checksum mismatch").localizedDescription();
    const std::vector<Case> cases = {
        {"no files", false, std::nullopt, Phase::failed(notFound), "Model Download Failed",
         "[ModelRecovery] Download failed: " + notFound},
        {"error", false, ModelDownloadError::failed(model, "checksum mismatch"), Phase::failed(checksum),
         "Model Download Failed", "[ModelRecovery] Download failed: " + checksum},
        {"cancelled", false, ModelDownloadError::cancelled(), Phase::idle(), "Model Download Required",
         "[ModelRecovery] Download cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        downloads->runMakesFilesPresent = c.makesFiles;
        downloads->runError = c.error;
        int recovered = 0;
        capture.clear();
        coordinator->prepareForMissingModel([&] { ++recovered; });
        executor.runUntilIdle();
        EXPECT_EQ(recovered, 0);
        EXPECT_EQ(coordinator->phase().value(), c.phase);
        EXPECT_EQ(coordinator->progress().value(), DisplayProgress::resting());
        EXPECT_EQ(appState->modeLabel().value(), c.label);
        EXPECT_EQ(appState->modelRecoveryRequirement().value(), AppState::ModelRecoveryRequirement::modelDownload);
        EXPECT_EQ(recoveryLines().back(), c.logged);
        EXPECT_FALSE(coordinator->hasActiveTask());
    }
}

TEST_F(ModelRecoveryTest, onlyTheWindowsDownloadAndRetryAuthorizeTheIdentity) {
    downloads->runMakesFilesPresent = false;
    downloads->runError = ModelDownloadError::failed("m", "offline");
    coordinator->prepareForMissingModel([] {});
    executor.runUntilIdle();
    coordinator->prepareForModelLoadFailure("m", std::nullopt, [] {});
    executor.runUntilIdle();
    coordinator->startDownload(/*repairExistingCache=*/true, /*authorizeIdentityAccess=*/false);  // "Repair Model"
    executor.runUntilIdle();
    EXPECT_EQ(authorizations, 0);
    coordinator->startDownload(false, true);  // "Download Model"
    coordinator->startDownload(false, true);  // a second press while it runs: ignored
    executor.runUntilIdle();
    EXPECT_EQ(authorizations, 1);
    EXPECT_THAT(events, ElementsAre("download", "repair", "repair", "authorize", "download"));

    // A refused authorization fails the attempt before any download.
    authorizationFailure = "The identity could not be read.";
    coordinator->startDownload(true, true);  // "Repair Again"
    executor.runUntilIdle();
    EXPECT_EQ(events.back(), "authorize");
    EXPECT_EQ(coordinator->phase().value(), Phase::failed("The identity could not be read."));
}

TEST_F(ModelRecoveryTest, managerStatesMapOntoThePhaseAndAFailedReportShowsTheFixedText) {
    downloads->holdRuns = true;
    coordinator->prepareForMissingModel([] {});
    executor.runUntilIdle();
    downloads->report(DownloadState::failed());
    EXPECT_EQ(coordinator->phase().value(), Phase::failed("Download failed. Please try again."));
    EXPECT_EQ(appState->modeLabel().value(), "Model Download Failed");
    downloads->report(DownloadState::cancelled());
    EXPECT_EQ(coordinator->phase().value(), Phase::idle());
    downloads->report(DownloadState::progress({.phase = ModelDownloadManager::DownloadPhase::downloading, .statusText = "x"}));
    EXPECT_EQ(coordinator->phase().value(), Phase::downloading());
    EXPECT_EQ(appState->modeLabel().value(), "Downloading Model");
    downloads->report(DownloadState::idle());
    EXPECT_EQ(coordinator->phase().value(), Phase::idle());
    EXPECT_EQ(coordinator->progress().value(), DisplayProgress::resting());
    downloads->runs.releaseOne();
    executor.runUntilIdle();
}

TEST_F(ModelRecoveryTest, progressLinesWithAnUnchangedSignatureAreThrottledForTenSeconds) {
    downloads->holdRuns = true;
    coordinator->prepareForMissingModel([] {});
    executor.runUntilIdle();
    capture.clear();
    ModelDownloadManager::DownloadProgress progress{.phase = ModelDownloadManager::DownloadPhase::downloading,
                                                    .statusText = "Downloading",
                                                    .fraction = 0.4567,
                                                    .isFractionDeterminate = true,
                                                    .bytesPerSecond = 2'500'000,
                                                    .estimatedRemainingSeconds = 41.6,
                                                    .completedBytes = 1536,
                                                    .totalBytes = 3 * 1'048'576,
                                                    .completedFileCount = 1,
                                                    .totalFileCount = 2,
                                                    .currentFileName = "database.db",
                                                    .attempt = 1,
                                                    .maxAttempts = 3};
    downloads->report(DownloadState::progress(progress));
    EXPECT_EQ(coordinator->progress().value(), DisplayProgress::from(progress));
    executor.advance(9s);
    progress.fraction = 0.5;
    downloads->report(DownloadState::progress(progress));  // within 10 s, same signature
    progress.attempt = 2;
    downloads->report(DownloadState::progress(progress));  // a new attempt logs at once
    executor.advance(10s);
    downloads->report(DownloadState::progress(progress));  // 10 s later, same signature
    progress.bytesPerSecond.reset();
    progress.estimatedRemainingSeconds = -1;
    progress.totalBytes.reset();
    progress.currentFileName.reset();
    progress.lastErrorDescription = "timed out";
    downloads->report(DownloadState::progress(progress));
    EXPECT_EQ(recoveryLines(),
              (std::vector<std::string>{
                  "[ModelRecovery] Download progress: phase=downloading, status=\"Downloading\", display=determinate, "
                  "percent=45.7%, bytes=1.5KB/3.0MB, files=1/2, currentFile=database.db, attempt=1/3, speed=2.5MB/s, "
                  "eta=42s, lastError=none",
                  "[ModelRecovery] Download progress: phase=downloading, status=\"Downloading\", display=determinate, "
                  "percent=50.0%, bytes=1.5KB/3.0MB, files=1/2, currentFile=database.db, attempt=2/3, speed=2.5MB/s, "
                  "eta=42s, lastError=none",
                  "[ModelRecovery] Download progress: phase=downloading, status=\"Downloading\", display=determinate, "
                  "percent=50.0%, bytes=1.5KB/3.0MB, files=1/2, currentFile=database.db, attempt=2/3, speed=2.5MB/s, "
                  "eta=42s, lastError=none",
                  "[ModelRecovery] Download progress: phase=downloading, status=\"Downloading\", display=determinate, "
                  "percent=50.0%, bytes=1.5KB/unknown, files=1/2, currentFile=none, attempt=2/3, speed=unknown, "
                  "eta=unknown, lastError=timed out"}));
    EXPECT_EQ(ModelRecoveryCoordinator::formatBytes(1023), "1023B");
    EXPECT_EQ(ModelRecoveryCoordinator::formatBytes(int64_t{5} * 1'073'741'824 / 4), "1.25GB");
    downloads->runs.releaseOne();
    executor.runUntilIdle();
}

TEST_F(ModelRecoveryTest, theCoordinatorGoneItsHandlerAndTaskDoNothing) {
    downloads->holdRuns = true;
    coordinator->prepareForMissingModel([] {});
    executor.runUntilIdle();
    coordinator.reset();
    downloads->report(DownloadState::failed());
    downloads->runs.releaseOne();
    executor.runUntilIdle();
    EXPECT_EQ(appState->modeLabel().value(), "Downloading Model");
}

}  // namespace
}  // namespace corvaline::testing
