#pragma once

// What the Codex runtime asks of the interaction session that follows the user's selections in
// Codex replies and the clicks on their add-to-chat button. The runtime drives the annotation
// flow through this interface only; the live implementation forwards to the app's session, and
// checks drive the flow with a scripted one. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacInteractionSurfaceSession.h"

namespace corvaline {

class CodexRuntimeInteractionSession {
public:
    using Snapshot = HostFocusBoundaryCaptureFence::Snapshot;
    using SettlementCompletion = std::function<void(CodexResponseSelectionSettlementCompletion)>;
    using ActivationCompletion = std::function<void(CodexResponseAnnotationActivationCompletion)>;

    virtual ~CodexRuntimeInteractionSession() = default;

    // Pointer gestures.
    virtual CodexPointerDownInteractionResult beginPointerDownInteraction(const PointerEventObservation& observation,
                                                                          OpenAIDesktopSurfaceRoute route,
                                                                          bool targetIsSupported) = 0;
    virtual CodexPointerDragInteractionResult continuePointerDragInteraction(const PointerEventObservation& observation,
                                                                             bool targetIsSupported) = 0;
    virtual CodexPointerUpInteractionResult completePointerUpInteraction(const PointerEventObservation& observation,
                                                                         bool targetIsSupported) = 0;
    virtual void captureHostDeliveredResponseSelectionDrag(const PointerEventObservation& observation) = 0;
    virtual std::optional<CodexResponseSelectionGesture> beginKeyboardResponseSelection(
        int32_t processIdentifier, std::optional<Snapshot> focusBoundarySnapshot) = 0;

    // The captured selection.
    virtual bool hasStablePendingResponseSelection() = 0;
    virtual std::optional<CodexResponseSelectionCaptureIdentity> stablePendingResponseSelectionIdentity(
        int32_t processIdentifier) = 0;
    virtual CodexResponseSelectionSettlementFacts responseSelectionSettlementFacts(uint64_t selectionIdentifier,
                                                                                   int32_t processIdentifier,
                                                                                   uint64_t observationSequence) = 0;
    virtual std::optional<int32_t> protectedInteractionTargetProcessIdentifier() = 0;
    virtual bool ownsPhysicalPointerGesture(uint64_t physicalGestureIdentifier) = 0;
    virtual bool hasInterveningCapturedFocusBoundary(int32_t processIdentifier,
                                                     std::optional<Snapshot> currentSnapshot) = 0;
    virtual void clearResponseSelection() = 0;
    virtual void resetResponseSelectionInteraction() = 0;
    // The completion runs on the main thread at most once.
    virtual void scheduleResponseSelectionSettlement(CodexResponseSelectionSettlementRequest request,
                                                     SettlementCompletion completion) = 0;

    // The add-to-chat activation and the comment popup.
    virtual CodexResponseAnnotationActivationTargetEvaluation responseAnnotationActivationTargetEvaluation(
        int32_t processIdentifier, std::optional<PointerEventScreenLocation> screenLocation,
        std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalInputSnapshot) = 0;
    virtual bool annotationActivationGestureIsCurrent(const CodexResponseAnnotationActivationGesture& gesture,
                                                      bool requiresPointerDown) = 0;
    virtual std::optional<CodexResponseAnnotationActivationGesture> capturedFocusBoundaryAnnotationActivationGesture(
        int32_t processIdentifier, Snapshot focusBoundarySnapshot,
        const CodexResponseSelectionCaptureIdentity& expectedSelectionIdentity) = 0;
    // The completion runs on the main thread at most once.
    virtual void scheduleResponseAnnotationActivationValidation(int32_t processIdentifier,
                                                                uint64_t physicalGestureIdentifier,
                                                                uint64_t pointerSequence,
                                                                CodexResponseSelectionCaptureIdentity selectionIdentity,
                                                                ActivationCompletion completion) = 0;
    virtual void cancelResponseAnnotationActivationValidation() = 0;
    virtual CodexFocusedWritingSurfaceState focusedWritingSurface(int32_t processIdentifier) = 0;
    virtual CodexResponseAnnotationPopupInspection inspectAndBindFocusedResponseAnnotationPopup(
        int32_t processIdentifier) = 0;
    virtual bool focusedBoundResponseAnnotationEditorMatches(std::optional<int32_t> processIdentifier) = 0;
};

// The app's own session behind the interface.
class CodexLiveRuntimeInteractionSession final : public CodexRuntimeInteractionSession {
public:
    explicit CodexLiveRuntimeInteractionSession(std::shared_ptr<CodexNativeMacInteractionSurfaceSession> session)
        : session_(std::move(session)) {}

    const std::shared_ptr<CodexNativeMacInteractionSurfaceSession>& session() const { return session_; }

    CodexPointerDownInteractionResult beginPointerDownInteraction(const PointerEventObservation& observation,
                                                                  OpenAIDesktopSurfaceRoute route,
                                                                  bool targetIsSupported) override;
    CodexPointerDragInteractionResult continuePointerDragInteraction(const PointerEventObservation& observation,
                                                                     bool targetIsSupported) override;
    CodexPointerUpInteractionResult completePointerUpInteraction(const PointerEventObservation& observation,
                                                                 bool targetIsSupported) override;
    void captureHostDeliveredResponseSelectionDrag(const PointerEventObservation& observation) override;
    std::optional<CodexResponseSelectionGesture> beginKeyboardResponseSelection(
        int32_t processIdentifier, std::optional<Snapshot> focusBoundarySnapshot) override;
    bool hasStablePendingResponseSelection() override;
    std::optional<CodexResponseSelectionCaptureIdentity> stablePendingResponseSelectionIdentity(
        int32_t processIdentifier) override;
    CodexResponseSelectionSettlementFacts responseSelectionSettlementFacts(uint64_t selectionIdentifier,
                                                                           int32_t processIdentifier,
                                                                           uint64_t observationSequence) override;
    std::optional<int32_t> protectedInteractionTargetProcessIdentifier() override;
    bool ownsPhysicalPointerGesture(uint64_t physicalGestureIdentifier) override;
    bool hasInterveningCapturedFocusBoundary(int32_t processIdentifier, std::optional<Snapshot> currentSnapshot) override;
    void clearResponseSelection() override;
    void resetResponseSelectionInteraction() override;
    void scheduleResponseSelectionSettlement(CodexResponseSelectionSettlementRequest request,
                                             SettlementCompletion completion) override;
    CodexResponseAnnotationActivationTargetEvaluation responseAnnotationActivationTargetEvaluation(
        int32_t processIdentifier, std::optional<PointerEventScreenLocation> screenLocation,
        std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalInputSnapshot) override;
    bool annotationActivationGestureIsCurrent(const CodexResponseAnnotationActivationGesture& gesture,
                                              bool requiresPointerDown) override;
    std::optional<CodexResponseAnnotationActivationGesture> capturedFocusBoundaryAnnotationActivationGesture(
        int32_t processIdentifier, Snapshot focusBoundarySnapshot,
        const CodexResponseSelectionCaptureIdentity& expectedSelectionIdentity) override;
    void scheduleResponseAnnotationActivationValidation(int32_t processIdentifier, uint64_t physicalGestureIdentifier,
                                                        uint64_t pointerSequence,
                                                        CodexResponseSelectionCaptureIdentity selectionIdentity,
                                                        ActivationCompletion completion) override;
    void cancelResponseAnnotationActivationValidation() override;
    CodexFocusedWritingSurfaceState focusedWritingSurface(int32_t processIdentifier) override;
    CodexResponseAnnotationPopupInspection inspectAndBindFocusedResponseAnnotationPopup(int32_t processIdentifier) override;
    bool focusedBoundResponseAnnotationEditorMatches(std::optional<int32_t> processIdentifier) override;

private:
    std::shared_ptr<CodexNativeMacInteractionSurfaceSession> session_;
};

}  // namespace corvaline
