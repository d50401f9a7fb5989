// App switches: what an activation changes at once (a focus boundary, a reset lease, no Tab for
// the old target), what it changes once no keystroke is in flight (the support state, a reset
// and a pre-typing acquisition of the new front app), and the once-a-second validation of the
// front app's support with its tolerance for the login window.

#include "Application/Runtime/InputGateway/InputController.h"

#include <exception>
#include <utility>

#include "Application/Runtime/InputGateway/InputTargetBundles.h"
#include "Application/Runtime/InputGateway/ReopenRequiredPresenting.h"
#include "Application/Runtime/Pipeline/Engine/LocalAutocompleteModelExecutor.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Diagnostics/DiagnosticLog.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "InputEvents/Models/InputMonitorError.h"
#include "InputEvents/Protocols/KeystrokeEventSource.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Generation.h"
#include "Platform/Desktop/Workspace.h"

namespace corvaline {

using inputgateway::isDedicatedIntegration;
using inputgateway::runningBundleIdOfProcess;
using inputgateway::trimmedNonEmpty;

namespace {

constexpr std::string_view loginWindowBundleId = "com.apple.loginwindow";

RuntimeResetContext appSwitchContext(std::string reason) {
    return RuntimeResetContext{.kind = RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::appSwitch()),
                               .diagnosticReason = std::move(reason)};
}

}  // namespace

RuntimeSurfaceProofRefresh InputController::makePretypingFocusRefresh(RuntimeSurfaceProofRefreshReason reason,
                                                                      RuntimeSurfaceProofRefreshOrigin origin,
                                                                      const std::optional<std::string>& bundleId,
                                                                      std::optional<int32_t> processIdentifier) const {
    const auto front = currentFrontTarget();
    const auto target = runtimeTargetIdentity(bundleId, processIdentifier, front.bundleId, front.processIdentifier);
    std::optional<uint64_t> generationFence;
    std::optional<uint64_t> resolutionFence;
    if (target.processIdentifier) {
        generationFence = HostTextMutationCaptureFence::latestGeneration(*target.processIdentifier);
        resolutionFence = HostTextMutationCaptureFence::latestRuntimeResolutionGeneration(*target.processIdentifier);
    }
    return RuntimeSurfaceProofRefresh(reason, std::move(origin), target.bundleId, target.processIdentifier, true, true,
                                      LocalAutocompleteModelExecutor::interactiveInputCancellationGeneration(),
                                      generationFence, resolutionFence);
}

void InputController::observeAppSwitchBoundary() {
    auto front = desktop::Workspace::frontmostApplication();
    const auto snapshot =
        HostFocusBoundaryCaptureFence::recordBoundary(front ? std::optional(front->processIdentifier) : std::nullopt);
    RuntimeResetLease lease = runtimeEventHandler_->beginActiveReset(appSwitchContext("appSwitchObserved"));
    pendingAppSwitchFocusBoundaries_.push_back(PendingAppSwitchFocusBoundary{.snapshot = snapshot, .resetLease = lease});
    // No Tab may be captured for the old target.
    tabCaptureGate_->clearVisibleAcceptance(std::nullopt, std::nullopt);
}

bool InputController::handleAppSwitch(std::vector<DeferredAppSwitchObservation> deferredActivationObservations) {
    const double startedAt = Clock::now().secondsSince1970;
    const uint64_t uptime = Clock::uptimeNanoseconds();
    auto front = desktop::Workspace::frontmostApplication();
    std::optional<std::string> bundleId = trimmedNonEmpty(frontmostBundleIdProvider_());
    if (!bundleId && front) bundleId = trimmedNonEmpty(front->bundleIdentifier);

    if (typingTargetCoordinator_.keystrokeProcessingDepth() > 0) {
        if (deferredActivationObservations.empty()) {
            deferredActivationObservations.push_back(
                DeferredAppSwitchObservation{.bundleId = bundleId, .capturedAtUptimeNanoseconds = uptime});
        }
        typingTargetCoordinator_.deferAppSwitchObservations(deferredActivationObservations);
        return false;
    }

    const std::optional<int32_t> frontProcess = front ? std::optional(front->processIdentifier) : std::nullopt;
    const bool armedInFront = tabCaptureGate_->hasVisibleAcceptance(frontProcess);
    const std::string bundleText = bundleId.value_or("nil");
    auto logSlowSwitch = [&] {
        const double elapsedMs = (Clock::now().secondsSince1970 - startedAt) * 1000;
        if (elapsedMs > 5) {
            DiagnosticLog::log([&] { return "[Input] App switch handled in " + std::to_string(elapsedMs) + " ms"; });
        }
    };

    // A deferred activation replayed against where the typing went meanwhile.
    bool lockMatches = false;
    if (!deferredActivationObservations.empty()) {
        if (auto lock = typingTargetCoordinator_.currentTypingTargetLock()) {
            if (lock->bundleId != bundleId) {
                // A late activation of an app the typing did not go to.
                tabCaptureGate_->noteDeferredFrontmostMismatch();
                const std::string reason = "deferredAppSwitchMismatchAfterVisibleRevocation:" + bundleText;
                scheduleRuntimeActiveReset(reason, appSwitchContext(reason), std::nullopt, 0);
                logSlowSwitch();
                return true;
            }
            lockMatches = true;
        }
    }
    if (!lockMatches && !bundleId && armedInFront) return true;

    const bool supported = hasDedicatedRuntimeSupport(bundleId);
    frontmostSupportState_->update(bundleId, supported);
    applyLiveInputState("appSwitch");
    if (!supported) {
        const std::string reason = "frontmostUnsupported:appSwitch:" + bundleText;
        scheduleRuntimeActiveReset(reason, appSwitchContext(reason), std::nullopt, 0);
    } else if (pretypingAcquisitionSkipReason(bundleId, frontProcess)) {
        const std::string reason = "appSwitchPretypingAcquisitionBlocked:" + bundleText;
        scheduleRuntimeActiveReset(reason, appSwitchContext(reason), std::nullopt, 0);
    } else if (!armedInFront) {
        // The suggestion still on screen in the front process stays; otherwise read it afresh.
        auto refresh = makePretypingFocusRefresh(RuntimeSurfaceProofRefreshReason::appSwitch,
                                                 RuntimeSurfaceProofRefreshOrigin::independent(), bundleId, frontProcess);
        const uint64_t delay = runtimeEventHandler_->pretypingSurfaceAcquisitionDelayNanoseconds(refresh);
        const std::string reason = "appSwitchPretypingSurfaceAcquisition:" + bundleText;
        scheduleRuntimeActiveReset(reason, appSwitchContext(reason), std::move(refresh), delay);
    }
    logSlowSwitch();
    return true;
}

void InputController::resolvePendingAppSwitchBoundaries() {
    for (const auto& boundary : pendingAppSwitchFocusBoundaries_) {
        focusBoundaryRuntimeOrder_.markResolved(boundary.snapshot.globalGeneration);
    }
    pendingAppSwitchFocusBoundaries_.clear();
}

bool InputController::updateFrontmostSupportState() {
    const auto candidate = trimmedNonEmpty(frontmostBundleIdProvider_());
    const bool storedSupported = frontmostSupportState_->supported();
    const auto storedBundle = frontmostSupportState_->bundleId();
    if (!storedSupported || hasDedicatedRuntimeSupport(candidate) || (candidate && *candidate != loginWindowBundleId)) {
        return updateFrontmostSupportState(candidate, "frontmostValidation", true);
    }
    // The login window (or nothing) in front while a supported app was in use: keep it when the
    // system still demonstrably works for that app.
    if (auto evidence = supportedTargetEvidenceForFrontmostValidation(); evidence && evidence->first == storedBundle) {
        return updateFrontmostSupportState(evidence->first, "frontmostValidationTargetEvidence", true);
    }
    return updateFrontmostSupportState(candidate, "frontmostValidation", true);
}

std::optional<std::pair<std::string, std::string>> InputController::supportedTargetEvidenceForFrontmostValidation() {
    auto dedicatedBundleOf = [](std::optional<int32_t> process) -> std::optional<std::string> {
        if (!process) return std::nullopt;
        auto bundle = runningBundleIdOfProcess(*process);
        return isDedicatedIntegration(bundle) ? bundle : std::nullopt;
    };
    if (auto bundle = dedicatedBundleOf(tabCaptureGate_->acceptanceProtectedTargetProcessIdentifier())) {
        return std::pair(*bundle, std::string("acceptanceProtectedEventTarget"));
    }
    if (auto lock = typingTargetCoordinator_.currentTypingTargetLock();
        lock && !lock->bundleId.empty() && isDedicatedIntegration(lock->bundleId)) {
        return std::pair(lock->bundleId, std::string("recentTypingEventTarget"));
    }
    if (auto bundle = dedicatedBundleOf(runtimeEventHandler_->protectedTargetProcessIdentifierForIndeterminateFrontmost())) {
        return std::pair(*bundle, std::string("runtimeProtectedEventTarget"));
    }
    return std::nullopt;
}

// Access recovery: input is suspended with a reason while Accessibility trust or event posting
// is missing, retried cheaply until access is back, proven with a trial tap before it resumes,
// and stopped for good when the application's own executable changed.

using Reason = InputController::AccessibilitySuspensionReason;

void InputController::handleAccessibilityRevoked() {
    if (accessibilitySuspensionReason_ == Reason::accessNeeded || accessibilitySuspensionReason_ == Reason::processImageChanged) {
        return;
    }
    DiagnosticLog::log([] { return std::string("[Input] Accessibility permission revoked mid-session"); });
    accessibilitySuspensionReason_ = Reason::accessNeeded;
    inputSuspensionState_->setBlocked(true);
    applyLiveInputState("accessibilityRevoked");
    scheduleRuntimeReset(std::nullopt, "accessibilityRevoked");
}

Async<void> InputController::handleAccessibilityRestored() {
    if (accessibilitySuspensionReason_ != Reason::accessNeeded && accessibilitySuspensionReason_ != Reason::refreshNeeded) {
        co_return;
    }
    const InputEventAccessProbeReport proof = inputEventAccessProbe_();
    if (proof.isAvailable()) {
        const uint64_t generation = inputLifecycleGeneration_;
        const bool restarted = co_await restartInputMonitorAfterAccessibilityRestore(generation);
        if (restarted && !isStopping_ && inputLifecycleGeneration_ == generation &&
            accessibilitySuspensionReason_ != Reason::processImageChanged) {
            DiagnosticLog::log([] { return std::string("[Input] Accessibility restored; input resumed"); });
            accessibilitySuspensionReason_.reset();
            inputSuspensionState_->setBlocked(isPaused_);
            applyLiveInputState("accessibilityRestored");
            scheduleCurrentTargetPretypingAcquisitionAfterRuntimeReset("accessibilityRestored");
        }
        co_return;
    }
    if (proof.failure == InputEventAccessProbeFailure::processImageChanged) {
        enterProcessImageChangedTerminalState("accessibilityRestoreProbe");
        co_return;
    }
    accessibilitySuspensionReason_ = proof.failure == InputEventAccessProbeFailure::eventPostAccessDenied
                                         ? Reason::postEventAccessNeeded
                                         : Reason::refreshNeeded;
    applyLiveInputState("accessibilityRestoreTapProofFailed");
    scheduleEventPostAccessRecoveryAttempt("accessibilityRestoreTapProofFailed");
}

Async<bool> InputController::restartInputMonitorAfterAccessibilityRestore(uint64_t requiredLifecycleGeneration) {
    auto isValid = [this, requiredLifecycleGeneration] {
        return !isStopping_ && inputLifecycleGeneration_ == requiredLifecycleGeneration &&
               accessibilitySuspensionReason_ != Reason::processImageChanged;
    };
    if (!isValid()) co_return false;
    const Reason fallback =
        accessibilitySuspensionReason_ == Reason::postEventAccessNeeded ? Reason::postEventAccessNeeded : Reason::refreshNeeded;

    const bool stopped = co_await inputMonitor_->stop();
    if (!stopped) {
        accessibilitySuspensionReason_ = Reason::inputError;
        applyLiveInputState("inputMonitorRestartStopTimedOut");
        co_return false;
    }
    if (!isValid()) co_return false;
    co_await cancelAndAwaitInputProcessingTasks();
    if (!isValid()) co_return false;
    tabCaptureGate_->terminalizeSemanticInputForPipelineStop();
    tabCaptureGate_->clear();
    HostTextMutationCaptureFence::reconcileAfterPipelineStop();
    resetFocusBoundaryRuntimeTracking();

    std::exception_ptr failure;
    try {
        co_await startInputMonitorPipeline();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (isValid()) co_return true;
        // Stopped or superseded while starting: the source started meanwhile goes again.
        co_await inputMonitor_->stop();
        co_return false;
    }

    std::optional<Reason> reason = Reason::inputError;
    try {
        std::rethrow_exception(failure);
    } catch (const InputMonitorError& error) {
        switch (error.value()) {
            case InputMonitorError::Case::eventPostAccessDenied: reason = Reason::postEventAccessNeeded; break;
            case InputMonitorError::Case::processImageChanged: reason.reset(); break;
            case InputMonitorError::Case::eventTapCreationFailed: reason = fallback; break;
            default: reason = Reason::inputError; break;
        }
    } catch (...) {
    }
    if (!reason) {
        enterProcessImageChangedTerminalState("inputMonitorRestart");
        co_return false;
    }
    if (accessibilitySuspensionReason_ != reason) {
        accessibilitySuspensionReason_ = reason;
        applyLiveInputState("inputMonitorRestartFailed");
    }
    co_return false;
}

void InputController::processEventPostAccessChange(const EventPostAccessChange& change) {
    const auto* revoked = change.as<EventPostAccessChange::Revoked>();
    if (!revoked) {
        scheduleEventPostAccessRecoveryAttempt("authorizationRestorationAvailable");
        return;
    }
    if (revoked->reason == EventPostAccessRevocationReason::processImageChanged) {
        enterProcessImageChangedTerminalState("authorizationMonitor");
        return;
    }
    if (accessibilitySuspensionReason_ == Reason::postEventAccessNeeded ||
        accessibilitySuspensionReason_ == Reason::processImageChanged) {
        return;
    }
    DiagnosticLog::log([] { return std::string("[Input] Event-post access revoked: systemAccessDenied"); });
    accessibilitySuspensionReason_ = Reason::postEventAccessNeeded;
    inputSuspensionState_->setBlocked(true);
    applyLiveInputState("eventPostAccessRevoked");
    scheduleRuntimeReset(std::nullopt, "eventPostAccessRevoked:systemAccessDenied");
    scheduleEventPostAccessRecoveryAttempt("authorizationRevoked");
}

void InputController::scheduleEventPostAccessRecoveryAttempt(const std::string& trigger) {
    if (isStopping_ || accessibilitySuspensionReason_ != Reason::postEventAccessNeeded || eventPostAccessRecoveryTask_) {
        return;
    }
    eventPostAccessRecoveryIdentifier_ = nextGeneration(eventPostAccessRecoveryIdentifier_);
    const uint64_t identifier = eventPostAccessRecoveryIdentifier_;
    const uint64_t generation = inputLifecycleGeneration_;
    DiagnosticLog::log([&] { return "[Input] Event-post access recovery attempt: " + trigger; });
    eventPostAccessRecoveryTask_ = Task<void>::start([weakSelf = weak_from_this(), identifier, generation]() -> Async<void> {
        auto self = weakSelf.lock();
        if (!self) co_return;
        co_await self->performEventPostAccessRecoveryAttempt(generation);
        if (self->eventPostAccessRecoveryIdentifier_ == identifier) self->eventPostAccessRecoveryTask_.reset();
    });
}

Async<void> InputController::performEventPostAccessRecoveryAttempt(uint64_t lifecycleGeneration) {
    auto isValid = [this, lifecycleGeneration] {
        return !isCurrentTaskCancelled() && !isStopping_ && inputLifecycleGeneration_ == lifecycleGeneration &&
               accessibilitySuspensionReason_ == Reason::postEventAccessNeeded;
    };
    if (!isValid()) co_return;

    // The status read may block: it runs on a queue of its own, and its answer is checked
    // again here once it is back.
    std::weak_ptr<KeystrokeEventSource> source = inputMonitor_;
    SerialQueue* queue = eventPostStatusQueue_.get();
    auto readStatus = [queue, &source](Continuation<EventPostAccessStatus> continuation) {
        queue->async([source, continuation] {
            auto strong = source.lock();
            continuation.resume(strong ? strong->eventPostAccessStatus()
                                       : EventPostAccessStatus::denied(EventPostAccessRevocationReason::systemAccessDenied));
        });
    };
    const EventPostAccessStatus status = co_await withContinuation<EventPostAccessStatus>(readStatus);
    if (!isValid()) co_return;
    if (const auto* denied = status.as<EventPostAccessStatus::Denied>()) {
        if (denied->reason == EventPostAccessRevocationReason::processImageChanged) {
            enterProcessImageChangedTerminalState("suspendedRecoveryProbe");
        }
        co_return;
    }
    const InputEventAccessProbeReport proof = inputEventAccessProbe_();
    if (!proof.isAvailable()) {
        if (proof.failure == InputEventAccessProbeFailure::processImageChanged) {
            enterProcessImageChangedTerminalState("suspendedFullProbe");
            co_return;
        }
        DiagnosticLog::log([&] {
            return "[Input] Event-post access recovery proof failed: " +
                   std::string(proof.failure ? rawValue(*proof.failure) : "unavailable");
        });
        co_return;
    }
    const bool restarted = co_await restartInputMonitorAfterAccessibilityRestore(lifecycleGeneration);
    if (!restarted || !isValid()) co_return;
    DiagnosticLog::log([] { return std::string("[Input] Event-post access restored"); });
    accessibilitySuspensionReason_.reset();
    inputSuspensionState_->setBlocked(isPaused_);
    applyLiveInputState("eventPostAccessRestored");
    scheduleCurrentTargetPretypingAcquisitionAfterRuntimeReset("eventPostAccessRestored");
}

void InputController::enterProcessImageChangedTerminalState(const std::string& source) {
    if (processImageTerminationTask_) return;
    DiagnosticLog::log([&] { return "[Input] Process image changed; stopping input before termination: " + source; });
    inputLifecycleGeneration_ = nextGeneration(inputLifecycleGeneration_);
    eventPostAccessRecoveryIdentifier_ = nextGeneration(eventPostAccessRecoveryIdentifier_);
    if (eventPostAccessRecoveryTask_) eventPostAccessRecoveryTask_->cancel();
    eventPostAccessRecoveryTask_.reset();
    accessibilitySuspensionReason_ = Reason::processImageChanged;
    inputSuspensionState_->setBlocked(true);
    applyLiveInputState("processImageChanged");
    processImageTerminationTask_ = Task<void>::start([weakSelf = weak_from_this()]() -> Async<void> {
        std::shared_ptr<ReopenRequiredPresenting> presenter;
        if (auto self = weakSelf.lock()) {
            co_await self->stop();
            presenter = self->reopenRequiredPresenter_;
        }
        // The person sees why before the application goes.
        if (presenter) co_await presenter->showReopenRequired();
        desktop::CurrentApplication::terminate();
    });
}

void InputController::setReopenRequiredPresenter(std::shared_ptr<ReopenRequiredPresenting> presenter) {
    reopenRequiredPresenter_ = std::move(presenter);
}

}  // namespace corvaline
