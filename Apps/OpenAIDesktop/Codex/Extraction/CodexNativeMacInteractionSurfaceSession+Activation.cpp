// The session's "Add to chat" activation: the proven target of a sealed selection, the press on
// it, and its validation until the comment popup is bound to the capture.

#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacInteractionSurfaceSession.h"

#include "Accessibility/LiveAXReader.h"
#include "InputEvents/Implementation/HostPointerButtonState.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Generation.h"

#include <cmath>
#include <utility>

namespace corvaline {

namespace {

using TargetReader = CodexResponseAnnotationActivationTargetReader;
using AbandonReason = CodexResponseAnnotationActivationAbandonReason;
using Disposition = CodexResponseAnnotationActivationDisposition;

constexpr float editorWindowReadTimeout = 0.03f;

bool isCommentTarget(OpenAIDesktopSurfaceRoute route, std::optional<OpenAIDesktopWritingTarget> target) {
    return route == OpenAIDesktopSurfaceRoute::codex && target == OpenAIDesktopWritingTarget::responseAnnotationComment;
}

std::optional<AXUIElement> editorWindow(const std::optional<AXUIElement>& editor) {
    if (!editor) return std::nullopt;
    return LiveAXReader().elementAttribute("AXWindow", *editor, editorWindowReadTimeout);
}

}  // namespace

// --- The proven target ---

Async<int64_t> CodexNativeMacInteractionSurfaceSession::acquireAnnotationActivationTargetProof(
    std::weak_ptr<Session> weak, uint64_t settlementGeneration, uint64_t selectionIdentifier,
    int32_t processIdentifier, uint64_t observationSequence) {
    int64_t attempts = 0;
    while (attempts < maxActivationTargetProofAttempts) {
        if (isCurrentTaskCancelled()) co_return attempts;
        {
            const auto self = weak.lock();
            if (!self || self->selectionSettlementGeneration_ != settlementGeneration) co_return attempts;
            ++attempts;
            auto& store = *self->responseSelectionStore_;
            const auto facts = store.settlementFacts(selectionIdentifier, processIdentifier, observationSequence);
            if (!facts.selectionIdentifierMatched || !facts.processIdentifierMatched || !facts.sequenceMatchedLatest ||
                !store.hasStablePendingCapture()) {
                co_return attempts;
            }
            const auto before = HostPhysicalInputCaptureFence::snapshot(processIdentifier);
            if (before.isSettled()) {
                const auto proof = TargetReader::currentProof(self->rootProvider_(processIdentifier), processIdentifier);
                if (proof && HostPhysicalInputCaptureFence::snapshot(processIdentifier) == before) {
                    self->stableAnnotationActivationTarget_ = StableAnnotationActivationTarget{
                        .selectionIdentifier = selectionIdentifier,
                        .processIdentifier = processIdentifier,
                        .selectionObservationSequence = observationSequence,
                        .physicalInputSnapshot = before,
                        .proof = *proof,
                    };
                    co_return attempts;
                }
            }
        }
        if (attempts >= maxActivationTargetProofAttempts) break;
        if (!co_await sleepFor(captureRetryDelay)) co_return attempts;
    }
    co_return attempts;
}

bool CodexNativeMacInteractionSurfaceSession::isImmediateResolvedPhysicalInputSuccessor(
    const std::optional<HostPhysicalInputCaptureFence::Snapshot>& current, int32_t processIdentifier,
    const HostPhysicalInputCaptureFence::Snapshot& previous) {
    return current && previous.isSettled() &&
           current->globalCapturedGeneration == nextGeneration(previous.globalCapturedGeneration) &&
           current->processCapturedGeneration == nextGeneration(previous.processCapturedGeneration) &&
           HostPhysicalInputCaptureFence::dispositionHasResolved(*current, processIdentifier);
}

CodexResponseAnnotationActivationTargetEvaluation
CodexNativeMacInteractionSurfaceSession::responseAnnotationActivationTargetEvaluation(
    int32_t processIdentifier, std::optional<PointerEventScreenLocation> screenLocation,
    std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalInputSnapshot) {
    CodexResponseAnnotationActivationTargetEvaluation evaluation{
        .cachedTargetWasAvailable = stableAnnotationActivationTarget_.has_value()};
    if (!screenLocation) return evaluation;
    const auto root = rootProvider_(processIdentifier);
    if (const auto& target = stableAnnotationActivationTarget_) {
        evaluation.cachedTargetPhysicalInputWasAdjacent =
            isImmediateResolvedPhysicalInputSuccessor(physicalInputSnapshot, processIdentifier,
                                                      target->physicalInputSnapshot);
        if (target->processIdentifier == processIdentifier && evaluation.cachedTargetPhysicalInputWasAdjacent &&
            TargetReader::matches(target->proof, root, processIdentifier, screenLocation->x, screenLocation->y)) {
            evaluation.cachedTargetMatched = true;
            return evaluation;
        }
    }
    evaluation.liveTargetMatched =
        TargetReader::isProvenAddToChatTarget(root, processIdentifier, screenLocation->x, screenLocation->y);
    if (!evaluation.liveTargetMatched) {
        const auto resolution = OpenAIDesktopSurfaceRouter::liveResolution(root);
        evaluation.alreadyPublishedAnnotationTarget = isCommentTarget(resolution.route, resolution.writingTarget);
    }
    return evaluation;
}

// --- Activation gestures ---

bool CodexNativeMacInteractionSurfaceSession::annotationActivationGestureIsCurrent(
    const CodexResponseAnnotationActivationGesture& gesture, bool requiresPointerDown) {
    if (activePhysicalPointerGestureIdentifier_ != gesture.physicalGestureIdentifier) return false;
    if (requiresPointerDown && pendingAnnotationActivationGestureIdentifier_ != gesture.physicalGestureIdentifier) {
        return false;
    }
    if (!gesture.selectionIdentity) return true;
    return responseSelectionStore_->stablePendingCaptureIdentity(gesture.processIdentifier) == gesture.selectionIdentity;
}

std::optional<CodexResponseAnnotationActivationGesture>
CodexNativeMacInteractionSurfaceSession::capturedFocusBoundaryAnnotationActivationGesture(
    int32_t processIdentifier, HostFocusBoundaryCaptureFence::Snapshot focusBoundarySnapshot,
    const CodexResponseSelectionCaptureIdentity& expectedSelectionIdentity) {
    if (processIdentifier < 1 ||
        responseSelectionStore_->stablePendingCaptureIdentity(processIdentifier) != expectedSelectionIdentity) {
        return std::nullopt;
    }
    return CodexResponseAnnotationActivationGesture{.processIdentifier = processIdentifier,
                                                    .physicalGestureIdentifier = 0,
                                                    .pointerSequence = 0,
                                                    .focusBoundarySnapshot = focusBoundarySnapshot,
                                                    .selectionIdentity = expectedSelectionIdentity};
}

Async<void> CodexNativeMacInteractionSurfaceSession::waitForPrimaryPointerReleaseOrRetryDelay(
    uint64_t physicalGestureIdentifier, bool physicalGestureWasReleased, std::chrono::nanoseconds retryDelay) {
    co_await waitForRelease(weak_from_this(), physicalGestureIdentifier, physicalGestureWasReleased, retryDelay);
}

Async<bool> CodexNativeMacInteractionSurfaceSession::waitForRelease(std::weak_ptr<Session> weak,
                                                                    uint64_t physicalGestureIdentifier,
                                                                    bool physicalGestureWasReleased,
                                                                    std::chrono::nanoseconds retryDelay) {
    const auto g = physicalGestureIdentifier;
    if (g == 0 || physicalGestureWasReleased) co_return co_await sleepFor(retryDelay);
    std::chrono::nanoseconds waited{0};
    while (true) {
        {
            const auto self = weak.lock();
            if (!self || self->releasedAnnotationActivationGestureIdentifier_ == g) co_return true;
            if (!HostPointerButtonState::isPrimaryButtonPressed()) {
                self->releasedAnnotationActivationGestureIdentifier_ = g;
                co_return true;
            }
        }
        if (waited >= retryDelay) co_return true;
        if (!co_await sleepFor(pointerPollInterval)) co_return false;
        waited += pointerPollInterval;
    }
}

// --- Validation ---

void CodexNativeMacInteractionSurfaceSession::cancelResponseAnnotationActivationValidation() {
    annotationActivationValidationGeneration_ = advancedGeneration(annotationActivationValidationGeneration_);
    if (annotationActivationValidationTask_) annotationActivationValidationTask_->cancel();
    annotationActivationValidationTask_.reset();
}

void CodexNativeMacInteractionSurfaceSession::scheduleResponseAnnotationActivationValidation(
    int32_t processIdentifier, uint64_t physicalGestureIdentifier, uint64_t /*pointerSequence*/,
    CodexResponseSelectionCaptureIdentity selectionIdentity, ActivationCompletion completion) {
    cancelResponseAnnotationActivationValidation();
    const auto generation = annotationActivationValidationGeneration_;
    annotationActivationValidationTask_ =
        Task<void>::start([weak = weak_from_this(), generation, processIdentifier, physicalGestureIdentifier,
                           selectionIdentity, completion = std::move(completion)]() -> Async<void> {
            co_await runActivationValidation(weak, generation, processIdentifier, physicalGestureIdentifier,
                                             selectionIdentity, completion);
        });
}

Async<void> CodexNativeMacInteractionSurfaceSession::runActivationValidation(
    std::weak_ptr<Session> weak, uint64_t generation, int32_t processIdentifier, uint64_t physicalGestureIdentifier,
    CodexResponseSelectionCaptureIdentity selectionIdentity, ActivationCompletion completion) {
    const auto p = processIdentifier;
    const auto g = physicalGestureIdentifier;
    const auto current = [&]() -> std::shared_ptr<Session> {
        auto self = weak.lock();
        if (!self || self->annotationActivationValidationGeneration_ != generation) return nullptr;
        return self;
    };
    const auto ending = [&](Disposition disposition, bool cleared,
                            std::optional<HostFocusBoundaryCaptureFence::Snapshot> snapshot = std::nullopt) {
        return CodexResponseAnnotationActivationCompletion{.disposition = disposition,
                                                           .processIdentifier = p,
                                                           .clearedResponseSelection = cleared,
                                                           .stableFocusBoundarySnapshot = snapshot};
    };
    if (!current()) co_return;

    std::optional<CodexResponseAnnotationActivationCompletion> ended;
    int64_t releasedPasses = 0;
    for (bool firstPass = true;; firstPass = false) {
        bool released = false;
        {
            const auto self = current();
            if (!self) co_return;
            if (self->responseSelectionStore_->stablePendingCaptureIdentity(p) != selectionIdentity) {
                ended = ending(Disposition::abandoned(AbandonReason::superseded), false);
                break;
            }
            released = self->annotationActivationPointerGestureWasReleased(g);
            if (released) ++releasedPasses;
            const auto inspection = self->inspectAndBindFocusedResponseAnnotationPopup(p);
            const auto& surface = inspection.surface;
            const bool comment = isCommentTarget(surface.route, surface.writingTarget);
            const bool bound = inspection.bindingResult && inspection.bindingResult->isBound();
            if (!surface.rootProcessMatched || surface.route == OpenAIDesktopSurfaceRoute::chatGPT ||
                (comment && !bound)) {
                self->clearResponseSelection();
                ended = ending(Disposition::abandoned(AbandonReason::incompatible), true);
                break;
            }
            if (comment) {
                ended = ending(Disposition::popupBound(), false, inspection.stableFocusBoundarySnapshot);
                break;
            }
            if (!firstPass && released && releasedPasses > activationTimeoutReleasedPasses) {
                self->clearResponseSelection();
                ended = ending(Disposition::timedOut(), true);
                break;
            }
        }
        if (!co_await waitForRelease(weak, g, released, activationPassDelay)) {
            ended = ending(Disposition::abandoned(AbandonReason::cancelled), false);
            break;
        }
    }
    const auto self = current();
    if (!self) co_return;
    self->finishAnnotationActivationPointerGesture(g);
    self->annotationActivationValidationTask_.reset();
    if (completion) completion(*ended);
}

// --- The focused writing surface and the popup ---

CodexFocusedWritingSurfaceState CodexNativeMacInteractionSurfaceSession::focusedWritingSurface(
    int32_t processIdentifier) {
    const auto root = rootWithProcess(processIdentifier);
    if (!root) return CodexFocusedWritingSurfaceState{};
    const auto resolution = OpenAIDesktopSurfaceRouter::liveResolution(root);
    return CodexFocusedWritingSurfaceState{
        .rootProcessMatched = true, .route = resolution.route, .writingTarget = resolution.writingTarget};
}

CodexResponseAnnotationPopupInspection CodexNativeMacInteractionSurfaceSession::inspectAndBindFocusedResponseAnnotationPopup(
    int32_t processIdentifier) {
    const auto before = HostFocusBoundaryCaptureFence::snapshot(processIdentifier);
    CodexResponseAnnotationPopupInspection inspection;
    if (const auto root = rootWithProcess(processIdentifier)) {
        const auto resolution = OpenAIDesktopSurfaceRouter::liveResolution(root);
        inspection.surface = CodexFocusedWritingSurfaceState{
            .rootProcessMatched = true, .route = resolution.route, .writingTarget = resolution.writingTarget};
        if (isCommentTarget(resolution.route, resolution.writingTarget) && resolution.focusedEditable &&
            resolution.responseAnnotationIdentity) {
            inspection.bindingResult = responseSelectionStore_->bindToResponseAnnotationPopup(
                processIdentifier, editorWindow(resolution.focusedEditable), resolution.focusedEditable,
                *resolution.responseAnnotationIdentity);
            if (inspection.bindingResult->isBound()) stableSelectionFocusBoundary_.reset();
        }
    }
    if (HostFocusBoundaryCaptureFence::snapshot(processIdentifier) == before) {
        inspection.stableFocusBoundarySnapshot = before;
    }
    return inspection;
}

bool CodexNativeMacInteractionSurfaceSession::focusedBoundResponseAnnotationEditorMatches(
    std::optional<int32_t> processIdentifier) {
    if (!responseSelectionStore_->hasBoundPopupCapture() || !processIdentifier || *processIdentifier < 1) return false;
    const auto root = rootWithProcess(*processIdentifier);
    if (!root) return false;
    const auto resolution = OpenAIDesktopSurfaceRouter::liveResolution(root);
    const bool matches = responseSelectionStore_->boundPopupCaptureMatches(
        *processIdentifier, editorWindow(resolution.focusedEditable), resolution.focusedEditable,
        resolution.responseAnnotationIdentity);
    return responseSelectionStore_->hasBoundPopupCapture() &&
           isCommentTarget(resolution.route, resolution.writingTarget) && matches;
}

}  // namespace corvaline
