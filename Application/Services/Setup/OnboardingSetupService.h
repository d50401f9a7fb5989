#pragma once

// The onboarding's way to the outside world: the model download manager (presence of the model
// files, the download and its progress), the Accessibility trust check, the input-event access
// probe and the privacy pane of the system settings.
//
//     auto service = OnboardingSetupService::make(OnboardingSetupService::Dependencies::standard());
//     service->setOnDownloadProgress([](const OnboardingSetupDownloadProgress& progress) { ... });
//     OnboardingSetupDownloadResult result = co_await service->downloadModels();
//
// Every state of the manager becomes one OnboardingSetupDownloadProgress, handed to the one
// progress handler; downloading states are also logged, at most one unchanged line per 10
// seconds. The service does not serialize download runs: its one user does. Main thread, except
// the probe, which runs on a worker thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Application/Services/Setup/OnboardingSetupServicing.h"
#include "Platform/Core/Concurrency/Clock.h"

namespace corvaline {

class ModelRecoveryDownloadManaging;
class WorkerPool;

class OnboardingSetupService final : public OnboardingSetupServicing,
                                     public std::enable_shared_from_this<OnboardingSetupService> {
public:
    static constexpr double progressLogThrottleSeconds = 10;
    static constexpr std::string_view privacySettingsURLPrefix = "x-apple.systempreferences:com.apple.preference.security?";

    struct Dependencies {
        std::shared_ptr<ModelRecoveryDownloadManaging> downloadManager;
        std::shared_ptr<OnboardingSetupSettingsProviding> settings;
        std::function<bool()> modelsAreDownloadedProvider;
        std::shared_ptr<AccessibilityTrustRequesting> accessibilityTrustRequester;
        // Callable from any thread; blocks while it probes.
        std::function<InputEventAccessProbeReport()> inputEventAccessProbe;
        // Where the probe runs.
        std::shared_ptr<WorkerPool> probeWorkers;

        // A new manager of the standard model cache and its files check, the shared settings,
        // the trust check that never prompts, the event-access probe on the user-initiated pool.
        static Dependencies standard();
    };

    // Installs the service's handler on the manager (holding the service weakly).
    static std::shared_ptr<OnboardingSetupService> make(Dependencies dependencies);

    const DownloadProgressHandler& onDownloadProgress() const override { return onDownloadProgress_; }
    void setOnDownloadProgress(DownloadProgressHandler handler) override;
    const std::shared_ptr<OnboardingSetupSettingsProviding>& settings() const override { return dependencies_.settings; }
    const std::function<bool()>& modelsAreDownloadedProvider() const override {
        return dependencies_.modelsAreDownloadedProvider;
    }
    const AccessibilityTrustRequesting& accessibilityTrustRequester() const override {
        return *dependencies_.accessibilityTrustRequester;
    }
    ModelDownloadManager::DownloadState downloadState() const override;
    OnboardingSetupDownloadProgress downloadProgress(const ModelDownloadManager::DownloadState& state) const override {
        return mapDownloadState(state);
    }
    Async<OnboardingSetupDownloadResult> downloadModels() override;
    Async<InputEventAccessProbeReport> verifyInputEventAccess() override;
    void openPrivacySettingsPane(const std::string& anchor) override;

    static OnboardingSetupDownloadProgress mapDownloadState(const ModelDownloadManager::DownloadState& state);
    // Binary units: "1023B", "1.5KB", "2.0MB", "3.00GB".
    static std::string formatBytes(int64_t bytes);
    // The progress log's line for one downloading record.
    static std::string progressLogLine(const OnboardingSetupDownloadProgress& progress);

private:
    struct Private {};

public:
    OnboardingSetupService(Private, Dependencies dependencies);

private:
    void managerStateChanged();
    void logDownloadProgressIfNeeded(const OnboardingSetupDownloadProgress& progress);

    Dependencies dependencies_;
    std::optional<Date> lastProgressLogDate_;
    std::optional<std::string> lastProgressLogSignature_;
    DownloadProgressHandler onDownloadProgress_;
};

}  // namespace corvaline
