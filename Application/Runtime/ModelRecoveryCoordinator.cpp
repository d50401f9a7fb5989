#include "Application/Runtime/ModelRecoveryCoordinator.h"

#include "Application/UI/State/AppState.h"
#include "Backend/BackendConfiguration.h"
#include "Backend/BackendIdentityStore.h"
#include "Diagnostics/DiagnosticLog.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Model/ModelCacheConfiguration.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace corvaline {

namespace {

using DownloadState = ModelDownloadManager::DownloadState;
using DownloadProgress = ModelDownloadManager::DownloadProgress;

constexpr std::string_view downloadingLabel = "Downloading Model";

std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

void logLine(std::string line) {
    DiagnosticLog::log([&line] { return line; });
}

class ManagerOver final : public ModelRecoveryDownloadManaging {
public:
    explicit ManagerOver(std::shared_ptr<ModelDownloadManager> manager) : manager_(std::move(manager)) {}
    DownloadState downloadState() const override { return manager_->downloadState(); }
    StateChangeHandler stateChangeHandler() const override { return manager_->stateChangeHandler(); }
    void setStateChangeHandler(StateChangeHandler handler) override { manager_->setStateChangeHandler(std::move(handler)); }
    Async<void> downloadModels() override { co_await manager_->downloadModels(); }
    Async<void> repairModels() override { co_await manager_->repairModels(); }
    bool areModelsDownloaded() const override { return manager_->areModelsDownloaded(); }
    bool isChosenModelInstalled() const override { return manager_->isChosenModelInstalled(); }
    bool canServeWhileChosenModelInstalls() const override { return manager_->canServeWhileChosenModelInstalls(); }
    std::optional<std::string> chosenModelProblem() const override { return manager_->chosenModelProblem(); }

private:
    std::shared_ptr<ModelDownloadManager> manager_;
};

}  // namespace

std::shared_ptr<ModelRecoveryDownloadManaging> ModelRecoveryDownloadManaging::standard() {
    return over(std::make_shared<ModelDownloadManager>());
}

std::shared_ptr<ModelRecoveryDownloadManaging> ModelRecoveryDownloadManaging::over(std::shared_ptr<ModelDownloadManager> manager) {
    return std::make_shared<ManagerOver>(std::move(manager));
}

using DisplayProgress = ModelRecoveryCoordinator::DisplayProgress;

DisplayProgress DisplayProgress::resting() {
    DisplayProgress progress;
    progress.statusText = "Preparing";
    progress.isFractionDeterminate = true;
    return progress;
}

DisplayProgress DisplayProgress::starting() {
    DisplayProgress progress;
    progress.downloadPhase = ModelDownloadManager::DownloadPhase::preparing;
    progress.statusText = "Preparing download";
    progress.isFractionDeterminate = false;
    progress.attempt = 1;
    return progress;
}

DisplayProgress DisplayProgress::verified() {
    DisplayProgress progress;
    progress.downloadPhase = ModelDownloadManager::DownloadPhase::verifying;
    progress.statusText = "Verified";
    progress.fraction = 1.0;
    progress.isFractionDeterminate = true;
    progress.completedBytes = 1;
    progress.totalBytes = 1;
    return progress;
}

DisplayProgress DisplayProgress::from(const DownloadProgress& report) {
    return DisplayProgress{.downloadPhase = report.phase,
                           .statusText = report.statusText,
                           .fraction = report.fraction,
                           .isFractionDeterminate = report.isFractionDeterminate,
                           .bytesPerSecond = report.bytesPerSecond,
                           .estimatedRemainingSeconds = report.estimatedRemainingSeconds,
                           .completedBytes = report.completedBytes,
                           .totalBytes = report.totalBytes,
                           .completedFileCount = report.completedFileCount,
                           .totalFileCount = report.totalFileCount,
                           .currentFileName = report.currentFileName,
                           .attempt = report.attempt,
                           .maxAttempts = report.maxAttempts,
                           .lastErrorDescription = report.lastErrorDescription};
}

ModelRecoveryCoordinator::AuthorizeBackendIdentityAccess ModelRecoveryCoordinator::defaultAuthorizer() {
    return []() -> Async<void> {
        auto store = BackendIdentityStore::shared();
        co_await store->authorizeIdentityAccess(BackendConfiguration::apiBaseURL());
    };
}

std::shared_ptr<ModelRecoveryCoordinator> ModelRecoveryCoordinator::make(
    std::shared_ptr<AppState> appState, std::shared_ptr<ModelRecoveryDownloadManaging> downloadManager,
    AuthorizeBackendIdentityAccess authorizeBackendIdentityAccess) {
    auto coordinator = std::make_shared<ModelRecoveryCoordinator>(Private{}, std::move(appState), std::move(downloadManager),
                                                                  std::move(authorizeBackendIdentityAccess));
    coordinator->downloadManager_->setStateChangeHandler(
        [weakSelf = std::weak_ptr<ModelRecoveryCoordinator>(coordinator)](const DownloadState& state) {
            if (auto self = weakSelf.lock()) self->applyDownloadState(state);
        });
    return coordinator;
}

ModelRecoveryCoordinator::ModelRecoveryCoordinator(Private, std::shared_ptr<AppState> appState,
                                                   std::shared_ptr<ModelRecoveryDownloadManaging> downloadManager,
                                                   AuthorizeBackendIdentityAccess authorizeBackendIdentityAccess)
    : reason_(Reason::missingModel(), &objectWillChange_),
      phase_(Phase::idle(), &objectWillChange_),
      progress_(DisplayProgress::resting(), &objectWillChange_),
      downloadManager_(std::move(downloadManager)),
      authorizeBackendIdentityAccess_(std::move(authorizeBackendIdentityAccess)),
      appState_(std::move(appState)) {}

void ModelRecoveryCoordinator::prepareForMissingModel(Completion onRecovered) {
    CORVALINE_ASSERT_MAIN_THREAD();
    reason_.set(Reason::missingModel());
    onRecovered_ = std::move(onRecovered);
    hasNotifiedRecovery_ = false;
    if (downloadManager_->areModelsDownloaded()) {
        markCompletedAndNotify();
        return;
    }
    if (activeTask_) {
        applyDownloadState(downloadManager_->downloadState());
        return;
    }
    startDownload(/*repairExistingCache=*/false, /*authorizeIdentityAccess=*/false);
}

void ModelRecoveryCoordinator::prepareForModelLoadFailure(std::string modelName, std::optional<std::string> failureDescription,
                                                          Completion onRecovered) {
    CORVALINE_ASSERT_MAIN_THREAD();
    reason_.set(Reason::modelLoadFailed(modelName, std::move(failureDescription)));
    onRecovered_ = std::move(onRecovered);
    hasNotifiedRecovery_ = false;
    if (activeTask_) {
        applyDownloadState(downloadManager_->downloadState());
        return;
    }
    logLine("[ModelRecovery] Repair starting after model load failure: " + modelName);
    startDownload(/*repairExistingCache=*/true, /*authorizeIdentityAccess=*/false);
}

void ModelRecoveryCoordinator::reportUnmendedLoadFailure(std::string modelName, std::optional<std::string> failureDescription) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const std::string message = failureDescription && !failureDescription->empty()
                                    ? *failureDescription
                                    : modelName + " did not load after its files were repaired";
    reason_.set(Reason::modelLoadFailed(std::move(modelName), std::move(failureDescription)));
    // A recovery of its own: the retry's repair calls the completion kept from the last prepare.
    hasNotifiedRecovery_ = false;
    if (activeTask_) return;
    progress_.set(DisplayProgress::resting());
    phase_.set(Phase::failed(message));
    appState_->setModelRecoveryRequired("Model Download Failed");
    logLine("[ModelRecovery] Load failed again after repair: " + message);
}

bool ModelRecoveryCoordinator::installChosenModel(std::string modelName, InstallEnd onEnded) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (activeTask_) return false;
    logLine("[ModelRecovery] Installing " + modelName + " while the embedded model serves");
    reason_.set(Reason::chosenModelInstall(std::move(modelName)));
    onChosenModelInstallEnded_ = std::move(onEnded);
    startDownload(/*repairExistingCache=*/false, /*authorizeIdentityAccess=*/false);
    return true;
}

bool ModelRecoveryCoordinator::isInstallingChosenModel() const { return activeTask_ && installsChosenModel(); }

void ModelRecoveryCoordinator::reportModelsNotFoundAfterRecovery() {
    CORVALINE_ASSERT_MAIN_THREAD();
    hasNotifiedRecovery_ = false;
    if (activeTask_) return;
    const std::string description =
        ModelDownloadError::failed(ModelCacheConfiguration::primaryModel().name, "Model files not found after recovery download")
            .localizedDescription();
    progress_.set(DisplayProgress::resting());
    phase_.set(Phase::failed(description));
    appState_->setModelRecoveryRequired("Model Download Failed");
    logLine("[ModelRecovery] Download failed: " + description);
}

void ModelRecoveryCoordinator::startDownload(bool repairExistingCache, bool authorizeIdentityAccess) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (activeTask_) return;
    enterInProgressState();
    phase_.set(Phase::downloading());
    progress_.set(DisplayProgress::starting());
    lastProgressLogDate_.reset();
    lastProgressLogSignature_.reset();
    logLine(repairExistingCache ? "[ModelRecovery] Repair starting" : "[ModelRecovery] Download starting");
    activeTask_.emplace(Task<void>::start([weakSelf = weak_from_this(), repairExistingCache, authorizeIdentityAccess] {
        return runDownload(weakSelf, repairExistingCache, authorizeIdentityAccess);
    }));
}

Async<void> ModelRecoveryCoordinator::runDownload(std::weak_ptr<ModelRecoveryCoordinator> weakSelf, bool repairExistingCache,
                                                  bool authorizeIdentityAccess) {
    std::shared_ptr<ModelRecoveryDownloadManaging> manager;
    AuthorizeBackendIdentityAccess authorize;
    {
        auto self = weakSelf.lock();
        if (!self) co_return;
        manager = self->downloadManager_;
        authorize = self->authorizeBackendIdentityAccess_;
    }
    std::optional<ModelDownloadError> downloadError;
    std::optional<std::string> otherError;
    try {
        if (authorizeIdentityAccess && authorize) co_await authorize();
        if (repairExistingCache) {
            co_await manager->repairModels();
        } else {
            co_await manager->downloadModels();
        }
    } catch (const ModelDownloadError& error) {
        downloadError = error;
    } catch (const std::exception& error) {
        otherError = error.what();
    } catch (...) {
        otherError = "Unknown error";
    }

    auto self = weakSelf.lock();
    if (!self) co_return;
    if (self->installsChosenModel()) {
        self->activeTask_.reset();
        self->endChosenModelInstall(*manager, downloadError ? std::optional(downloadError->localizedDescription()) : otherError);
        co_return;
    }
    if (!downloadError && !otherError) {
        if (manager->areModelsDownloaded()) {
            self->activeTask_.reset();
            self->markCompletedAndNotify();
            co_return;
        }
        downloadError = ModelDownloadError::failed(ModelCacheConfiguration::primaryModel().name,
                                                   "Model files not found after recovery download");
    }
    self->activeTask_.reset();
    self->progress_.set(DisplayProgress::resting());
    if (downloadError && downloadError->isCancelled()) {
        self->phase_.set(Phase::idle());
        self->appState_->setModelRecoveryRequired("Model Download Required");
        logLine("[ModelRecovery] Download cancelled");
        co_return;
    }
    const std::string description = downloadError ? downloadError->localizedDescription() : *otherError;
    self->phase_.set(Phase::failed(description));
    self->appState_->setModelRecoveryRequired("Model Download Failed");
    logLine("[ModelRecovery] Download failed: " + description);
}

void ModelRecoveryCoordinator::endChosenModelInstall(const ModelRecoveryDownloadManaging& manager,
                                                     std::optional<std::string> error) {
    const std::string modelName = reason_.value().as<Reason::ChosenModelInstall>()->modelName;
    std::optional<std::string> failure = std::move(error);
    // A chosen model that cannot be had ends the download normally, the embedded model serving.
    if (!failure && !manager.isChosenModelInstalled()) {
        failure = manager.chosenModelProblem().value_or(modelName + " was not installed");
    }
    if (failure) {
        progress_.set(DisplayProgress::resting());
        phase_.set(Phase::failed(*failure));
        logLine("[ModelRecovery] " + modelName + " was not installed, the embedded model serves on: " + *failure);
    } else {
        progress_.set(DisplayProgress::verified());
        phase_.set(Phase::completed());
        logLine("[ModelRecovery] " + modelName + " installed");
    }
    if (InstallEnd ended = onChosenModelInstallEnded_) ended(failure);
}

void ModelRecoveryCoordinator::applyDownloadState(const DownloadState& state) {
    CORVALINE_ASSERT_MAIN_THREAD();
    // While the embedded model serves, the install's own end decides: the manager completes
    // also when the chosen model could not be had.
    if (installsChosenModel() && state.is<DownloadState::Completed>()) return;
    if (const auto* report = state.as<DownloadState::Progress>()) {
        progress_.set(DisplayProgress::from(report->progress));
        phase_.set(Phase::downloading());
        enterInProgressState();
        logProgressIfNeeded(report->progress);
    } else if (state.is<DownloadState::Idle>()) {
        progress_.set(DisplayProgress::resting());
        if (!phase_.value().is<Phase::RepairRequired>()) phase_.set(Phase::idle());
    } else if (state.is<DownloadState::Completed>()) {
        progress_.set(DisplayProgress::verified());
        phase_.set(Phase::completed());
    } else if (state.is<DownloadState::Cancelled>()) {
        progress_.set(DisplayProgress::resting());
        phase_.set(Phase::idle());
    } else if (state.is<DownloadState::Failed>()) {
        progress_.set(DisplayProgress::resting());
        phase_.set(Phase::failed("Download failed. Please try again."));
        if (!installsChosenModel()) appState_->setModelRecoveryRequired("Model Download Failed");
    }
}

void ModelRecoveryCoordinator::markCompletedAndNotify() {
    progress_.set(DisplayProgress::verified());
    phase_.set(Phase::completed());
    logLine("[ModelRecovery] Model files verified after recovery");
    if (hasNotifiedRecovery_) return;
    hasNotifiedRecovery_ = true;
    // Kept until the next prepare replaces it; a copy, as the completion may prepare again.
    if (Completion completion = onRecovered_) completion();
}

void ModelRecoveryCoordinator::enterInProgressState() {
    // The running system keeps its state while the embedded model serves.
    if (installsChosenModel()) return;
    if (appState_->modelRecoveryRequirement().value() == AppState::ModelRecoveryRequirement::modelDownload &&
        appState_->modeLabel().value() == downloadingLabel) {
        return;
    }
    appState_->setModelRecoveryInProgress(std::string(downloadingLabel));
}

std::string ModelRecoveryCoordinator::formatBytes(int64_t bytes) {
    const double value = double(bytes);
    if (bytes < 1024) return std::to_string(bytes) + "B";
    if (bytes < 1'048'576) return formatted("%.1fKB", value / 1024);
    if (bytes < 1'073'741'824) return formatted("%.1fMB", value / 1'048'576);
    return formatted("%.2fGB", value / 1'073'741'824);
}

std::string ModelRecoveryCoordinator::progressLogLine(const DownloadProgress& progress) {
    const std::string bytes =
        formatBytes(progress.completedBytes) + "/" + (progress.totalBytes ? formatBytes(*progress.totalBytes) : "unknown");
    const std::string speed = progress.bytesPerSecond && *progress.bytesPerSecond > 0
                                  ? formatted("%.1fMB/s", *progress.bytesPerSecond / 1'000'000)
                                  : std::string("unknown");
    const std::optional<double>& remaining = progress.estimatedRemainingSeconds;
    const std::string eta =
        remaining && std::isfinite(*remaining) && *remaining >= 0 ? formatted("%.0fs", *remaining) : std::string("unknown");
    return "[ModelRecovery] Download progress: phase=" + std::string(name(progress.phase)) + ", status=\"" +
           progress.statusText + "\", display=" + (progress.isFractionDeterminate ? "determinate" : "indeterminate") +
           ", percent=" + formatted("%.1f", progress.fraction * 100) + "%, bytes=" + bytes +
           ", files=" + std::to_string(progress.completedFileCount) + "/" + std::to_string(progress.totalFileCount) +
           ", currentFile=" + progress.currentFileName.value_or("none") + ", attempt=" + std::to_string(progress.attempt) +
           "/" + std::to_string(progress.maxAttempts) + ", speed=" + speed + ", eta=" + eta +
           ", lastError=" + progress.lastErrorDescription.value_or("none");
}

void ModelRecoveryCoordinator::logProgressIfNeeded(const DownloadProgress& progress) {
    const std::string signature = std::string(name(progress.phase)) + "|" + std::to_string(progress.attempt) + "|" +
                                  progress.currentFileName.value_or("none") + "|" +
                                  progress.lastErrorDescription.value_or("none");
    const Date now = Clock::now();
    if (lastProgressLogDate_ && now.timeIntervalSince(*lastProgressLogDate_) < progressLogThrottleSeconds &&
        lastProgressLogSignature_ == signature) {
        return;
    }
    lastProgressLogDate_ = now;
    lastProgressLogSignature_ = signature;
    DiagnosticLog::log([&] { return progressLogLine(progress); });
}

ModelRecoveryCoordinator::Reason ModelRecoveryCoordinator::Reason::modelLoadFailed(
    std::string modelName, std::optional<std::string> failureDescription) {
    return {ModelLoadFailed{std::move(modelName), std::move(failureDescription)}};
}

ModelRecoveryCoordinator::Reason ModelRecoveryCoordinator::Reason::missingModel() { return {MissingModel{}}; }

ModelRecoveryCoordinator::Reason ModelRecoveryCoordinator::Reason::chosenModelInstall(std::string modelName) {
    return {ChosenModelInstall{std::move(modelName)}};
}

ModelRecoveryCoordinator::Phase ModelRecoveryCoordinator::Phase::failed(std::string message) {
    return {Failed{std::move(message)}};
}

ModelRecoveryCoordinator::Phase ModelRecoveryCoordinator::Phase::idle() { return {Idle{}}; }

ModelRecoveryCoordinator::Phase ModelRecoveryCoordinator::Phase::repairRequired() { return {RepairRequired{}}; }

ModelRecoveryCoordinator::Phase ModelRecoveryCoordinator::Phase::downloading() { return {Downloading{}}; }

ModelRecoveryCoordinator::Phase ModelRecoveryCoordinator::Phase::completed() { return {Completed{}}; }

template class CaseVariant<
    ModelRecoveryCoordinator::Phase::Failed, ModelRecoveryCoordinator::Phase::Idle,
    ModelRecoveryCoordinator::Phase::RepairRequired, ModelRecoveryCoordinator::Phase::Downloading,
    ModelRecoveryCoordinator::Phase::Completed>;

}  // namespace corvaline
