#pragma once

// What the Access, Model and Ready steps of the onboarding window draw, and what their buttons
// do: the Accessibility trust and the input-event access check behind it, the model download's
// state, progress and error, and the completion of onboarding.
//
//     auto setup = OnboardingSetupViewModel::make(OnboardingSetupService::make(...));
//     if (co_await setup->confirmTextFieldAccessReady()) { ... move to the Model step ... }
//     bool present = setup->prepareDownloadStep();   // starts the download when models are missing
//
// One download run of this view model at a time: preparing the Model step again (Back and
// forward) or retrying while a run is in flight starts nothing. At most one stored probe task;
// a new one cancels the old, and a cancelled probe changes nothing after its await. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Application/Services/Setup/OnboardingSetupDownloadProgress.h"
#include "InputEvents/Models/InputEventAccessProbeReport.h"
#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Observable.h"

namespace corvaline {

class OnboardingSetupServicing;
class UserDefaults;

struct OnboardingInputEventAccessState {
    // The last probe found no usable access.
    struct Failed {
        std::optional<InputEventAccessProbeFailure> failure;
        bool operator==(const Failed&) const = default;
    };
    // No probe since the trust was last found or lost.
    struct NotChecked {
        bool operator==(const NotChecked&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    struct Available {
        bool operator==(const Available&) const = default;
    };
    CaseVariant<Failed, NotChecked, Checking, Available> value;

    static OnboardingInputEventAccessState failed(std::optional<InputEventAccessProbeFailure> failure);
    static OnboardingInputEventAccessState notChecked();
    static OnboardingInputEventAccessState checking();
    static OnboardingInputEventAccessState available();
    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const OnboardingInputEventAccessState&) const = default;
};
extern template class CaseVariant<
    OnboardingInputEventAccessState::Failed, OnboardingInputEventAccessState::NotChecked,
    OnboardingInputEventAccessState::Checking, OnboardingInputEventAccessState::Available>;

struct OnboardingModelDownloadState {
    struct Downloading {
        std::string status;
        std::optional<std::string> speed;
        std::optional<std::string> eta;
        bool operator==(const Downloading&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Completed {
        bool operator==(const Completed&) const = default;
    };
    struct Failed {
        bool operator==(const Failed&) const = default;
    };
    CaseVariant<Downloading, Idle, Completed, Failed> value;

    static OnboardingModelDownloadState downloading(std::string status, std::optional<std::string> speed,
                                                    std::optional<std::string> eta);
    static OnboardingModelDownloadState idle();
    static OnboardingModelDownloadState completed();
    static OnboardingModelDownloadState failed();
    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const OnboardingModelDownloadState&) const = default;
};
extern template class CaseVariant<
    OnboardingModelDownloadState::Downloading, OnboardingModelDownloadState::Idle,
    OnboardingModelDownloadState::Completed, OnboardingModelDownloadState::Failed>;

class OnboardingSetupViewModel final : public std::enable_shared_from_this<OnboardingSetupViewModel> {
public:
    // "hasCompletedOnboarding" is stored in `defaults` (the standard domain by default).
    static std::shared_ptr<OnboardingSetupViewModel> make(std::shared_ptr<OnboardingSetupServicing> setupService,
                                                          std::shared_ptr<UserDefaults> defaults = nullptr);
    ~OnboardingSetupViewModel();

    const ObjectWillChange& objectWillChange() const { return objectWillChange_; }
    const Observable<bool>& accessibilityGranted() const { return accessibilityGranted_; }
    const Observable<OnboardingInputEventAccessState>& inputEventAccessState() const { return inputEventAccessState_; }
    const Observable<std::optional<std::string>>& downloadError() const { return downloadError_; }
    const Observable<OnboardingModelDownloadState>& downloadState() const { return downloadState_; }
    const Observable<double>& overallProgress() const { return overallProgress_; }
    const Observable<bool>& isProgressDeterminate() const { return isProgressDeterminate_; }

    // The window reaches the settings and the models-present check through it.
    OnboardingSetupServicing& setupService() const { return *setupService_; }

    // Re-reads the trust and keeps the input-event access check in step with it.
    void refreshAccessibilityPermission(bool forceInputEventAccessRetry);
    // Opens the Accessibility list of the system settings and re-reads the trust.
    void requestAccessibilityPermission();
    // True only when trusted and the input-event access check succeeds.
    Async<bool> confirmTextFieldAccessReady();
    // True when the models were already present; otherwise starts the download.
    bool prepareDownloadStep();
    // Starts a download run, unless this view model's run is still in flight.
    void startDownload();
    bool isDownloadRunning() const { return downloadTask_.has_value(); }
    // True when the models are present and onboarding was marked complete.
    bool completeOnboarding();

    std::string downloadProgressLabel() const;
    static std::optional<std::string> formatETA(std::optional<double> seconds);

private:
    struct Private {};

public:
    OnboardingSetupViewModel(Private, std::shared_ptr<OnboardingSetupServicing> setupService,
                             std::shared_ptr<UserDefaults> defaults);

private:
    void applyDownloadProgress(const OnboardingSetupDownloadProgress& progress);
    void verifyInputEventAccess(bool force);
    static Async<bool> runInputEventAccessProbe(std::weak_ptr<OnboardingSetupViewModel> weakSelf);
    static Async<void> runDownload(std::weak_ptr<OnboardingSetupViewModel> weakSelf,
                                   std::shared_ptr<OnboardingSetupServicing> service);
    void setInputEventAccessState(OnboardingInputEventAccessState state);

    ObjectWillChange objectWillChange_;
    Observable<bool> accessibilityGranted_;
    Observable<OnboardingInputEventAccessState> inputEventAccessState_;
    Observable<std::optional<std::string>> downloadError_;
    Observable<OnboardingModelDownloadState> downloadState_;
    Observable<double> overallProgress_;
    Observable<bool> isProgressDeterminate_;

    std::shared_ptr<OnboardingSetupServicing> setupService_;
    std::shared_ptr<UserDefaults> defaults_;
    std::optional<Task<bool>> inputEventAccessProbeTask_;
    bool shouldRetryFailedInputEventAccessOnActivation_ = false;
    // The run in flight; cleared when it ends.
    std::optional<Task<void>> downloadTask_;
};

}  // namespace corvaline
