#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeInteractionSession.h"

#include <utility>

namespace corvaline {

CodexPointerDownInteractionResult CodexLiveRuntimeInteractionSession::beginPointerDownInteraction(
    const PointerEventObservation& observation, OpenAIDesktopSurfaceRoute route, bool targetIsSupported) {
    return session_->beginPointerDownInteraction(observation, route, targetIsSupported);
}

CodexPointerDragInteractionResult CodexLiveRuntimeInteractionSession::continuePointerDragInteraction(
    const PointerEventObservation& observation, bool targetIsSupported) {
    return session_->continuePointerDragInteraction(observation, targetIsSupported);
}

CodexPointerUpInteractionResult CodexLiveRuntimeInteractionSession::completePointerUpInteraction(
    const PointerEventObservation& observation, bool targetIsSupported) {
    return session_->completePointerUpInteraction(observation, targetIsSupported);
}

void CodexLiveRuntimeInteractionSession::captureHostDeliveredResponseSelectionDrag(
    const PointerEventObservation& observation) {
    session_->captureHostDeliveredResponseSelectionDrag(observation);
}

std::optional<CodexResponseSelectionGesture> CodexLiveRuntimeInteractionSession::beginKeyboardResponseSelection(
    int32_t processIdentifier, std::optional<Snapshot> focusBoundarySnapshot) {
    return session_->beginKeyboardResponseSelection(processIdentifier, focusBoundarySnapshot);
}

bool CodexLiveRuntimeInteractionSession::hasStablePendingResponseSelection() {
    return session_->hasStablePendingResponseSelection();
}

std::optional<CodexResponseSelectionCaptureIdentity> CodexLiveRuntimeInteractionSession::stablePendingResponseSelectionIdentity(
    int32_t processIdentifier) {
    return session_->stablePendingResponseSelectionIdentity(processIdentifier);
}

CodexResponseSelectionSettlementFacts CodexLiveRuntimeInteractionSession::responseSelectionSettlementFacts(
    uint64_t selectionIdentifier, int32_t processIdentifier, uint64_t observationSequence) {
    return session_->responseSelectionSettlementFacts(selectionIdentifier, processIdentifier, observationSequence);
}

std::optional<int32_t> CodexLiveRuntimeInteractionSession::protectedInteractionTargetProcessIdentifier() {
    return session_->protectedInteractionTargetProcessIdentifier();
}

bool CodexLiveRuntimeInteractionSession::ownsPhysicalPointerGesture(uint64_t physicalGestureIdentifier) {
    return session_->ownsPhysicalPointerGesture(physicalGestureIdentifier);
}

bool CodexLiveRuntimeInteractionSession::hasInterveningCapturedFocusBoundary(int32_t processIdentifier,
                                                                             std::optional<Snapshot> currentSnapshot) {
    return session_->hasInterveningCapturedFocusBoundary(processIdentifier, currentSnapshot);
}

void CodexLiveRuntimeInteractionSession::clearResponseSelection() { session_->clearResponseSelection(); }

void CodexLiveRuntimeInteractionSession::resetResponseSelectionInteraction() {
    session_->resetResponseSelectionInteraction();
}

void CodexLiveRuntimeInteractionSession::scheduleResponseSelectionSettlement(CodexResponseSelectionSettlementRequest request,
                                                                             SettlementCompletion completion) {
    session_->scheduleResponseSelectionSettlement(std::move(request), std::move(completion));
}

CodexResponseAnnotationActivationTargetEvaluation
CodexLiveRuntimeInteractionSession::responseAnnotationActivationTargetEvaluation(
    int32_t processIdentifier, std::optional<PointerEventScreenLocation> screenLocation,
    std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalInputSnapshot) {
    return session_->responseAnnotationActivationTargetEvaluation(processIdentifier, screenLocation, physicalInputSnapshot);
}

bool CodexLiveRuntimeInteractionSession::annotationActivationGestureIsCurrent(
    const CodexResponseAnnotationActivationGesture& gesture, bool requiresPointerDown) {
    return session_->annotationActivationGestureIsCurrent(gesture, requiresPointerDown);
}

std::optional<CodexResponseAnnotationActivationGesture>
CodexLiveRuntimeInteractionSession::capturedFocusBoundaryAnnotationActivationGesture(
    int32_t processIdentifier, Snapshot focusBoundarySnapshot,
    const CodexResponseSelectionCaptureIdentity& expectedSelectionIdentity) {
    return session_->capturedFocusBoundaryAnnotationActivationGesture(processIdentifier, focusBoundarySnapshot,
                                                                      expectedSelectionIdentity);
}

void CodexLiveRuntimeInteractionSession::scheduleResponseAnnotationActivationValidation(
    int32_t processIdentifier, uint64_t physicalGestureIdentifier, uint64_t pointerSequence,
    CodexResponseSelectionCaptureIdentity selectionIdentity, ActivationCompletion completion) {
    session_->scheduleResponseAnnotationActivationValidation(processIdentifier, physicalGestureIdentifier,
                                                             pointerSequence, selectionIdentity, std::move(completion));
}

void CodexLiveRuntimeInteractionSession::cancelResponseAnnotationActivationValidation() {
    session_->cancelResponseAnnotationActivationValidation();
}

CodexFocusedWritingSurfaceState CodexLiveRuntimeInteractionSession::focusedWritingSurface(int32_t processIdentifier) {
    return session_->focusedWritingSurface(processIdentifier);
}

CodexResponseAnnotationPopupInspection CodexLiveRuntimeInteractionSession::inspectAndBindFocusedResponseAnnotationPopup(
    int32_t processIdentifier) {
    return session_->inspectAndBindFocusedResponseAnnotationPopup(processIdentifier);
}

bool CodexLiveRuntimeInteractionSession::focusedBoundResponseAnnotationEditorMatches(
    std::optional<int32_t> processIdentifier) {
    return session_->focusedBoundResponseAnnotationEditorMatches(processIdentifier);
}

}  // namespace corvaline
