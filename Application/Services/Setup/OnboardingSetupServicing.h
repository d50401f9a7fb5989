#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Application/Services/Setup/OnboardingSetupDownloadProgress.h"
#include "InputEvents/Models/InputEventAccessProbeReport.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Model/ModelDownloadManager.h"

namespace corvaline {

class AccessibilityTrustRequesting;
class OnboardingSetupSettingsProviding;

// What the setup view model reaches of the onboarding's setup service. Main thread.
class OnboardingSetupServicing {
public:
    using DownloadProgressHandler = std::function<void(const OnboardingSetupDownloadProgress& progress)>;

    virtual ~OnboardingSetupServicing() = default;

    virtual const DownloadProgressHandler& onDownloadProgress() const = 0;
    // Stores the handler and calls it at once with the manager's current state.
    virtual void setOnDownloadProgress(DownloadProgressHandler handler) = 0;
    virtual const std::shared_ptr<OnboardingSetupSettingsProviding>& settings() const = 0;
    // Whether the model files are present and complete; answers at once.
    virtual const std::function<bool()>& modelsAreDownloadedProvider() const = 0;
    virtual const AccessibilityTrustRequesting& accessibilityTrustRequester() const = 0;
    // The manager's current state, and the record one state maps to.
    virtual ModelDownloadManager::DownloadState downloadState() const = 0;
    virtual OnboardingSetupDownloadProgress downloadProgress(const ModelDownloadManager::DownloadState& state) const = 0;
    // Never throws.
    virtual Async<OnboardingSetupDownloadResult> downloadModels() = 0;
    // One probe, run off the main thread.
    virtual Async<InputEventAccessProbeReport> verifyInputEventAccess() = 0;
    virtual void openPrivacySettingsPane(const std::string& anchor) = 0;
};

}  // namespace corvaline
