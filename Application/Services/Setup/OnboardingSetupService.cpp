#include "Application/Services/Setup/OnboardingSetupService.h"

#include "Accessibility/LiveAccessibilityTrustRequester.h"
#include "Application/Runtime/ModelRecoveryCoordinator.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Application/Services/Setup/OnboardingSetupSettingsProviding.h"
#include "Diagnostics/DiagnosticLog.h"
#include "InputEvents/Implementation/InputEventAccessProbe.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/WorkerPool.h"
#include "Platform/Desktop/Workspace.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace corvaline {

namespace {

using DownloadState = ModelDownloadManager::DownloadState;
using Phase = OnboardingSetupDownloadProgress::Phase;

std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

bool isUsableEstimate(const std::optional<double>& seconds) {
    return seconds && std::isfinite(*seconds) && *seconds >= 0;
}

OnboardingSetupDownloadProgress resting(Phase phase, std::string statusText, double fraction) {
    return OnboardingSetupDownloadProgress{.phase = std::move(phase),
                                           .statusText = std::move(statusText),
                                           .overallProgress = fraction,
                                           .rawProgress = fraction,
                                           .isProgressDeterminate = true};
}

double millisecondsSince(Date start) { return Clock::now().timeIntervalSince(start) * 1000; }

}  // namespace

OnboardingSetupService::Dependencies OnboardingSetupService::Dependencies::standard() {
    auto manager = ModelRecoveryDownloadManaging::standard();
    std::weak_ptr<ModelRecoveryDownloadManaging> weakManager = manager;
    return Dependencies{
        .downloadManager = manager,
        .settings = OnboardingSetupSettingsProviding::over(AppSettings::shared()),
        .modelsAreDownloadedProvider =
            [weakManager] {
                CORVALINE_ASSERT_MAIN_THREAD();
                auto manager = weakManager.lock();
                return manager && manager->areModelsDownloaded();
            },
        .accessibilityTrustRequester = std::make_shared<LiveAccessibilityTrustRequester>(),
        .inputEventAccessProbe = [] { return InputEventAccessProbe::evaluate(); },
        .probeWorkers = WorkerPool::userInitiated(),
    };
}

std::shared_ptr<OnboardingSetupService> OnboardingSetupService::make(Dependencies dependencies) {
    auto service = std::make_shared<OnboardingSetupService>(Private{}, std::move(dependencies));
    // The state it is called with is ignored: the manager's current state is what counts.
    service->dependencies_.downloadManager->setStateChangeHandler(
        [weakSelf = std::weak_ptr<OnboardingSetupService>(service)](const DownloadState&) {
            if (auto self = weakSelf.lock()) self->managerStateChanged();
        });
    return service;
}

OnboardingSetupService::OnboardingSetupService(Private, Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {}

ModelDownloadManager::DownloadState OnboardingSetupService::downloadState() const {
    return dependencies_.downloadManager->downloadState();
}

void OnboardingSetupService::setOnDownloadProgress(DownloadProgressHandler handler) {
    CORVALINE_ASSERT_MAIN_THREAD();
    onDownloadProgress_ = std::move(handler);
    const OnboardingSetupDownloadProgress progress = mapDownloadState(downloadState());
    logDownloadProgressIfNeeded(progress);
    if (DownloadProgressHandler current = onDownloadProgress_) current(progress);
}

void OnboardingSetupService::managerStateChanged() {
    CORVALINE_ASSERT_MAIN_THREAD();
    const OnboardingSetupDownloadProgress progress = mapDownloadState(downloadState());
    logDownloadProgressIfNeeded(progress);
    if (DownloadProgressHandler current = onDownloadProgress_) current(progress);
}

OnboardingSetupDownloadProgress OnboardingSetupService::mapDownloadState(const DownloadState& state) {
    if (const auto* report = state.as<DownloadState::Progress>()) {
        const auto& progress = report->progress;
        const std::optional<double> remaining =
            isUsableEstimate(progress.estimatedRemainingSeconds) ? progress.estimatedRemainingSeconds : std::nullopt;
        return OnboardingSetupDownloadProgress{
            .phase = Phase::downloading(progress.bytesPerSecond, remaining),
            .statusText = progress.statusText,
            .overallProgress = progress.isFractionDeterminate ? progress.fraction : 0,
            .rawProgress = progress.fraction,
            .isProgressDeterminate = progress.isFractionDeterminate,
            .completedBytes = progress.completedBytes,
            .totalBytes = progress.totalBytes,
            .completedFileCount = progress.completedFileCount,
            .totalFileCount = progress.totalFileCount,
            .currentFileName = progress.currentFileName,
            .attempt = progress.attempt,
            .maxAttempts = progress.maxAttempts,
            .lastErrorDescription = progress.lastErrorDescription,
        };
    }
    if (state.is<DownloadState::Completed>()) return resting(Phase::completed(), "Download complete", 1);
    if (state.is<DownloadState::Cancelled>()) return resting(Phase::cancelled(), "Cancelled", 0);
    if (state.is<DownloadState::Failed>()) return resting(Phase::failed(), "Download failed", 0);
    return resting(Phase::idle(), "Preparing", 0);
}

std::string OnboardingSetupService::formatBytes(int64_t bytes) { return ModelRecoveryCoordinator::formatBytes(bytes); }

std::string OnboardingSetupService::progressLogLine(const OnboardingSetupDownloadProgress& progress) {
    const auto* downloading = progress.phase.as<Phase::Downloading>();
    const std::optional<double> bytesPerSecond = downloading ? downloading->bytesPerSecond : std::nullopt;
    const std::optional<double> remaining = downloading ? downloading->estimatedRemainingSeconds : std::nullopt;
    const std::string speed = bytesPerSecond && *bytesPerSecond > 0 ? formatted("%.1fMB/s", *bytesPerSecond / 1'000'000)
                                                                    : std::string("unknown");
    const std::string eta = isUsableEstimate(remaining) ? formatted("%.0fs", *remaining) : std::string("unknown");
    return "[Onboarding] Download progress: status=\"" + progress.statusText +
           "\", display=" + (progress.isProgressDeterminate ? "determinate" : "indeterminate") +
           ", percent=" + formatted("%.1f", progress.rawProgress * 100) + "%, bytes=" + formatBytes(progress.completedBytes) +
           "/" + (progress.totalBytes ? formatBytes(*progress.totalBytes) : "unknown") +
           ", files=" + std::to_string(progress.completedFileCount) + "/" + std::to_string(progress.totalFileCount) +
           ", currentFile=" + progress.currentFileName.value_or("none") + ", attempt=" + std::to_string(progress.attempt) +
           "/" + std::to_string(progress.maxAttempts) + ", speed=" + speed + ", eta=" + eta +
           ", lastError=" + progress.lastErrorDescription.value_or("none");
}

void OnboardingSetupService::logDownloadProgressIfNeeded(const OnboardingSetupDownloadProgress& progress) {
    if (!progress.phase.is<Phase::Downloading>()) return;
    const std::string signature = progress.statusText + "|" + std::to_string(progress.attempt) + "|" +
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

Async<OnboardingSetupDownloadResult> OnboardingSetupService::downloadModels() {
    CORVALINE_ASSERT_MAIN_THREAD();
    // The run keeps its service: the manager's state changes during it still reach the handler.
    auto self = shared_from_this();
    const Date start = Clock::now();
    lastProgressLogDate_.reset();
    lastProgressLogSignature_.reset();
    DiagnosticLog::log([] { return std::string("[Onboarding] Model download starting"); });
    std::optional<ModelDownloadError> downloadError;
    std::optional<std::string> otherError;
    try {
        co_await dependencies_.downloadManager->downloadModels();
    } catch (const ModelDownloadError& error) {
        downloadError = error;
    } catch (const std::exception& error) {
        otherError = error.what();
    } catch (...) {
        otherError = "Unknown error";
    }
    const double elapsed = millisecondsSince(start);
    if (!downloadError && !otherError) {
        const bool modelsPresent = dependencies_.modelsAreDownloadedProvider();
        DiagnosticLog::log([&] { return "[Onboarding] Model download completed in " + formatted("%.0f", elapsed) + "ms"; });
        DiagnosticLog::log([&] {
            return std::string("[Onboarding] Post-download verification: modelsExist=") + (modelsPresent ? "true" : "false");
        });
        co_return OnboardingSetupDownloadResult::completed(modelsPresent);
    }
    if (downloadError && downloadError->isCancelled()) {
        DiagnosticLog::log([&] { return "[Onboarding] Model download cancelled after " + formatted("%.0f", elapsed) + "ms"; });
        co_return OnboardingSetupDownloadResult::cancelled();
    }
    const std::string message = downloadError ? downloadError->localizedDescription() : *otherError;
    DiagnosticLog::log([&] {
        return "[Onboarding] Model download FAILED after " + formatted("%.0f", elapsed) + "ms: " + message;
    });
    co_return OnboardingSetupDownloadResult::failed(message);
}

Async<InputEventAccessProbeReport> OnboardingSetupService::verifyInputEventAccess() {
    std::function<InputEventAccessProbeReport()> probe = dependencies_.inputEventAccessProbe;
    std::shared_ptr<WorkerPool> workers = dependencies_.probeWorkers;
    // The probe blocks: it never runs on the main thread.
    auto begin = [&](Continuation<InputEventAccessProbeReport> continuation) {
        workers->submit([probe, continuation] { continuation.resume(probe()); });
    };
    co_return co_await withContinuation<InputEventAccessProbeReport>(begin);
}

void OnboardingSetupService::openPrivacySettingsPane(const std::string& anchor) {
    CORVALINE_ASSERT_MAIN_THREAD();
    // An anchor that makes no URL opens nothing.
    (void)desktop::Workspace::openURL(std::string(privacySettingsURLPrefix) + anchor);
}

}  // namespace corvaline
