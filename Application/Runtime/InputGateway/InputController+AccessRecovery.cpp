// Access recovery: input is suspended with a reason while Accessibility trust or event posting
// is missing, retried cheaply until access is back, proven with a trial tap before it resumes,
// and stopped for good when the application's own executable changed.

#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/Runtime/Pipeline/RuntimeTabCaptureGate.h"
#include "Diagnostics/DiagnosticLog.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "InputEvents/Models/InputMonitorError.h"
#include "InputEvents/Protocols/KeystrokeEventSource.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Generation.h"
#include "Platform/Desktop/Workspace.h"

#include <exception>
#include <utility>

namespace corvaline {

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
        if (auto self = weakSelf.lock()) co_await self->stop();
        desktop::CurrentApplication::terminate();
    });
}

}  // namespace corvaline
