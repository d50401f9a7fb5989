#include "Application/UI/Onboarding/OnboardingSetupViewModel.h"

#include "Accessibility/AccessibilityTrustRequesting.h"
#include "Application/Runtime/Startup/StartupPreflight.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Application/Services/Setup/OnboardingSetupServicing.h"
#include "Application/UI/DownloadProgressText.h"
#include "Diagnostics/DiagnosticLog.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/Preferences/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvaline {

namespace {

using Phase = OnboardingSetupDownloadProgress::Phase;

std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string flag(bool value) { return value ? "true" : "false"; }

// A fraction that is not finite draws and reads as nothing done.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

}  // namespace

std::shared_ptr<OnboardingSetupViewModel> OnboardingSetupViewModel::make(std::shared_ptr<OnboardingSetupServicing> setupService,
                                                                         std::shared_ptr<UserDefaults> defaults) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!defaults) defaults = UserDefaults::standard();
    auto viewModel = std::make_shared<OnboardingSetupViewModel>(Private{}, std::move(setupService), std::move(defaults));
    OnboardingSetupServicing& service = *viewModel->setupService_;
    // Installing the handler delivers the current state at once.
    service.setOnDownloadProgress(
        [weakSelf = std::weak_ptr<OnboardingSetupViewModel>(viewModel)](const OnboardingSetupDownloadProgress& progress) {
            if (auto self = weakSelf.lock()) self->applyDownloadProgress(progress);
        });
    viewModel->applyDownloadProgress(service.downloadProgress(service.downloadState()));
    DiagnosticLog::log([granted = viewModel->accessibilityGranted_.value()] {
        return std::string("[Onboarding] setup initialized: accessibility=") + (granted ? "GRANTED" : "DENIED") +
               ", bundleId=" + desktop::CurrentApplication::bundleIdentifier().value_or("unknown");
    });
    if (viewModel->accessibilityGranted_.value() &&
        viewModel->inputEventAccessState_.value().is<OnboardingInputEventAccessState::NotChecked>()) {
        viewModel->verifyInputEventAccess(false);
    }
    return viewModel;
}

OnboardingSetupViewModel::OnboardingSetupViewModel(Private, std::shared_ptr<OnboardingSetupServicing> setupService,
                                                   std::shared_ptr<UserDefaults> defaults)
    : accessibilityGranted_(setupService->accessibilityTrustRequester().isTrusted(), &objectWillChange_),
      inputEventAccessState_(OnboardingInputEventAccessState::notChecked(), &objectWillChange_),
      downloadError_(std::nullopt, &objectWillChange_),
      downloadState_(OnboardingModelDownloadState::idle(), &objectWillChange_),
      overallProgress_(0, &objectWillChange_),
      isProgressDeterminate_(true, &objectWillChange_),
      setupService_(std::move(setupService)),
      defaults_(std::move(defaults)) {}

OnboardingSetupViewModel::~OnboardingSetupViewModel() {
    if (inputEventAccessProbeTask_) inputEventAccessProbeTask_->cancel();
}

void OnboardingSetupViewModel::applyDownloadProgress(const OnboardingSetupDownloadProgress& progress) {
    CORVALINE_ASSERT_MAIN_THREAD();
    overallProgress_.set(finiteOrZero(progress.overallProgress));
    isProgressDeterminate_.set(progress.isProgressDeterminate);
    if (const auto* downloading = progress.phase.as<Phase::Downloading>()) {
        std::optional<std::string> speed = DownloadProgressText::transferRate(downloading->bytesPerSecond);
        std::optional<std::string> eta =
            progress.isProgressDeterminate ? formatETA(downloading->estimatedRemainingSeconds) : std::nullopt;
        downloadState_.set(OnboardingModelDownloadState::downloading(progress.statusText, std::move(speed), std::move(eta)));
    } else if (progress.phase.is<Phase::Idle>()) {
        isProgressDeterminate_.set(true);
        downloadState_.set(OnboardingModelDownloadState::idle());
    } else if (progress.phase.is<Phase::Completed>()) {
        overallProgress_.set(1);
        isProgressDeterminate_.set(true);
        downloadState_.set(OnboardingModelDownloadState::completed());
    } else if (progress.phase.is<Phase::Cancelled>()) {
        overallProgress_.set(0);
        isProgressDeterminate_.set(true);
        downloadState_.set(OnboardingModelDownloadState::idle());
    } else {
        isProgressDeterminate_.set(true);
        downloadState_.set(OnboardingModelDownloadState::failed());
    }
}

std::optional<std::string> OnboardingSetupViewModel::formatETA(std::optional<double> seconds) {
    return DownloadProgressText::remainingTime(seconds);
}

std::string OnboardingSetupViewModel::downloadProgressLabel() const {
    const double percent = finiteOrZero(overallProgress_.value()) * 100;
    if (const auto* downloading = downloadState_.value().as<OnboardingModelDownloadState::Downloading>()) {
        if (!isProgressDeterminate_.value()) return downloading->status;
        // A running download never reads 100%.
        return formatted("%.1f", std::clamp(percent, 0.0, 99.9)) + "%";
    }
    if (!isProgressDeterminate_.value()) return "Preparing";
    return std::to_string(static_cast<int64_t>(std::clamp(percent, 0.0, 100.0))) + "%";
}

void OnboardingSetupViewModel::setInputEventAccessState(OnboardingInputEventAccessState state) {
    inputEventAccessState_.set(std::move(state));
}

void OnboardingSetupViewModel::refreshAccessibilityPermission(bool forceInputEventAccessRetry) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const bool trusted = setupService_->accessibilityTrustRequester().isTrusted();
    const bool previous = accessibilityGranted_.value();
    if (trusted != previous) {
        DiagnosticLog::log([&] {
            return "[Onboarding] Accessibility permission changed: " + flag(previous) + " -> " + flag(trusted);
        });
    }
    if (!trusted) {
        if (inputEventAccessProbeTask_) inputEventAccessProbeTask_->cancel();
        inputEventAccessProbeTask_.reset();
        setInputEventAccessState(OnboardingInputEventAccessState::notChecked());
        shouldRetryFailedInputEventAccessOnActivation_ = false;
        accessibilityGranted_.set(false);
        return;
    }
    accessibilityGranted_.set(true);
    if (forceInputEventAccessRetry && shouldRetryFailedInputEventAccessOnActivation_) {
        shouldRetryFailedInputEventAccessOnActivation_ = false;
        verifyInputEventAccess(true);
    } else if (inputEventAccessState_.value().is<OnboardingInputEventAccessState::NotChecked>()) {
        verifyInputEventAccess(false);
    }
}

void OnboardingSetupViewModel::requestAccessibilityPermission() {
    CORVALINE_ASSERT_MAIN_THREAD();
    const bool earlierGrant = accessibilityGranted_.value();
    const OnboardingInputEventAccessState earlierState = inputEventAccessState_.value();
    setupService_->openPrivacySettingsPane("Privacy_Accessibility");
    accessibilityGranted_.set(setupService_->accessibilityTrustRequester().isTrusted());
    if (earlierGrant && earlierState.is<OnboardingInputEventAccessState::Failed>()) {
        // Repeated when the user comes back and the application becomes active.
        shouldRetryFailedInputEventAccessOnActivation_ = true;
        return;
    }
    if (!accessibilityGranted_.value()) return;
    if (earlierGrant && !earlierState.is<OnboardingInputEventAccessState::NotChecked>()) return;
    verifyInputEventAccess(true);
}

void OnboardingSetupViewModel::verifyInputEventAccess(bool force) {
    if (!accessibilityGranted_.value()) return;
    const auto& state = inputEventAccessState_.value();
    if (!force && (state.is<OnboardingInputEventAccessState::Checking>() ||
                   state.is<OnboardingInputEventAccessState::Available>())) {
        return;
    }
    if (inputEventAccessProbeTask_) inputEventAccessProbeTask_->cancel();
    inputEventAccessProbeTask_.emplace(Task<bool>::start(
        [weakSelf = weak_from_this()]() -> Async<bool> { co_return co_await runInputEventAccessProbe(weakSelf); }));
}

Async<bool> OnboardingSetupViewModel::runInputEventAccessProbe(std::weak_ptr<OnboardingSetupViewModel> weakSelf) {
    std::shared_ptr<OnboardingSetupServicing> service;
    {
        auto self = weakSelf.lock();
        if (!self || !self->accessibilityGranted_.value()) co_return false;
        self->setInputEventAccessState(OnboardingInputEventAccessState::checking());
        service = self->setupService_;
    }
    const InputEventAccessProbeReport report = co_await service->verifyInputEventAccess();
    if (isCurrentTaskCancelled()) co_return false;
    auto self = weakSelf.lock();
    if (!self) co_return false;
    if (report.isAvailable()) {
        DiagnosticLog::log([] { return std::string("[Onboarding] Input event tap preflight succeeded"); });
        self->setInputEventAccessState(OnboardingInputEventAccessState::available());
        co_return true;
    }
    DiagnosticLog::log([&] { return "[Onboarding] Input event tap preflight failed: " + describe(report.failure); });
    self->setInputEventAccessState(OnboardingInputEventAccessState::failed(report.failure));
    co_return false;
}

Async<bool> OnboardingSetupViewModel::confirmTextFieldAccessReady() {
    CORVALINE_ASSERT_MAIN_THREAD();
    std::weak_ptr<OnboardingSetupViewModel> weakSelf = weak_from_this();
    refreshAccessibilityPermission(false);
    if (!accessibilityGranted_.value()) co_return false;
    const OnboardingInputEventAccessState state = inputEventAccessState_.value();
    if (state.is<OnboardingInputEventAccessState::Available>()) co_return true;
    if (!state.is<OnboardingInputEventAccessState::Checking>()) co_return co_await runInputEventAccessProbe(weakSelf);
    if (inputEventAccessProbeTask_) {
        const Task<bool> running = *inputEventAccessProbeTask_;
        co_return co_await running.value();
    }
    co_return inputEventAccessState_.value().is<OnboardingInputEventAccessState::Available>();
}

bool OnboardingSetupViewModel::prepareDownloadStep() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!setupService_->modelsAreDownloadedProvider()()) {
        startDownload();
        return false;
    }
    overallProgress_.set(1);
    isProgressDeterminate_.set(true);
    downloadState_.set(OnboardingModelDownloadState::completed());
    DiagnosticLog::log([] { return std::string("[Onboarding] Models already present on disk"); });
    return true;
}

void OnboardingSetupViewModel::startDownload() {
    CORVALINE_ASSERT_MAIN_THREAD();
    // A second run would fetch the same files as the one in flight; its progress keeps showing.
    if (downloadTask_) return;
    downloadError_.set(std::nullopt);
    downloadState_.set(OnboardingModelDownloadState::downloading("Preparing download", std::nullopt, std::nullopt));
    overallProgress_.set(0);
    isProgressDeterminate_.set(false);
    downloadTask_.emplace(Task<void>::start([weakSelf = weak_from_this(), service = setupService_] {
        return runDownload(weakSelf, service);
    }));
}

Async<void> OnboardingSetupViewModel::runDownload(std::weak_ptr<OnboardingSetupViewModel> weakSelf,
                                                  std::shared_ptr<OnboardingSetupServicing> service) {
    const OnboardingSetupDownloadResult result = co_await service->downloadModels();
    auto self = weakSelf.lock();
    if (!self) co_return;
    self->downloadTask_.reset();
    if (const auto* completed = result.as<OnboardingSetupDownloadResult::Completed>()) {
        // With the files present the progress handler has already reported the completed state.
        if (completed->modelsPresent) co_return;
        DiagnosticLog::log([] { return std::string("[Onboarding] ERROR: Download completed but models not found on disk"); });
        self->downloadError_.set("Download completed but models not found on disk. Please try again.");
    } else if (const auto* failed = result.as<OnboardingSetupDownloadResult::Failed>()) {
        self->downloadError_.set(failed->message);
    } else {
        self->downloadState_.set(OnboardingModelDownloadState::idle());
        self->overallProgress_.set(0);
        self->isProgressDeterminate_.set(true);
    }
}

bool OnboardingSetupViewModel::completeOnboarding() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (setupService_->modelsAreDownloadedProvider()()) {
        defaults_->setFlag(AppSettings::hasCompletedOnboardingKey, true);
        DiagnosticLog::log([] { return std::string("[Onboarding] Onboarding complete - models verified, closing window"); });
        return true;
    }
    DiagnosticLog::log([] { return std::string("[Onboarding] ERROR: completeOnboarding called but models not found"); });
    downloadError_.set("Models not found. Please retry the download.");
    return false;
}

OnboardingInputEventAccessState OnboardingInputEventAccessState::failed(
    std::optional<InputEventAccessProbeFailure> failure) {
    return {Failed{failure}};
}

OnboardingInputEventAccessState OnboardingInputEventAccessState::notChecked() { return {NotChecked{}}; }

OnboardingInputEventAccessState OnboardingInputEventAccessState::checking() { return {Checking{}}; }

OnboardingInputEventAccessState OnboardingInputEventAccessState::available() { return {Available{}}; }

OnboardingModelDownloadState OnboardingModelDownloadState::downloading(std::string status,
                                                                       std::optional<std::string> speed,
                                                                       std::optional<std::string> eta) {
    return {Downloading{std::move(status), std::move(speed), std::move(eta)}};
}

OnboardingModelDownloadState OnboardingModelDownloadState::idle() { return {Idle{}}; }

OnboardingModelDownloadState OnboardingModelDownloadState::completed() { return {Completed{}}; }

OnboardingModelDownloadState OnboardingModelDownloadState::failed() { return {Failed{}}; }

template class CaseVariant<
    OnboardingInputEventAccessState::Failed, OnboardingInputEventAccessState::NotChecked,
    OnboardingInputEventAccessState::Checking, OnboardingInputEventAccessState::Available>;
template class CaseVariant<
    OnboardingModelDownloadState::Downloading, OnboardingModelDownloadState::Idle,
    OnboardingModelDownloadState::Completed, OnboardingModelDownloadState::Failed>;

}  // namespace corvaline
