#pragma once

// The system's life: the start road from launch to running input (onboarding gate, preflight,
// permission and model gates, model load, input start), the hand-over to model recovery and
// back, the user's pause and resume, and the clean-up at termination.
//
//     auto orchestrator = CorvalineOrchestrator::make(appState, input, alertPresenter, reminderPresenter, settings);
//     orchestrator->start(openOnboarding, openModelRecovery, closeModelRecovery);
//
// It owns no window: it shows the run state through AppState and opens and closes windows only
// through the three handlers of the latest start. The road is re-entered by the entry (at
// launch and after onboarding), by the permission flows' retry and by model recovery's
// completion; after the runtime has started, recovery reloads the model instead. Handlers,
// retries and tasks hold the orchestrator weakly. Main thread.
//
// A start that finds only the embedded model verified goes on with it serving, and installs the
// chosen model meanwhile through model recovery's download (the model window shows it when
// opened); once installed, the engine switches to it between two runs. The status names the
// model that serves at each step.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Application/Runtime/AccessibilityPermissionCoordinator.h"
#include "Application/Runtime/ModelRecoveryCoordinator.h"
#include "Application/Runtime/OrchestratorInputControlling.h"
#include "Application/Runtime/Startup/ModelStartup.h"
#include "Application/Runtime/Startup/StartupPreflight.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Observable.h"
#include "Platform/Desktop/Observation.h"
#include "Platform/Model/ModelReleaseDescriptor.h"

namespace corvaline {

class AppSettings;
class AppState;
class MonthlyUpdateReminderPresenting;

class CorvalineOrchestrator final : public std::enable_shared_from_this<CorvalineOrchestrator> {
public:
    using OpenOnboardingHandler = std::function<void()>;
    using OpenModelRecoveryHandler = std::function<void(const std::shared_ptr<ModelRecoveryCoordinator>&)>;
    using CloseModelRecoveryHandler = std::function<void()>;
    using PreflightEvaluator = std::function<StartupPreflightReport()>;
    using ModelLoader = std::function<Async<ModelStartupResult>()>;
    using ModelUnloader = std::function<Async<void>()>;
    // Puts the chosen model in place of the embedded one that serves; the model that serves
    // afterwards, absent while none is loaded.
    using ModelSwitcher = std::function<Async<std::optional<ModelReleaseDescriptor>>()>;
    using TrustProvider = std::function<bool()>;

    // What the orchestrator reaches beyond its arguments.
    struct Services {
        std::shared_ptr<ModelRecoveryDownloadManaging> modelDownloadManager;
        ModelRecoveryCoordinator::AuthorizeBackendIdentityAccess authorizeBackendIdentityAccess;
        // Marks the shared analytics service started and runs its upload pass at once.
        std::function<void()> startProductAnalytics;
        // Hands the reminder presenter to the shared update manager and starts the updater.
        std::function<void(std::weak_ptr<MonthlyUpdateReminderPresenting>)> startUpdateManager;

        // A new download manager over the standard model cache, the identity store's
        // authorization, the shared analytics service and update manager.
        static Services standard();
    };

    static std::shared_ptr<CorvalineOrchestrator> make(std::shared_ptr<AppState> appState,
                                                       std::shared_ptr<OrchestratorInputControlling> inputController,
                                                       std::shared_ptr<AccessibilityPermissionPresenting> accessibilityPermissionPresenter,
                                                       std::shared_ptr<MonthlyUpdateReminderPresenting> updateReminderPresenter,
                                                       std::shared_ptr<AppSettings> settings);
    static std::shared_ptr<CorvalineOrchestrator> make(std::shared_ptr<AppState> appState,
                                                       std::shared_ptr<OrchestratorInputControlling> inputController,
                                                       std::shared_ptr<AccessibilityPermissionPresenting> accessibilityPermissionPresenter,
                                                       std::shared_ptr<MonthlyUpdateReminderPresenting> updateReminderPresenter,
                                                       std::shared_ptr<AppSettings> settings, Services services);

    void start(OpenOnboardingHandler openOnboarding, OpenModelRecoveryHandler openModelRecovery,
               CloseModelRecoveryHandler closeModelRecovery);
    void setAutocompletePaused(bool paused);
    // Installs the handler and, while model recovery is required, opens the window at once.
    void openCurrentModelRecovery(OpenModelRecoveryHandler openModelRecovery);

    const Observable<bool>& isStarting() const { return isStarting_; }
    const Observable<bool>& hasStarted() const { return hasStarted_; }

    // The replaceable operations of the road; the defaults are the live ones.
    void setPreflightEvaluator(PreflightEvaluator evaluator) { preflightEvaluator_ = std::move(evaluator); }
    void setModelLoader(ModelLoader loader) { modelLoader_ = std::move(loader); }
    void setModelUnloader(ModelUnloader unloader) { modelUnloader_ = std::move(unloader); }
    void setModelSwitcher(ModelSwitcher switcher) { modelSwitcher_ = std::move(switcher); }
    void setAccessibilityTrustProvider(TrustProvider provider) { accessibilityTrustProvider_ = std::move(provider); }

    const std::shared_ptr<AccessibilityPermissionCoordinator>& accessibilityPermissionCoordinator() const {
        return accessibilityPermissionCoordinator_;
    }
    const std::shared_ptr<ModelRecoveryCoordinator>& modelRecoveryCoordinator() const { return modelRecoveryCoordinator_; }
    const std::optional<Task<void>>& modelUnloadTask() const { return modelUnloadTask_; }
    // The clean-up that the will-terminate notification started, once it arrived after a start.
    const std::optional<Task<void>>& terminationCleanupTask() const { return terminationCleanupTask_; }

private:
    struct Private {};

public:
    CorvalineOrchestrator(Private, std::shared_ptr<AppState> appState,
                          std::shared_ptr<OrchestratorInputControlling> inputController,
                          std::shared_ptr<AppSettings> settings,
                          std::shared_ptr<MonthlyUpdateReminderPresenting> updateReminderPresenter, Services services);

private:
    struct Handlers {
        OpenOnboardingHandler openOnboarding;
        OpenModelRecoveryHandler openModelRecovery;
        CloseModelRecoveryHandler closeModelRecovery;
    };

    void start(Handlers handlers);
    void handleMissingModels();
    void waitForAccessibility(const Handlers& handlers);
    void waitForTextFieldAccessRefresh(std::optional<InputEventAccessProbeFailure> failure, const Handlers& handlers);
    AccessibilityPermissionCoordinator::RetryOperation retryOperation(const Handlers& handlers);
    void setLoadingState();
    void handleModelLoadFailure(const ModelStartupResult& result);
    void presentModelRecovery(ModelRecoveryCoordinator::Reason reason);
    void prepareAndOpenModelRecovery(ModelRecoveryCoordinator::Reason reason);
    void continueAfterModelRecovery();
    void markRuntimeStarted(uint64_t startupUptimeNanoseconds);
    // After a ready load: the embedded model serves while the chosen one is still to be
    // installed, so the install starts.
    void installChosenModelIfNeeded(const std::optional<ModelReleaseDescriptor>& descriptor);
    void chosenModelInstallEnded(std::optional<std::string> failure);
    void showServingModel(std::optional<ModelReleaseDescriptor> descriptor);
    void closeModelRecovery();
    void installLifecycleHooksIfNeeded();
    // Pending unloads, the cancelled ones included, that a reload must wait for.
    std::vector<Task<void>> takePendingUnloads(bool includingCurrent);

    static Async<void> loadModelAndStart(std::weak_ptr<CorvalineOrchestrator> weakSelf, uint64_t startupUptimeNanoseconds,
                                         InputStartPreflightReport inputStart, Handlers handlers);
    static Async<void> reloadModelAndResumeInput(std::weak_ptr<CorvalineOrchestrator> weakSelf,
                                                 std::vector<Task<void>> pendingUnloads);
    static Async<void> switchToInstalledModel(std::weak_ptr<CorvalineOrchestrator> weakSelf);

    Observable<bool> isStarting_{false};
    Observable<bool> hasStarted_{false};
    std::shared_ptr<AppState> appState_;
    std::shared_ptr<OrchestratorInputControlling> inputController_;
    std::shared_ptr<AppSettings> settings_;
    std::shared_ptr<AccessibilityPermissionCoordinator> accessibilityPermissionCoordinator_;
    std::shared_ptr<MonthlyUpdateReminderPresenting> updateReminderPresenter_;
    std::shared_ptr<ModelRecoveryCoordinator> modelRecoveryCoordinator_;
    PreflightEvaluator preflightEvaluator_;
    ModelLoader modelLoader_;
    ModelUnloader modelUnloader_;
    ModelSwitcher modelSwitcher_;
    TrustProvider accessibilityTrustProvider_;
    OpenOnboardingHandler openOnboardingHandler_;
    OpenModelRecoveryHandler openModelRecoveryHandler_;
    CloseModelRecoveryHandler closeModelRecoveryHandler_;
    bool lifecycleHooksInstalled_ = false;
    std::optional<Task<void>> modelUnloadTask_;
    std::optional<Task<void>> terminationCleanupTask_;
    // Unloads replaced by a later pause, until a reload has waited for them.
    std::vector<Task<void>> cancelledUnloadTasks_;
    Services services_;
    bool productAnalyticsStarted_ = false;
    // How many times recovery has called back: tells a prepare that notified at once.
    uint64_t recoveryNotificationCount_ = 0;
    // A repair after a load failure has run since the runtime last started: a load that fails
    // again is not repaired again on its own, or a failure no repair mends would loop.
    bool repairedAfterLoadFailure_ = false;
    // Inside the prepare of a road that found the models missing: a road restarted from there
    // that finds them missing again means the preflight and recovery disagree.
    int missingModelsDepth_ = 0;
    // The model the last ready load or switch left serving.
    std::optional<ModelReleaseDescriptor> servingDescriptor_;
    desktop::Observation willTerminateObservation_;
};

}  // namespace corvaline
