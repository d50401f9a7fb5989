#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeApp.h"

#include <string>
#include <utility>

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeInteractionSession.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"

namespace corvaline {

std::optional<int32_t> CodexRuntimeApp::protectedInteractionTargetProcessIdentifier() const {
    return session_->protectedInteractionTargetProcessIdentifier();
}

// ---------------------------------------------------------------------------------------------
// Pre-typing acquisition and routing.

RuntimeAdapterRoutingDecision CodexRuntimeApp::routingDecision(const KeystrokeEvent& event) const {
    const OpenAIDesktopSurfaceRoute route = routeResolver_->route(event);
    if (route != OpenAIDesktopSurfaceRoute::unsupported) return decision(route);
    // The first characters typed into a comment editor the app focused but the probe does not
    // recognise yet.
    const int32_t processIdentifier = event.targetProcessIdentifier.value_or(0);
    const bool claims = event.isGenericHostTextMutation() && session_->hasStablePendingResponseSelection() &&
                        processIdentifier > 0 &&
                        session_->hasInterveningCapturedFocusBoundary(processIdentifier, event.hostFocusBoundarySnapshot);
    return claims ? RuntimeAdapterRoutingDecision::handle : RuntimeAdapterRoutingDecision::skip;
}

RuntimeAdapterRoutingDecision CodexRuntimeApp::routingDecision(const PointerEventObservation& event) const {
    const OpenAIDesktopSurfaceRoute route = routeResolver_->route(event);
    if (route != OpenAIDesktopSurfaceRoute::unsupported) return decision(route);
    // The click on a reply's add-to-chat button, proven by the cached or the live target.
    const int32_t processIdentifier = event.targetProcessIdentifier.value_or(0);
    const bool plainPrimaryPress = event.phase == PointerEventPhase::down && event.button == PointerEventButton::primary &&
                                   !event.hasAnyModifier;
    const bool claims = plainPrimaryPress && processIdentifier > 0 && event.gestureIdentifier != 0 &&
                        event.screenLocation && event.physicalInputCaptureSnapshot &&
                        session_->hasStablePendingResponseSelection() &&
                        session_
                            ->responseAnnotationActivationTargetEvaluation(processIdentifier, event.screenLocation,
                                                                           event.physicalInputCaptureSnapshot)
                            .targetWasProven();
    return claims ? RuntimeAdapterRoutingDecision::handle : RuntimeAdapterRoutingDecision::skip;
}

void CodexRuntimeApp::observeHostDeliveredPointerDrag(const PointerEventObservation& event) {
    session_->captureHostDeliveredResponseSelectionDrag(event);
}

// ---------------------------------------------------------------------------------------------
// Shared steps.

bool CodexRuntimeApp::snapshotIsCurrent(int32_t processIdentifier, const std::optional<Snapshot>& snapshot) const {
    return processIdentifier > 0 && snapshot && HostFocusBoundaryCaptureFence::snapshot(processIdentifier) == *snapshot;
}

bool CodexRuntimeApp::isStale(const std::optional<Snapshot>& snapshot) const {
    if (!writingSnapshot_) return false;
    if (!snapshot) return true;
    return snapshot->globalGeneration < writingSnapshot_->globalGeneration ||
           (snapshot->processGeneration != 0 && snapshot->processGeneration < writingSnapshot_->processGeneration);
}

void CodexRuntimeApp::dropAnnotationBoundary(const std::string& reason, bool recoversCurrentWritingContext) {
    const std::optional<uint64_t> boundary = std::exchange(annotationBoundary_, std::nullopt);
    clearWritingSnapshot();
    const std::shared_ptr<NativeAppRuntimeAdapter> runtime = this->runtime();
    if (boundary && runtime) runtime->abandonPretypingWritingContextTransition(*boundary, reason, recoversCurrentWritingContext);
}

void CodexRuntimeApp::cancelAnnotationContextTransitionStart() {
    startGeneration_ = nextGeneration(startGeneration_);
    if (startTask_) std::exchange(startTask_, std::nullopt)->cancel();
    startGestureIdentifier_.reset();
}

void CodexRuntimeApp::releaseSelectionOwnership() {
    cancelAnnotationContextTransitionStart();
    ownershipGeneration_ = nextGeneration(ownershipGeneration_);
    clearWritingSnapshot();
}

void CodexRuntimeApp::resetSelectionCapture() {
    cancelAnnotationContextTransitionStart();
    dropAnnotationBoundary("selectionCaptureReset", false);
    session_->cancelResponseAnnotationActivationValidation();
    releaseSelectionOwnership();
    session_->resetResponseSelectionInteraction();
}

std::function<bool()> CodexRuntimeApp::boundEditorIsFocused(int32_t processIdentifier) const {
    std::weak_ptr<const CodexRuntimeApp> weak = weak_from_this();
    return [weak, processIdentifier] {
        std::shared_ptr<const CodexRuntimeApp> alive = weak.lock();
        return alive && alive->session_->focusedBoundResponseAnnotationEditorMatches(processIdentifier);
    };
}

// ---------------------------------------------------------------------------------------------
// Keystrokes.

// After a key that began a keyboard selection in a reply: the selection's settlement, unless its
// ownership moved on while the runtime handled the key.
class CodexRuntimeApp::KeyboardSelectionAftermath final : public RuntimeAppAftermath {
public:
    KeyboardSelectionAftermath(std::weak_ptr<CodexRuntimeApp> app, CodexResponseSelectionGesture gesture,
                               uint64_t ownership)
        : app_(std::move(app)), gesture_(std::move(gesture)), ownership_(ownership) {}

    Async<void> run(NativeAppRuntimeAdapter&) override {
        std::shared_ptr<CodexRuntimeApp> app = app_.lock();
        if (app && app->ownershipGeneration_ == ownership_) app->scheduleKeyboardSelectionSettlement(gesture_);
        co_return;
    }

private:
    std::weak_ptr<CodexRuntimeApp> app_;
    CodexResponseSelectionGesture gesture_;
    uint64_t ownership_;
};

Async<RuntimeAppKeyPlan> CodexRuntimeApp::willHandleKey(NativeAppRuntimeAdapter&, KeystrokeEvent event, std::string) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const int32_t processIdentifier = event.targetProcessIdentifier.value_or(0);
    const std::optional<Snapshot> focusSnapshot = event.hostFocusBoundarySnapshot;
    // Captured before the comment editor took the keys: it belongs to an earlier field.
    if (isStale(focusSnapshot)) co_return RuntimeAppKeyPlan::notHandled();
    const uint64_t ownershipAtStart = ownershipGeneration_;
    const bool isMutation = event.isGenericHostTextMutation();
    const bool isNavigation = event.type.is<KeystrokeType::Navigation>();

    // A keyboard selection in a reply.
    std::optional<CodexResponseSelectionGesture> keyboardSelection;
    uint64_t ownershipAfterKeyboardSelection = 0;
    if (CodexNativeMacInteractionSurfaceSession::mayCreateKeyboardResponseSelection(event) && !annotationBoundary_ &&
        processIdentifier >= 1 && !session_->focusedBoundResponseAnnotationEditorMatches(processIdentifier)) {
        session_->cancelResponseAnnotationActivationValidation();
        cancelAnnotationContextTransitionStart();
        dropAnnotationBoundary("responseAnnotationKeyboardSelectionStarted", true);
        cancelAnnotationContextTransitionStart();
        ownershipGeneration_ = nextGeneration(ownershipGeneration_);
        ownershipAfterKeyboardSelection = ownershipGeneration_;
        keyboardSelection = session_->beginKeyboardResponseSelection(processIdentifier, focusSnapshot);
    }

    if (event.type.is<KeystrokeType::Escape>()) {
        session_->cancelResponseAnnotationActivationValidation();
        cancelAnnotationContextTransitionStart();
        dropAnnotationBoundary("responseAnnotationEscape", true);
        session_->clearResponseSelection();
        releaseSelectionOwnership();
    }

    bool gated = isMutation;
    if (annotationBoundary_ && (isMutation || isNavigation) && processIdentifier >= 1 &&
        session_->hasStablePendingResponseSelection()) {
        const KeyOutcome outcome = co_await ownedBoundaryFirstMutation(processIdentifier, isNavigation && !isMutation);
        if (outcome == KeyOutcome::dropped) co_return RuntimeAppKeyPlan::notHandled();
        if (outcome == KeyOutcome::forwardedAsMutation) gated = true;
    }

    if (isMutation && !annotationBoundary_ && processIdentifier >= 1 && focusSnapshot &&
        session_->hasStablePendingResponseSelection()) {
        const KeyOutcome outcome = co_await fallbackFirstMutation(processIdentifier, *focusSnapshot);
        if (outcome == KeyOutcome::dropped) co_return RuntimeAppKeyPlan::notHandled();
    }

    // A text change goes to the runtime only while nobody took the selection over and the key's
    // focus is still the process's.
    if (gated && (ownershipGeneration_ != ownershipAtStart || !snapshotIsCurrent(processIdentifier, focusSnapshot))) {
        co_return RuntimeAppKeyPlan::notHandled();
    }
    if (!keyboardSelection) co_return RuntimeAppKeyPlan::handled();
    co_return RuntimeAppKeyPlan::handled(std::make_unique<KeyboardSelectionAftermath>(
        weak_from_this(), std::move(*keyboardSelection), ownershipAfterKeyboardSelection));
}

Async<CodexRuntimeApp::KeyOutcome> CodexRuntimeApp::ownedBoundaryFirstMutation(int32_t processIdentifier,
                                                                               bool isNavigation) {
    const uint64_t boundary = *annotationBoundary_;
    const CodexResponseAnnotationPopupInspection inspection =
        session_->inspectAndBindFocusedResponseAnnotationPopup(processIdentifier);
    std::optional<std::string> failure;
    if (inspection.surface.isResponseAnnotationComment()) {
        session_->cancelResponseAnnotationActivationValidation();
        if (inspection.bindingResult && inspection.bindingResult->isBound()) {
            if (inspection.stableFocusBoundarySnapshot) {
                routeResolver_->noteProvenFocusedRoute(OpenAIDesktopSurfaceRoute::codex, processIdentifier,
                                                       *inspection.stableFocusBoundarySnapshot);
            }
            const std::shared_ptr<NativeAppRuntimeAdapter> runtime = this->runtime();
            std::function<bool()> isCurrent = boundEditorIsFocused(processIdentifier);
            std::string reason = "responseAnnotationOwnedBoundaryFirstMutationBound";
            co_await runtime->refreshPretypingWritingContext(processIdentifier, boundary, std::move(reason),
                                                             std::move(isCurrent));
            if (annotationBoundary_ == boundary) annotationBoundary_.reset();
        } else {
            failure = "responseAnnotationOwnedBoundaryFirstMutationBindingFailed";
        }
    } else if (inspection.surface.route == OpenAIDesktopSurfaceRoute::chatGPT) {
        session_->cancelResponseAnnotationActivationValidation();
        failure = "responseAnnotationOwnedBoundaryFirstMutationRoutedChatGPT";
    }
    if (failure) {
        session_->clearResponseSelection();
        releaseSelectionOwnership();
        cancelAnnotationContextTransitionStart();
        dropAnnotationBoundary(*failure, true);
    }
    if (!isNavigation) co_return KeyOutcome::unchanged;
    // The comment is still being prepared: the caret move has nothing to act on yet.
    if (annotationBoundary_ && session_->hasStablePendingResponseSelection()) co_return KeyOutcome::dropped;
    co_return KeyOutcome::forwardedAsMutation;
}

Async<CodexRuntimeApp::KeyOutcome> CodexRuntimeApp::fallbackFirstMutation(int32_t processIdentifier,
                                                                          Snapshot focusSnapshot) {
    const std::optional<CodexResponseSelectionCaptureIdentity> identity =
        session_->stablePendingResponseSelectionIdentity(processIdentifier);
    if (!identity) co_return KeyOutcome::unchanged;
    const bool commentIsFocused = session_->focusedWritingSurface(processIdentifier).isResponseAnnotationComment();
    if (!commentIsFocused && !session_->hasInterveningCapturedFocusBoundary(processIdentifier, focusSnapshot)) {
        co_return KeyOutcome::unchanged;
    }

    const uint64_t ownership = ownershipGeneration_;
    const std::shared_ptr<NativeAppRuntimeAdapter> runtime = this->runtime();
    std::string startReason = "responseAnnotationFirstMutationFallback";
    const std::optional<uint64_t> boundary =
        co_await runtime->beginPretypingWritingContextTransition(processIdentifier, std::move(startReason));
    if (!boundary) co_return KeyOutcome::unchanged;

    const std::optional<CodexResponseSelectionCaptureIdentity> current =
        session_->stablePendingResponseSelectionIdentity(processIdentifier);
    const bool sameSelection = current && current->selectionIdentifier == identity->selectionIdentifier &&
                               current->processIdentifier == identity->processIdentifier &&
                               current->latestObservationSequence == identity->latestObservationSequence;
    if (ownershipGeneration_ != ownership || !sameSelection || !snapshotIsCurrent(processIdentifier, focusSnapshot)) {
        runtime->abandonPretypingWritingContextTransition(*boundary, "responseAnnotationFirstMutationOwnershipSuperseded",
                                                          true);
        co_return KeyOutcome::dropped;
    }

    const CodexResponseAnnotationPopupInspection inspection =
        session_->inspectAndBindFocusedResponseAnnotationPopup(processIdentifier);
    const bool intervened = session_->hasInterveningCapturedFocusBoundary(processIdentifier, focusSnapshot);
    annotationBoundary_ = boundary;
    writingSnapshot_ = focusSnapshot;

    if (inspection.surface.isResponseAnnotationComment() && inspection.bindingResult &&
        inspection.bindingResult->isBound()) {
        if (inspection.stableFocusBoundarySnapshot) {
            routeResolver_->noteProvenFocusedRoute(OpenAIDesktopSurfaceRoute::codex, processIdentifier,
                                                   *inspection.stableFocusBoundarySnapshot);
        }
        std::function<bool()> isCurrent = boundEditorIsFocused(processIdentifier);
        std::string reason = "responseAnnotationFirstMutationBound";
        co_await runtime->refreshPretypingWritingContext(processIdentifier, *boundary, std::move(reason),
                                                         std::move(isCurrent));
        if (annotationBoundary_ == boundary) annotationBoundary_.reset();
        co_return KeyOutcome::unchanged;
    }
    if (intervened) {
        if (const std::optional<CodexResponseAnnotationActivationGesture> gesture =
                session_->capturedFocusBoundaryAnnotationActivationGesture(processIdentifier, focusSnapshot, *identity)) {
            scheduleAnnotationActivationValidation(*gesture, *boundary);
            co_return KeyOutcome::unchanged;
        }
    }
    runtime->abandonPretypingWritingContextTransition(*boundary, "responseAnnotationFirstMutationBindingFailed", true);
    annotationBoundary_.reset();
    clearWritingSnapshot();
    co_return KeyOutcome::unchanged;
}

void CodexRuntimeApp::scheduleKeyboardSelectionSettlement(const CodexResponseSelectionGesture& gesture) {
    const CodexResponseSelectionSettlementFacts facts = session_->responseSelectionSettlementFacts(
        gesture.selectionIdentifier, gesture.processIdentifier, gesture.physicalGestureIdentifier);
    if (!facts.selectionIdentifierMatched || !facts.processIdentifierMatched) return;
    CodexResponseSelectionSettlementRequest request{
        .gesture = gesture,
        .observationSequence = gesture.physicalGestureIdentifier,
        .allowsPostReleaseCapture = true,
        .confirmsFinalDeliveredDrag = false,
        .deliveredDragCaptureTask = std::nullopt,
        .completedDeliveredDragCaptureOutcome = std::nullopt,
    };
    std::weak_ptr<CodexRuntimeApp> weak = weak_from_this();
    session_->scheduleResponseSelectionSettlement(std::move(request),
                                                  [weak](CodexResponseSelectionSettlementCompletion completion) {
                                                      std::shared_ptr<CodexRuntimeApp> alive = weak.lock();
                                                      if (alive && completion.clearedResponseSelection) {
                                                          alive->releaseSelectionOwnership();
                                                      }
                                                  });
}

// ---------------------------------------------------------------------------------------------
// Cancellations and resets.

bool CodexRuntimeApp::preservesSelectionCapture(const RuntimeResetContext& context) const {
    const RuntimeFocusBoundaryKind* boundary = context.kind.focusBoundaryKind();
    if (!boundary) return false;
    if (boundary->is<RuntimeFocusBoundaryKind::MouseFocusChanged>()) return true;
    if (const auto* within = boundary->as<RuntimeFocusBoundaryKind::AppSwitchWithinPointerGesture>()) {
        return session_->ownsPhysicalPointerGesture(within->gestureIdentifier);
    }
    if (const auto* drag = boundary->as<RuntimeFocusBoundaryKind::PointerDrag>()) {
        return session_->ownsPhysicalPointerGesture(drag->gestureIdentifier);
    }
    return false;
}

NativeAppPretypingBoundaryOnReset CodexRuntimeApp::pendingWorkWillEnd(const std::string&, const RuntimeResetContext* context) {
    if (context && preservesSelectionCapture(*context)) return NativeAppPretypingBoundaryOnReset::preserve;
    resetSelectionCapture();
    return NativeAppPretypingBoundaryOnReset::drop;
}

}  // namespace corvaline
