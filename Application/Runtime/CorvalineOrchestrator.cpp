#include "Application/Runtime/CorvalineOrchestrator.h"

#include "Accessibility/LiveAccessibilityTrustRequester.h"
#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Application/Services/Updates/UpdateManager.h"
#include "Application/UI/State/AppState.h"
#include "Diagnostics/DiagnosticLog.h"
#include "InputEvents/Models/InputMonitorError.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/Model/ModelCacheConfiguration.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace corvaline {

namespace {

constexpr std::string_view accessNeededLabel = "Text Field & Keyboard Access Needed";
constexpr std::string_view accessRefreshLabel = "Text Field & Keyboard Access Refresh Needed";
constexpr std::string_view modelDownloadRequiredLabel = "Model Download Required";

std::string flag(bool value) { return value ? "true" : "false"; }

std::string milliseconds(double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

double millisecondsSince(uint64_t uptimeNanoseconds) {
    return double(Clock::uptimeNanoseconds() - uptimeNanoseconds) / 1e6;
}

void logLine(std::string line) {
    DiagnosticLog::log([&line] { return line; });
}

bool isEmbeddedModel(const std::optional<ModelReleaseDescriptor>& descriptor) {
    return descriptor && descriptor->name == ModelCacheConfiguration::embeddedModelName();
}

// What the status item and the popover say of the loaded model: its name, and when it is the
// embedded model standing in for the one chosen, why: the chosen one installs, or could not be
// installed, or did not load.
std::optional<AppState::ServingModel> servingModel(const std::optional<ModelReleaseDescriptor>& descriptor,
                                                   const ModelRecoveryCoordinator& recovery,
                                                   const ModelRecoveryDownloadManaging* manager) {
    if (!descriptor) return std::nullopt;
    if (!isEmbeddedModel(descriptor)) return AppState::ServingModel{.name = descriptor->name};
    AppState::ServingModel serving{.name = "Embedded trigram model"};
    const std::string chosen = ModelCacheConfiguration::primaryModel().name;
    if (chosen == descriptor->name) return serving;
    if (recovery.isInstallingChosenModel()) {
        serving.note = "It serves while " + chosen + " installs.";
        serving.installing = chosen;
    } else if (const std::optional<std::string> problem = manager ? manager->chosenModelProblem() : std::nullopt) {
        serving.note = "The chosen model " + chosen + " cannot be used: " + *problem + ". The embedded model serves meanwhile.";
    } else {
        serving.note = ModelCacheConfiguration::lastModelProblem().value_or(chosen + " is not installed yet.");
    }
    return serving;
}

}  // namespace

CorvalineOrchestrator::Services CorvalineOrchestrator::Services::standard() {
    return Services{
        .modelDownloadManager = ModelRecoveryDownloadManaging::standard(),
        .authorizeBackendIdentityAccess = ModelRecoveryCoordinator::defaultAuthorizer(),
        .startProductAnalytics = [] { ProductAnalyticsService::shared()->start(); },
        .startUpdateManager =
            [](std::weak_ptr<MonthlyUpdateReminderPresenting> presenter) { UpdateManager::shared()->start(std::move(presenter)); },
    };
}

std::shared_ptr<CorvalineOrchestrator> CorvalineOrchestrator::make(
    std::shared_ptr<AppState> appState, std::shared_ptr<OrchestratorInputControlling> inputController,
    std::shared_ptr<AccessibilityPermissionPresenting> accessibilityPermissionPresenter,
    std::shared_ptr<MonthlyUpdateReminderPresenting> updateReminderPresenter, std::shared_ptr<AppSettings> settings) {
    return make(std::move(appState), std::move(inputController), std::move(accessibilityPermissionPresenter),
                std::move(updateReminderPresenter), std::move(settings), Services::standard());
}

std::shared_ptr<CorvalineOrchestrator> CorvalineOrchestrator::make(
    std::shared_ptr<AppState> appState, std::shared_ptr<OrchestratorInputControlling> inputController,
    std::shared_ptr<AccessibilityPermissionPresenting> accessibilityPermissionPresenter,
    std::shared_ptr<MonthlyUpdateReminderPresenting> updateReminderPresenter, std::shared_ptr<AppSettings> settings,
    Services services) {
    auto orchestrator = std::make_shared<CorvalineOrchestrator>(Private{}, std::move(appState), std::move(inputController),
                                                                std::move(settings), std::move(updateReminderPresenter),
                                                                std::move(services));
    // The coordinator asks whatever trust provider the orchestrator holds now.
    orchestrator->accessibilityPermissionCoordinator_ = AccessibilityPermissionCoordinator::make(
        std::move(accessibilityPermissionPresenter),
        [weakSelf = std::weak_ptr<CorvalineOrchestrator>(orchestrator)] {
            auto self = weakSelf.lock();
            return self && self->accessibilityTrustProvider_();
        });
    logLine("[App] Orchestrator initialized");
    return orchestrator;
}

CorvalineOrchestrator::CorvalineOrchestrator(Private, std::shared_ptr<AppState> appState,
                                             std::shared_ptr<OrchestratorInputControlling> inputController,
                                             std::shared_ptr<AppSettings> settings,
                                             std::shared_ptr<MonthlyUpdateReminderPresenting> updateReminderPresenter,
                                             Services services)
    : appState_(std::move(appState)),
      inputController_(std::move(inputController)),
      settings_(std::move(settings)),
      updateReminderPresenter_(std::move(updateReminderPresenter)),
      services_(std::move(services)) {
    CORVALINE_ASSERT_MAIN_THREAD();
    modelRecoveryCoordinator_ =
        ModelRecoveryCoordinator::make(appState_, services_.modelDownloadManager, services_.authorizeBackendIdentityAccess);
    preflightEvaluator_ = [] { return StartupPreflight::live(); };
    modelLoader_ = [] { return ModelStartup::load(ApplicationModelEngine::startupEngine()); };
    modelUnloader_ = []() -> Async<void> {
        auto engine = ApplicationModelEngine::selection();
        co_await engine->unload();
    };
    modelSwitcher_ = []() -> Async<std::optional<ModelReleaseDescriptor>> {
        auto engine = ApplicationModelEngine::selection();
        co_await engine->switchToChosenModel();
        if (!co_await engine->ready()) co_return std::nullopt;
        co_return co_await engine->loadedModelReleaseDescriptor();
    };
    accessibilityTrustProvider_ = [] { return LiveAccessibilityTrustRequester().isTrusted(); };
}

void CorvalineOrchestrator::start(OpenOnboardingHandler openOnboarding, OpenModelRecoveryHandler openModelRecovery,
                                  CloseModelRecoveryHandler closeModelRecovery) {
    start(Handlers{std::move(openOnboarding), std::move(openModelRecovery), std::move(closeModelRecovery)});
}

void CorvalineOrchestrator::start(Handlers handlers) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const uint64_t startupUptime = Clock::uptimeNanoseconds();
    openOnboardingHandler_ = handlers.openOnboarding;
    openModelRecoveryHandler_ = handlers.openModelRecovery;
    closeModelRecoveryHandler_ = handlers.closeModelRecovery;
    if (isStarting_.value() || hasStarted_.value()) {
        logLine("[App] start skipped: isStarting=" + flag(isStarting_.value()) + ", hasStarted=" + flag(hasStarted_.value()));
        return;
    }
    isStarting_.set(true);
    installLifecycleHooksIfNeeded();
    if (!productAnalyticsStarted_) {
        productAnalyticsStarted_ = true;
        if (services_.startProductAnalytics) services_.startProductAnalytics();
    }
    logLine("[App] orchestrator start");

    if (!settings_->hasCompletedOnboarding()) {
        logLine("[App] Onboarding not completed - opening onboarding window");
        if (openOnboardingHandler_) openOnboardingHandler_();
        isStarting_.set(false);
        return;
    }

    const StartupPreflightReport report = preflightEvaluator_();
    if (!report.modelsDownloaded) {
        handleMissingModels();
        return;
    }
    if (!report.accessibilityTrusted) {
        logLine("[App] WARNING: Accessibility permission not yet granted");
        waitForAccessibility(handlers);
        return;
    }
    if (!report.inputEventAccess.isEventTapReady()) {
        const std::optional<InputEventAccessProbeFailure> failure = report.inputEventAccess.failure;
        logLine("[App] WARNING: Input event tap preflight failed with Accessibility trusted; failure=" + describe(failure));
        if (failure == InputEventAccessProbeFailure::processImageChanged) {
            hasStarted_.set(false);
            isStarting_.set(false);
            closeModelRecovery();
            appState_->setDisabled("Corvaline Changed on Disk — Reopen Required", std::nullopt);
            inputController_->enterProcessImageChangedTerminalState("startupPreflight");
            return;
        }
        waitForTextFieldAccessRefresh(failure, handlers);
        return;
    }
    Task<void>::start([weakSelf = weak_from_this(), startupUptime, inputStart = report.inputStart, handlers] {
        return loadModelAndStart(weakSelf, startupUptime, inputStart, handlers);
    });
}

void CorvalineOrchestrator::handleMissingModels() {
    logLine("[App] Models missing - opening model recovery");
    appState_->setModelRecoveryRequired(std::string(modelDownloadRequiredLabel));
    isStarting_.set(false);
    if (missingModelsDepth_ > 0) {
        // Recovery has just found the models present, and the road it restarted misses them
        // again: restarting once more would never end. The window says what happened, and its
        // retry downloads again.
        logLine("[App] ERROR: model recovery found the models, but the preflight does not");
        modelRecoveryCoordinator_->reportModelsNotFoundAfterRecovery();
        if (openModelRecoveryHandler_) openModelRecoveryHandler_(modelRecoveryCoordinator_);
        return;
    }
    ++missingModelsDepth_;
    prepareAndOpenModelRecovery(ModelRecoveryCoordinator::Reason::missingModel());
    --missingModelsDepth_;
}

AccessibilityPermissionCoordinator::RetryOperation CorvalineOrchestrator::retryOperation(const Handlers& handlers) {
    return [weakSelf = weak_from_this(), handlers] {
        if (auto self = weakSelf.lock()) self->start(handlers);
    };
}

void CorvalineOrchestrator::waitForAccessibility(const Handlers& handlers) {
    isStarting_.set(false);
    appState_->setDisabled(std::string(accessNeededLabel), AppState::PermissionRequirement::accessibility);
    closeModelRecovery();
    accessibilityPermissionCoordinator_->requestAndWait(false, retryOperation(handlers));
}

void CorvalineOrchestrator::waitForTextFieldAccessRefresh(std::optional<InputEventAccessProbeFailure> failure,
                                                          const Handlers& handlers) {
    isStarting_.set(false);
    logLine("[App] Text field access refresh needed: Accessibility trusted but default event tap unavailable; failure=" +
            describe(failure));
    appState_->setDisabled(std::string(accessRefreshLabel), AppState::PermissionRequirement::textFieldAccessRefresh);
    closeModelRecovery();
    accessibilityPermissionCoordinator_->showStaleTrustAlert(retryOperation(handlers));
}

void CorvalineOrchestrator::setLoadingState() {
    if (!appState_->modelRecoveryRequirement().value()) {
        appState_->setDisabled("Loading Model", std::nullopt);
    } else {
        appState_->setModelRecoveryInProgress("Starting Corvaline");
    }
}

Async<void> CorvalineOrchestrator::loadModelAndStart(std::weak_ptr<CorvalineOrchestrator> weakSelf, uint64_t startupUptime,
                                                     InputStartPreflightReport inputStart, Handlers handlers) {
    ModelLoader loader;
    {
        auto self = weakSelf.lock();
        if (!self) co_return;
        self->setLoadingState();
        loader = self->modelLoader_;
    }
    const ModelStartupResult result = co_await loader();
    auto self = weakSelf.lock();
    if (!self) co_return;
    if (!result.ready) {
        self->handleModelLoadFailure(result);
        co_return;
    }
    logLine("[App] Model loaded successfully in " + milliseconds(result.durationMs) + "ms, ready=true");
    self->installChosenModelIfNeeded(result.descriptor);
    self->showServingModel(result.descriptor);

    const uint64_t inputStartUptime = Clock::uptimeNanoseconds();
    logLine("[App] Starting input...");
    auto input = self->inputController_;
    auto appState = self->appState_;
    const bool userPaused = self->settings_->autocompletePaused().value();
    self.reset();
    std::optional<InputMonitorError> monitorError;
    std::optional<std::string> otherError;
    try {
        co_await input->start(inputStart, appState, userPaused);
    } catch (const InputMonitorError& error) {
        monitorError = error;
    } catch (const std::exception& error) {
        otherError = error.what();
    }
    self = weakSelf.lock();
    if (!self) co_return;
    if (!monitorError && !otherError) {
        logLine("[App] Input started in " + milliseconds(millisecondsSince(inputStartUptime)) + "ms");
        self->markRuntimeStarted(startupUptime);
        co_return;
    }
    const auto failed = monitorError ? std::optional(monitorError->value()) : std::nullopt;
    if (failed == InputMonitorError::Case::eventPostAccessDenied) {
        logLine("[App] Input startup blocked: event-post access denied");
        self->hasStarted_.set(false);
        self->isStarting_.set(false);
        self->waitForTextFieldAccessRefresh(InputEventAccessProbeFailure::eventPostAccessDenied, handlers);
    } else if (failed == InputMonitorError::Case::processImageChanged) {
        logLine("[App] Input startup stopped because the process image changed; termination is in progress");
        self->hasStarted_.set(false);
        self->isStarting_.set(false);
        self->closeModelRecovery();
    } else if (failed == InputMonitorError::Case::eventTapCreationFailed) {
        const bool trusted = self->accessibilityTrustProvider_();
        logLine("[App] Event tap failed, accessibilityTrusted=" + flag(trusted));
        self->hasStarted_.set(false);
        self->isStarting_.set(false);
        if (trusted) {
            self->waitForTextFieldAccessRefresh(InputEventAccessProbeFailure::eventTapCreationFailed, handlers);
        } else {
            self->waitForAccessibility(handlers);
        }
    } else {
        const std::string description = monitorError ? std::string(monitorError->localizedDescription()) : *otherError;
        logLine("[App] ERROR: Input start failed: " + description);
        self->appState_->setDisabled("Input Error", std::nullopt);
        self->closeModelRecovery();
        self->isStarting_.set(false);
    }
}

void CorvalineOrchestrator::handleModelLoadFailure(const ModelStartupResult& result) {
    logLine("[App] ERROR: Model load failed after " + milliseconds(result.durationMs) +
            "ms: " + result.failureDescription.value_or("unknown"));
    isStarting_.set(false);
    const std::string modelName = ModelCacheConfiguration::primaryModel().name;
    if (repairedAfterLoadFailure_ && openModelRecoveryHandler_) {
        modelRecoveryCoordinator_->reportUnmendedLoadFailure(modelName, result.failureDescription);
        openModelRecoveryHandler_(modelRecoveryCoordinator_);
        return;
    }
    presentModelRecovery(ModelRecoveryCoordinator::Reason::modelLoadFailed(modelName, result.failureDescription));
}

void CorvalineOrchestrator::presentModelRecovery(ModelRecoveryCoordinator::Reason reason) {
    if (!openModelRecoveryHandler_) {
        logLine("[App] ERROR: model recovery requested before presenter was installed");
        appState_->setModelRecoveryRequired(std::string(modelDownloadRequiredLabel));
        return;
    }
    prepareAndOpenModelRecovery(std::move(reason));
}

void CorvalineOrchestrator::prepareAndOpenModelRecovery(ModelRecoveryCoordinator::Reason reason) {
    auto completion = [weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock()) self->continueAfterModelRecovery();
    };
    const uint64_t notificationsBefore = recoveryNotificationCount_;
    if (const auto* failure = reason.as<ModelRecoveryCoordinator::Reason::ModelLoadFailed>()) {
        modelRecoveryCoordinator_->prepareForModelLoadFailure(failure->modelName, failure->failureDescription, completion);
    } else {
        modelRecoveryCoordinator_->prepareForMissingModel(completion);
    }
    // The files turned up between the preflight and the prepare: recovery has already called
    // back and the road went on from there (perhaps closing a window that was never open).
    // A window opened now would stay up with nothing left to close it.
    if (recoveryNotificationCount_ != notificationsBefore) return;
    if (openModelRecoveryHandler_) openModelRecoveryHandler_(modelRecoveryCoordinator_);
}

void CorvalineOrchestrator::continueAfterModelRecovery() {
    ++recoveryNotificationCount_;
    if (modelRecoveryCoordinator_->reason().value().is<ModelRecoveryCoordinator::Reason::ModelLoadFailed>()) {
        repairedAfterLoadFailure_ = true;
    }
    if (!openOnboardingHandler_ || !openModelRecoveryHandler_) {
        logLine("[App] ERROR: model recovery completed before startup handlers were installed");
        appState_->setModelRecoveryRequired(std::string(modelDownloadRequiredLabel));
        return;
    }
    if (hasStarted_.value()) {
        Task<void>::start([weakSelf = weak_from_this(), pending = takePendingUnloads(true)] {
            return reloadModelAndResumeInput(weakSelf, pending);
        });
        return;
    }
    CloseModelRecoveryHandler close = closeModelRecoveryHandler_ ? closeModelRecoveryHandler_ : [] {};
    start(Handlers{openOnboardingHandler_, openModelRecoveryHandler_, std::move(close)});
}

void CorvalineOrchestrator::markRuntimeStarted(uint64_t startupUptime) {
    accessibilityPermissionCoordinator_->cancelPolling();
    repairedAfterLoadFailure_ = false;
    hasStarted_.set(true);
    isStarting_.set(false);
    closeModelRecovery();
    logLine("[App] Runtime started - total startup took " + milliseconds(millisecondsSince(startupUptime)) + "ms");
    if (services_.startUpdateManager) services_.startUpdateManager(updateReminderPresenter_);
    logLine("[App] Update manager started");
}

void CorvalineOrchestrator::closeModelRecovery() {
    if (closeModelRecoveryHandler_) closeModelRecoveryHandler_();
}

void CorvalineOrchestrator::openCurrentModelRecovery(OpenModelRecoveryHandler openModelRecovery) {
    openModelRecoveryHandler_ = std::move(openModelRecovery);
    // Also the install of the chosen model while the embedded one serves, and how it ended.
    const bool installsChosenModel =
        modelRecoveryCoordinator_->reason().value().is<ModelRecoveryCoordinator::Reason::ChosenModelInstall>();
    if ((appState_->modelRecoveryRequirement().value() || installsChosenModel) && openModelRecoveryHandler_) {
        openModelRecoveryHandler_(modelRecoveryCoordinator_);
    }
}

void CorvalineOrchestrator::installChosenModelIfNeeded(const std::optional<ModelReleaseDescriptor>& descriptor) {
    const auto& manager = services_.modelDownloadManager;
    if (!isEmbeddedModel(descriptor) || !manager || !manager->canServeWhileChosenModelInstalls()) return;
    // One that could not be had in this process is tried again at the next start, or from the
    // model window's retry.
    if (manager->chosenModelProblem() || modelRecoveryCoordinator_->isInstallingChosenModel()) return;
    const std::string chosen = ModelCacheConfiguration::primaryModel().name;
    auto ended = [weakSelf = weak_from_this()](std::optional<std::string> failure) {
        if (auto self = weakSelf.lock()) self->chosenModelInstallEnded(std::move(failure));
    };
    if (modelRecoveryCoordinator_->installChosenModel(chosen, std::move(ended))) {
        logLine("[App] " + chosen + " is not installed: the embedded model serves while it installs");
    }
}

void CorvalineOrchestrator::chosenModelInstallEnded(std::optional<std::string> failure) {
    if (failure) {
        logLine("[App] The chosen model was not installed: " + *failure);
        showServingModel(servingDescriptor_);
        return;
    }
    Task<void>::start([weakSelf = weak_from_this()] { return switchToInstalledModel(weakSelf); });
}

Async<void> CorvalineOrchestrator::switchToInstalledModel(std::weak_ptr<CorvalineOrchestrator> weakSelf) {
    ModelSwitcher switcher;
    {
        auto self = weakSelf.lock();
        if (!self) co_return;
        switcher = self->modelSwitcher_;
    }
    const std::optional<ModelReleaseDescriptor> serving = co_await switcher();
    auto self = weakSelf.lock();
    if (!self) co_return;
    // No model loaded (paused): the next load takes the chosen model, and names it.
    if (!serving) co_return;
    logLine(isEmbeddedModel(serving) ? std::string("[App] The chosen model did not load: the embedded model serves on")
                                     : "[App] Switched to " + serving->name);
    self->showServingModel(serving);
}

void CorvalineOrchestrator::showServingModel(std::optional<ModelReleaseDescriptor> descriptor) {
    servingDescriptor_ = std::move(descriptor);
    appState_->setServingModel(servingModel(servingDescriptor_, *modelRecoveryCoordinator_, services_.modelDownloadManager.get()));
}

std::vector<Task<void>> CorvalineOrchestrator::takePendingUnloads(bool includingCurrent) {
    std::vector<Task<void>> pending = std::exchange(cancelledUnloadTasks_, {});
    if (includingCurrent && modelUnloadTask_) pending.push_back(*modelUnloadTask_);
    std::erase_if(pending, [](const Task<void>& task) { return task.isFinished(); });
    return pending;
}

void CorvalineOrchestrator::setAutocompletePaused(bool paused) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (settings_->autocompletePaused().value() != paused) settings_->setAutocompletePaused(paused);
    if (!hasStarted_.value()) return;
    if (paused) {
        if (modelUnloadTask_) {
            modelUnloadTask_->cancel();
            cancelledUnloadTasks_.push_back(*modelUnloadTask_);
        }
        inputController_->pause();
        modelUnloadTask_.emplace(Task<void>::start([unloader = modelUnloader_] { return unloader(); }));
        return;
    }
    if (modelUnloadTask_) {
        modelUnloadTask_->cancel();
        cancelledUnloadTasks_.push_back(*modelUnloadTask_);
        modelUnloadTask_.reset();
    }
    // The reload waits for every unload still running, so the model is not freed under it.
    Task<void>::start([weakSelf = weak_from_this(), pending = takePendingUnloads(false)] {
        return reloadModelAndResumeInput(weakSelf, pending);
    });
}

Async<void> CorvalineOrchestrator::reloadModelAndResumeInput(std::weak_ptr<CorvalineOrchestrator> weakSelf,
                                                             std::vector<Task<void>> pendingUnloads) {
    for (const Task<void>& unload : pendingUnloads) {
        try {
            co_await unload.value();
        } catch (...) {
            // A failed or cancelled unload leaves nothing to wait for.
        }
    }
    ModelLoader loader;
    {
        auto self = weakSelf.lock();
        if (!self) co_return;
        self->setLoadingState();
        loader = self->modelLoader_;
    }
    const ModelStartupResult result = co_await loader();
    auto self = weakSelf.lock();
    if (!self) co_return;
    if (!result.ready) {
        self->handleModelLoadFailure(result);
        co_return;
    }
    self->repairedAfterLoadFailure_ = false;
    self->installChosenModelIfNeeded(result.descriptor);
    self->showServingModel(result.descriptor);
    if (self->settings_->autocompletePaused().value()) {
        self->appState_->setPaused();
    } else {
        self->inputController_->resume();
    }
    self->closeModelRecovery();
}

void CorvalineOrchestrator::installLifecycleHooksIfNeeded() {
    if (lifecycleHooksInstalled_) return;
    lifecycleHooksInstalled_ = true;
    logLine("[App] Corvaline starting");
    std::weak_ptr<OrchestratorInputControlling> weakInput = inputController_;
    willTerminateObservation_ = desktop::CurrentApplication::observeWillTerminate([weakSelf = weak_from_this(), weakInput] {
        auto cleanup = Task<void>::start([weakInput]() -> Async<void> {
            if (auto input = weakInput.lock()) co_await input->stop();
            logLine("[App] Cleanup completed");
        });
        if (auto self = weakSelf.lock()) self->terminationCleanupTask_ = std::move(cleanup);
    });
}

}  // namespace corvaline
