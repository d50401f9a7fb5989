// The pointer gestures of the annotation flow: a press on a reply's add-to-chat button opens a
// writing-context boundary for the comment to come while its popup opens, the session validates
// the activation, and its outcome refreshes the boundary's context or gives the boundary up.

#include <string>
#include <utility>

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeApp.h"
#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeInteractionSession.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"

namespace corvaline {

Async<void> CodexRuntimeApp::observePointerEvent(PointerEventObservation event, std::string targetBundleId) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const bool targetIsSupported = targetBundleId == appBundleId();
    switch (event.phase) {
        case PointerEventPhase::down:
            observePointerDown(event, targetIsSupported);
            break;
        case PointerEventPhase::dragged:
            observePointerDrag(event, targetIsSupported);
            break;
        case PointerEventPhase::up:
            observePointerUp(event, targetIsSupported);
            break;
        case PointerEventPhase::scroll:
            break;
    }
    co_return;
}

void CodexRuntimeApp::observePointerDown(const PointerEventObservation& event, bool targetIsSupported) {
    using Kind = CodexPointerDownInteractionResult::Kind;
    cancelAnnotationContextTransitionStart();
    ownershipGeneration_ = nextGeneration(ownershipGeneration_);
    const OpenAIDesktopSurfaceRoute route =
        targetIsSupported ? routeResolver_->route(event) : OpenAIDesktopSurfaceRoute::unsupported;
    const CodexPointerDownInteractionResult result = session_->beginPointerDownInteraction(event, route, targetIsSupported);
    if (result.kind == Kind::boundAnnotationEditing) {
        writingSnapshot_ = event.focusBoundarySnapshot;
        return;
    }
    cancelAnnotationContextTransitionStart();
    dropAnnotationBoundary("pointerDown", false);
    const std::optional<CodexResponseAnnotationActivationGesture>& gesture = result.activationGesture;
    switch (result.kind) {
        case Kind::invalid:
            if (result.clearedResponseSelection) {
                releaseSelectionOwnership();
            } else {
                resetSelectionCapture();
            }
            break;
        case Kind::responseSelectionStarted:
        case Kind::boundAnnotationEditing:
            break;
        case Kind::annotationActivationStarted:
            if (gesture && gesture->selectionIdentity) {
                writingSnapshot_ = gesture->focusBoundarySnapshot;
                scheduleAnnotationContextTransitionStart(*gesture, "responseAnnotationPopupActivationMouseDown",
                                                         "activationMouseDownSuperseded");
            } else {
                resetSelectionCapture();
            }
            break;
        case Kind::annotationTargetAlreadyPublished:
            writingSnapshot_ = gesture ? gesture->focusBoundarySnapshot : std::nullopt;
            break;
    }
}

void CodexRuntimeApp::observePointerDrag(const PointerEventObservation& event, bool targetIsSupported) {
    switch (session_->continuePointerDragInteraction(event, targetIsSupported)) {
        case CodexPointerDragInteractionResult::invalid:
            resetSelectionCapture();
            break;
        case CodexPointerDragInteractionResult::annotationActivationBecameSelection:
            cancelAnnotationContextTransitionStart();
            dropAnnotationBoundary("activationGestureBecameSelectionDrag", false);
            break;
        case CodexPointerDragInteractionResult::boundAnnotationEditing:
        case CodexPointerDragInteractionResult::selectionContinued:
            break;
    }
}

void CodexRuntimeApp::observePointerUp(const PointerEventObservation& event, bool targetIsSupported) {
    using Kind = CodexPointerUpInteractionResult::Kind;
    CodexPointerUpInteractionResult result = session_->completePointerUpInteraction(event, targetIsSupported);
    if (result.clearedResponseSelection) releaseSelectionOwnership();
    switch (result.kind) {
        case Kind::invalid:
            resetSelectionCapture();
            break;
        case Kind::annotationActivationReleased: {
            if (annotationBoundary_) break;
            const std::optional<CodexResponseAnnotationActivationGesture>& gesture = result.activationGesture;
            if (!gesture || !gesture->selectionIdentity) {
                resetSelectionCapture();
                break;
            }
            if (startGestureIdentifier_ == gesture->physicalGestureIdentifier) break;
            // The popup took focus before the press was seen through: start from its release.
            if (session_->focusedWritingSurface(gesture->processIdentifier).isResponseAnnotationComment()) {
                scheduleAnnotationContextTransitionStart(*gesture, "responseAnnotationPopupActivationMouseUpFallback",
                                                         "activationGestureSuperseded");
            } else {
                resetSelectionCapture();
            }
            break;
        }
        case Kind::responseSelectionSettlementRequested: {
            if (!result.selectionSettlementRequest) {
                resetSelectionCapture();
                break;
            }
            const uint64_t ownership = ownershipGeneration_;
            std::weak_ptr<CodexRuntimeApp> weak = weak_from_this();
            session_->scheduleResponseSelectionSettlement(
                std::move(*result.selectionSettlementRequest),
                [weak, ownership](CodexResponseSelectionSettlementCompletion completion) {
                    std::shared_ptr<CodexRuntimeApp> alive = weak.lock();
                    if (alive && completion.clearedResponseSelection && alive->ownershipGeneration_ == ownership) {
                        alive->releaseSelectionOwnership();
                    }
                });
            break;
        }
        case Kind::boundAnnotationEditing:
        case Kind::ignored:
            break;
    }
}

void CodexRuntimeApp::scheduleAnnotationContextTransitionStart(const CodexResponseAnnotationActivationGesture& gesture,
                                                               std::string reason, std::string supersededReason) {
    cancelAnnotationContextTransitionStart();
    const uint64_t startGeneration = startGeneration_;
    const uint64_t ownership = ownershipGeneration_;
    startGestureIdentifier_ = gesture.physicalGestureIdentifier;
    std::weak_ptr<CodexRuntimeApp> weak = weak_from_this();
    startTask_ = Task<void>::start([weak, gesture, reason = std::move(reason),
                                    supersededReason = std::move(supersededReason), startGeneration, ownership] {
        return runAnnotationContextTransitionStart(weak, gesture, reason, supersededReason, startGeneration, ownership);
    });
}

Async<void> CodexRuntimeApp::runAnnotationContextTransitionStart(std::weak_ptr<CodexRuntimeApp> adapter,
                                                                 CodexResponseAnnotationActivationGesture gesture,
                                                                 std::string reason, std::string supersededReason,
                                                                 uint64_t startGeneration,
                                                                 uint64_t ownershipGeneration) {
    std::shared_ptr<CodexRuntimeApp> alive = adapter.lock();
    if (!alive) co_return;
    const std::shared_ptr<NativeAppRuntimeAdapter> runtime = alive->runtime();
    if (!runtime) co_return;
    alive.reset();
    std::function<bool()> isCurrent = [adapter, gesture, startGeneration, ownershipGeneration] {
        std::shared_ptr<CodexRuntimeApp> current = adapter.lock();
        return current && !isCurrentTaskCancelled() && current->startGeneration_ == startGeneration &&
               current->ownershipGeneration_ == ownershipGeneration &&
               current->startGestureIdentifier_ == gesture.physicalGestureIdentifier &&
               current->session_->annotationActivationGestureIsCurrent(gesture, false);
    };
    const std::optional<uint64_t> boundary =
        co_await runtime->beginPretypingWritingContextTransition(gesture.processIdentifier, reason, isCurrent);

    const bool stillCurrent = isCurrent();
    alive = adapter.lock();
    if (!alive) co_return;
    if (alive->startGeneration_ == startGeneration) {
        alive->startTask_.reset();
        alive->startGestureIdentifier_.reset();
    }
    if (!stillCurrent) {
        if (boundary) runtime->abandonPretypingWritingContextTransition(*boundary, supersededReason, false);
        co_return;
    }
    if (boundary) {
        alive->annotationBoundary_ = boundary;
        alive->scheduleAnnotationActivationValidation(gesture, *boundary);
        co_return;
    }
    if (alive->ownershipGeneration_ == ownershipGeneration && !alive->annotationBoundary_) alive->clearWritingSnapshot();
}

void CodexRuntimeApp::scheduleAnnotationActivationValidation(const CodexResponseAnnotationActivationGesture& gesture,
                                                             uint64_t contextBoundaryIdentifier) {
    if (!gesture.selectionIdentity) {
        session_->clearResponseSelection();
        releaseSelectionOwnership();
        return;
    }
    const uint64_t ownership = ownershipGeneration_;
    std::weak_ptr<CodexRuntimeApp> weak = weak_from_this();
    session_->scheduleResponseAnnotationActivationValidation(
        gesture.processIdentifier, gesture.physicalGestureIdentifier, gesture.pointerSequence, *gesture.selectionIdentity,
        [weak, contextBoundaryIdentifier, ownership](CodexResponseAnnotationActivationCompletion completion) {
            Task<void>::start([weak, completion, contextBoundaryIdentifier, ownership] {
                return applyAnnotationActivationCompletion(weak, completion, contextBoundaryIdentifier, ownership);
            });
        });
}

Async<void> CodexRuntimeApp::applyAnnotationActivationCompletion(std::weak_ptr<CodexRuntimeApp> adapter,
                                                                 CodexResponseAnnotationActivationCompletion completion,
                                                                 uint64_t contextBoundaryIdentifier,
                                                                 uint64_t selectionOwnershipGeneration) {
    using Disposition = CodexResponseAnnotationActivationDisposition;
    std::shared_ptr<CodexRuntimeApp> alive = adapter.lock();
    if (!alive || alive->annotationBoundary_ != contextBoundaryIdentifier ||
        alive->ownershipGeneration_ != selectionOwnershipGeneration) {
        co_return;
    }
    if (completion.clearedResponseSelection) alive->releaseSelectionOwnership();
    const std::shared_ptr<NativeAppRuntimeAdapter> runtime = alive->runtime();
    if (!runtime) co_return;
    const int32_t processIdentifier = completion.processIdentifier;

    if (completion.disposition.is<Disposition::PopupBound>()) {
        if (completion.stableFocusBoundarySnapshot) {
            alive->routeResolver_->noteProvenFocusedRoute(OpenAIDesktopSurfaceRoute::codex, processIdentifier,
                                                          *completion.stableFocusBoundarySnapshot);
        }
        std::function<bool()> isCurrent = alive->boundEditorIsFocused(processIdentifier);
        std::string reason = "responseAnnotationPopupBound";
        alive.reset();
        co_await runtime->refreshPretypingWritingContext(processIdentifier, contextBoundaryIdentifier, std::move(reason),
                                                         std::move(isCurrent));
    } else if (completion.disposition.is<Disposition::TimedOut>()) {
        // The popup never opened: the context is the task composer's again.
        std::function<bool()> isCurrent = [adapter, processIdentifier] {
            std::shared_ptr<CodexRuntimeApp> current = adapter.lock();
            return current && current->session_->focusedWritingSurface(processIdentifier).isTaskComposer();
        };
        std::string reason = "responseAnnotationPopupActivationTimedOut";
        alive.reset();
        co_await runtime->refreshPretypingWritingContext(processIdentifier, contextBoundaryIdentifier, std::move(reason),
                                                         std::move(isCurrent));
    } else if (const auto* abandoned = std::get_if<Disposition::Abandoned>(&completion.disposition.value)) {
        runtime->abandonPretypingWritingContextTransition(
            contextBoundaryIdentifier, "responseAnnotationPopupActivation:" + std::string(name(abandoned->reason)), true);
        alive.reset();
    }

    alive = adapter.lock();
    if (alive && alive->annotationBoundary_ == contextBoundaryIdentifier) alive->annotationBoundary_.reset();
}

}  // namespace corvaline
