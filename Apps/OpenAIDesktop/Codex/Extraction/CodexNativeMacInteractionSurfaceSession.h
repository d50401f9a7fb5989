#pragma once

// Follows the user's gestures in Codex for the comment on a reply selection: a press on a reply
// starts a selection in the capture store, the drags the app receives are snapshotted at once and
// captured off the main thread, the release settles and seals the capture and proves the reply's
// "Add to chat" button, and a press on that button is followed until the comment popup is the
// focused writing target, which is then bound to the capture.
//
// Main thread only. Its tasks hold it weakly and run their steps on the main thread; each carries
// the generation it was started with and changes nothing once that is no longer current. Only
// the captures run off the main thread, on a worker of their own, with plain values, elements and
// the store.

#include "Accessibility/AXUIElement.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseAnnotationActivationTargetReader.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureReader.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureStore.h"
#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopSurfaceRouter.h"
#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"
#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "InputEvents/Models/PointerEvent.h"
#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/WorkerPool.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

namespace corvaline {

using CodexResponseSelectionCaptureTask = Task<CodexResponseSelectionCaptureAttemptOutcome>;

enum class CodexResponseSelectionPointerDownDisposition { captureCurrentSelection,
                                                          invalidate };

struct CodexResponseSelectionGesture {
    uint64_t selectionIdentifier = 0;
    uint64_t physicalGestureIdentifier = 0;
    int32_t processIdentifier = 0;
    HostFocusBoundaryCaptureFence::Snapshot focusBoundarySnapshot{};
    bool operator==(const CodexResponseSelectionGesture&) const = default;
};

// A press on the "Add to chat" target (or the focus change it caused), to be validated.
struct CodexResponseAnnotationActivationGesture {
    int32_t processIdentifier = 0;
    uint64_t physicalGestureIdentifier = 0;
    uint64_t pointerSequence = 0;
    std::optional<HostFocusBoundaryCaptureFence::Snapshot> focusBoundarySnapshot{};
    std::optional<CodexResponseSelectionCaptureIdentity> selectionIdentity{};
    bool operator==(const CodexResponseAnnotationActivationGesture&) const = default;
};

struct CodexPointerDownInteractionResult {
    enum class Kind {
        boundAnnotationEditing,
        invalid,
        responseSelectionStarted,
        annotationActivationStarted,
        annotationTargetAlreadyPublished,
    };
    Kind kind = Kind::invalid;
    std::optional<CodexResponseAnnotationActivationGesture> activationGesture{};
    bool clearedResponseSelection = false;
    bool operator==(const CodexPointerDownInteractionResult&) const = default;
};

enum class CodexPointerDragInteractionResult {
    boundAnnotationEditing,
    invalid,
    selectionContinued,
    annotationActivationBecameSelection,
};

struct CodexResponseSelectionSettlementRequest {
    CodexResponseSelectionGesture gesture;
    // The sequence whose capture is to be settled.
    uint64_t observationSequence = 0;
    bool allowsPostReleaseCapture = false;
    bool confirmsFinalDeliveredDrag = false;
    // The running drag capture, which settlement awaits.
    std::optional<CodexResponseSelectionCaptureTask> deliveredDragCaptureTask{};
    std::optional<CodexResponseSelectionCaptureAttemptOutcome> completedDeliveredDragCaptureOutcome{};
    bool operator==(const CodexResponseSelectionSettlementRequest&) const = default;
};

struct CodexPointerUpInteractionResult {
    enum class Kind {
        boundAnnotationEditing,
        invalid,
        annotationActivationReleased,
        responseSelectionSettlementRequested,
        ignored,
    };
    Kind kind = Kind::invalid;
    std::optional<CodexResponseAnnotationActivationGesture> activationGesture{};
    std::optional<CodexResponseSelectionSettlementRequest> selectionSettlementRequest{};
    bool clearedResponseSelection = false;
    bool operator==(const CodexPointerUpInteractionResult&) const = default;
};

struct CodexResponseSelectionSettlementResult {
    bool sealed = false;
    bool capturedAny = false;
    int64_t attempts = 0;
    CodexResponseSelectionSettlementFacts facts{};
    std::optional<CodexResponseSelectionCaptureAttemptOutcome> captureAttemptOutcome{};
    bool activationTargetProofAvailable = false;
    int64_t activationTargetProofAttempts = 0;
    bool clearedOwnedCapture = false;
    bool operator==(const CodexResponseSelectionSettlementResult&) const = default;
};

struct CodexResponseSelectionSettlementCompletion {
    bool clearedResponseSelection = false;
    bool operator==(const CodexResponseSelectionSettlementCompletion&) const = default;
};

struct CodexResponseAnnotationActivationTargetEvaluation {
    bool cachedTargetWasAvailable = false;
    bool cachedTargetPhysicalInputWasAdjacent = false;
    bool cachedTargetMatched = false;
    bool liveTargetMatched = false;
    bool alreadyPublishedAnnotationTarget = false;

    bool targetWasProven() const { return cachedTargetMatched || liveTargetMatched; }
    bool operator==(const CodexResponseAnnotationActivationTargetEvaluation&) const = default;
};

enum class CodexResponseAnnotationActivationAbandonReason { incompatible,
                                                            cancelled,
                                                            superseded };
std::string_view name(CodexResponseAnnotationActivationAbandonReason reason);
// The reason whose text is exactly `rawValue`; absent for any other text.
std::optional<CodexResponseAnnotationActivationAbandonReason> codexResponseAnnotationActivationAbandonReason(
    std::string_view rawValue);

struct CodexResponseAnnotationActivationDisposition {
    struct Abandoned {
        CodexResponseAnnotationActivationAbandonReason reason;
        bool operator==(const Abandoned&) const = default;
    };
    struct PopupBound {
        bool operator==(const PopupBound&) const = default;
    };
    struct TimedOut {
        bool operator==(const TimedOut&) const = default;
    };
    CaseVariant<Abandoned, PopupBound, TimedOut> value{TimedOut{}};

    static CodexResponseAnnotationActivationDisposition abandoned(CodexResponseAnnotationActivationAbandonReason reason);
    static CodexResponseAnnotationActivationDisposition popupBound();
    static CodexResponseAnnotationActivationDisposition timedOut();
    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    bool operator==(const CodexResponseAnnotationActivationDisposition&) const = default;
};
extern template class CaseVariant<
    CodexResponseAnnotationActivationDisposition::Abandoned,
    CodexResponseAnnotationActivationDisposition::PopupBound,
    CodexResponseAnnotationActivationDisposition::TimedOut>;

struct CodexResponseAnnotationActivationCompletion {
    CodexResponseAnnotationActivationDisposition disposition{};
    int32_t processIdentifier = 0;
    bool clearedResponseSelection = false;
    // Only with a bound popup.
    std::optional<HostFocusBoundaryCaptureFence::Snapshot> stableFocusBoundarySnapshot{};
    bool operator==(const CodexResponseAnnotationActivationCompletion&) const = default;
};

struct CodexFocusedWritingSurfaceState {
    bool rootProcessMatched = false;
    OpenAIDesktopSurfaceRoute route = OpenAIDesktopSurfaceRoute::unsupported;
    std::optional<OpenAIDesktopWritingTarget> writingTarget{};

    bool isResponseAnnotationComment() const {
        return rootProcessMatched && route == OpenAIDesktopSurfaceRoute::codex &&
               writingTarget == OpenAIDesktopWritingTarget::responseAnnotationComment;
    }
    bool isTaskComposer() const {
        return rootProcessMatched && route == OpenAIDesktopSurfaceRoute::codex &&
               writingTarget == OpenAIDesktopWritingTarget::taskComposer;
    }
    bool operator==(const CodexFocusedWritingSurfaceState&) const = default;
};

struct CodexResponseAnnotationPopupInspection {
    CodexFocusedWritingSurfaceState surface{};
    std::optional<CodexResponseAnnotationPopupBindingResult> bindingResult{};
    std::optional<HostFocusBoundaryCaptureFence::Snapshot> stableFocusBoundarySnapshot{};
    bool operator==(const CodexResponseAnnotationPopupInspection&) const = default;
};

class CodexNativeMacInteractionSurfaceSession final
    : public std::enable_shared_from_this<CodexNativeMacInteractionSurfaceSession> {
public:
    using RootProvider = std::function<std::optional<AXUIElement>(int32_t processIdentifier)>;
    using SettlementCompletion = std::function<void(CodexResponseSelectionSettlementCompletion)>;
    using ActivationCompletion = std::function<void(CodexResponseAnnotationActivationCompletion)>;

    static constexpr uint64_t firstKeyboardSelectionGestureIdentifier = 0x7FFFFFFFFFFFFFFF;
    static constexpr size_t maxProvisionalCaptures = 32;
    static constexpr size_t maxClosedGestures = 64;
    static constexpr int64_t maxPostReleaseCaptureAttempts = 4;
    static constexpr int64_t maxActivationTargetProofAttempts = 10;
    static constexpr int64_t activationTimeoutReleasedPasses = 7;
    static constexpr std::chrono::milliseconds captureRetryDelay{25};
    static constexpr std::chrono::milliseconds pointerPollInterval{10};
    static constexpr std::chrono::milliseconds activationPassDelay{100};

    CodexNativeMacInteractionSurfaceSession(RootProvider rootProvider,
                                            std::shared_ptr<CodexResponseSelectionCaptureStore> responseSelectionStore);
    CodexNativeMacInteractionSurfaceSession(const CodexNativeMacInteractionSurfaceSession&) = delete;
    CodexNativeMacInteractionSurfaceSession& operator=(const CodexNativeMacInteractionSurfaceSession&) = delete;

    // --- Gesture classification ---

    CodexPointerDownInteractionResult beginPointerDownInteraction(const PointerEventObservation& observation,
                                                                  OpenAIDesktopSurfaceRoute route,
                                                                  bool targetIsSupported);
    CodexPointerDragInteractionResult continuePointerDragInteraction(const PointerEventObservation& observation,
                                                                     bool targetIsSupported);
    CodexPointerUpInteractionResult completePointerUpInteraction(const PointerEventObservation& observation,
                                                                 bool targetIsSupported);
    // A drag the event tap delivered to the app; it may come before or after its classification.
    void captureHostDeliveredResponseSelectionDrag(const PointerEventObservation& observation);
    std::optional<CodexResponseSelectionGesture> beginKeyboardResponseSelection(
        int32_t processIdentifier, std::optional<HostFocusBoundaryCaptureFence::Snapshot> focusBoundarySnapshot);
    static bool mayCreateKeyboardResponseSelection(const KeystrokeEvent& event);
    static CodexResponseSelectionPointerDownDisposition responseSelectionPointerDownDisposition(
        const PointerEventObservation& observation);
    bool shouldAttemptResponseAnnotationActivation(int64_t clickCount);

    // --- Queries ---

    bool hasStablePendingResponseSelection();
    bool hasBoundResponseAnnotationPopup() const;
    std::optional<CodexResponseSelectionCaptureIdentity> stablePendingResponseSelectionIdentity(
        int32_t processIdentifier);
    CodexResponseSelectionSettlementFacts responseSelectionSettlementFacts(uint64_t selectionIdentifier,
                                                                           int32_t processIdentifier,
                                                                           uint64_t observationSequence) const;
    std::optional<int32_t> protectedInteractionTargetProcessIdentifier();
    bool ownsPhysicalPointerGesture(uint64_t physicalGestureIdentifier) const;
    bool hasInterveningCapturedFocusBoundary(
        int32_t processIdentifier, std::optional<HostFocusBoundaryCaptureFence::Snapshot> currentSnapshot) const;
    static std::optional<int32_t> processIdentifier(const std::optional<AXUIElement>& element);

    // --- Clearing ---

    void clearResponseSelection();
    void resetResponseSelectionInteraction();

    // --- Settlement ---

    // The completion runs on the main thread at most once, only while the settlement is current.
    void scheduleResponseSelectionSettlement(CodexResponseSelectionSettlementRequest request,
                                             SettlementCompletion completion);
    void scheduleResponseSelectionSettlement(const CodexResponseSelectionGesture& gesture,
                                             uint64_t observationSequence, SettlementCompletion completion);
    void cancelPendingResponseSelectionSettlement();

    // --- Activation and the comment popup ---

    CodexResponseAnnotationActivationTargetEvaluation responseAnnotationActivationTargetEvaluation(
        int32_t processIdentifier, std::optional<PointerEventScreenLocation> screenLocation,
        std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalInputSnapshot);
    bool annotationActivationGestureIsCurrent(const CodexResponseAnnotationActivationGesture& gesture,
                                              bool requiresPointerDown);
    std::optional<CodexResponseAnnotationActivationGesture> capturedFocusBoundaryAnnotationActivationGesture(
        int32_t processIdentifier, HostFocusBoundaryCaptureFence::Snapshot focusBoundarySnapshot,
        const CodexResponseSelectionCaptureIdentity& expectedSelectionIdentity);
    // The completion runs on the main thread at most once.
    void scheduleResponseAnnotationActivationValidation(int32_t processIdentifier, uint64_t physicalGestureIdentifier,
                                                        uint64_t pointerSequence,
                                                        CodexResponseSelectionCaptureIdentity selectionIdentity,
                                                        ActivationCompletion completion);
    void cancelResponseAnnotationActivationValidation();
    CodexFocusedWritingSurfaceState focusedWritingSurface(int32_t processIdentifier);
    CodexResponseAnnotationPopupInspection inspectAndBindFocusedResponseAnnotationPopup(int32_t processIdentifier);
    bool focusedBoundResponseAnnotationEditorMatches(std::optional<int32_t> processIdentifier);

    // --- Small gesture steps ---

    bool beginBoundAnnotationEditingPointerGestureIfPossible(const PointerEventObservation& observation);
    void beginAnnotationActivationPointerGesture(const PointerEventObservation& observation);
    bool boundAnnotationEditingPointerGestureIsActive(uint64_t gestureIdentifier) const;
    bool finishBoundAnnotationEditingPointerGestureIfOwned(uint64_t gestureIdentifier);
    bool pointerDragRequiresSelectionStart(uint64_t gestureIdentifier) const;
    void notePointerDrag(uint64_t gestureIdentifier);
    bool activePointerGestureMatches(uint64_t gestureIdentifier) const;
    bool releaseAnnotationActivationPointerGestureIfPending(uint64_t gestureIdentifier);
    bool annotationActivationPointerGestureIsPending(uint64_t gestureIdentifier) const;
    bool annotationActivationPointerGestureWasReleased(uint64_t gestureIdentifier);
    void finishAnnotationActivationPointerGesture(uint64_t gestureIdentifier);
    Async<void> waitForPrimaryPointerReleaseOrRetryDelay(uint64_t physicalGestureIdentifier,
                                                         bool physicalGestureWasReleased,
                                                         std::chrono::nanoseconds retryDelay);

    // The generation after `generation`: never 0, 1 after 0 and after the largest value.
    static uint64_t advancedGeneration(uint64_t generation);
    // The keyboard gesture identifier after `identifier`, in the upper half of the range.
    static uint64_t keyboardGestureIdentifierAfter(uint64_t identifier);

    // For tests: the state the gestures left behind.
    struct GestureFields {
        std::optional<uint64_t> active;
        std::optional<uint64_t> settling;
        std::optional<uint64_t> activeSelection;
        std::optional<uint64_t> pendingActivation;
        std::optional<uint64_t> releasedActivation;
        std::optional<uint64_t> boundEditing;
        bool hadSelectionDrag = false;
        std::optional<uint64_t> latestDragSequence;
        bool operator==(const GestureFields&) const = default;
    };
    GestureFields gestureFields() const;
    size_t provisionalCaptureCount() const { return provisionalDeliveredSelectionDragCaptures_.size(); }
    bool isClosed(uint64_t gestureIdentifier) const {
        return closedPhysicalPointerGestureIdentifiers_.count(gestureIdentifier) != 0;
    }
    bool hasStableAnnotationActivationTarget() const { return stableAnnotationActivationTarget_.has_value(); }
    // The worker the captures run on; tests wait for it to be idle.
    static std::shared_ptr<WorkerPool> captureWorkers();

private:
    using Session = CodexNativeMacInteractionSurfaceSession;
    using Outcome = CodexResponseSelectionCaptureAttemptOutcome;
    using Snapshot = CodexResponseSelectionCaptureReader::DeliveredDragSnapshot;

    struct StableAnnotationActivationTarget {
        uint64_t selectionIdentifier = 0;
        int32_t processIdentifier = 0;
        uint64_t selectionObservationSequence = 0;
        HostPhysicalInputCaptureFence::Snapshot physicalInputSnapshot{};
        CodexResponseAnnotationActivationTargetProof proof{};
    };
    struct StableSelectionFocusBoundary {
        int32_t processIdentifier = 0;
        HostFocusBoundaryCaptureFence::Snapshot snapshot{};
    };
    struct PendingDeliveredSelectionDragCapture {
        PointerEventObservation observation;
        uint64_t selectionIdentifier = 0;
        Outcome snapshotAttemptOutcome;
        std::optional<Snapshot> snapshot;
    };
    struct ProvisionalDeliveredSelectionDragCapture {
        PointerEventObservation observation;
        Outcome snapshotAttemptOutcome;
        std::optional<Snapshot> snapshot;
    };

    void prepareForPointerDown();
    // The pointer gestures, the selection in progress and the annotation gestures, forgotten.
    void forgetPointerGestures();
    bool beginPointerResponseSelection(const PointerEventObservation& observation, int32_t processIdentifier);
    std::optional<uint64_t> beginResponseSelectionGesture(int32_t processIdentifier,
                                                          uint64_t physicalGestureIdentifier);
    void closePhysicalPointerGesture(uint64_t gestureIdentifier);
    void closeKnownPhysicalPointerGestures();

    void invalidatePendingResponseSelectionSettlement(std::optional<uint64_t> preservingSettlingGestureIdentifier);
    void cancelPendingSelectionDragCapture();
    std::optional<ProvisionalDeliveredSelectionDragCapture> takeProvisionalDeliveredSelectionDragCapture(
        const PointerEventObservation& observation);
    void storeProvisionalDeliveredSelectionDragCapture(ProvisionalDeliveredSelectionDragCapture capture);
    void discardProvisionalDeliveredSelectionDragCaptures(uint64_t gestureIdentifier);

    // The tasks' bodies hold the session weakly: each step locks it anew and ends when it is gone
    // or the task's generation is no longer current.
    static Async<Outcome> runSelectionDragCapture(std::weak_ptr<Session> weak, uint64_t generation);
    static Async<CodexResponseSelectionSettlementResult> performResponseSelectionSettlement(
        std::weak_ptr<Session> weak, uint64_t settlementGeneration, CodexResponseSelectionSettlementRequest request);
    static Async<int64_t> acquireAnnotationActivationTargetProof(std::weak_ptr<Session> weak,
                                                                 uint64_t settlementGeneration,
                                                                 uint64_t selectionIdentifier,
                                                                 int32_t processIdentifier,
                                                                 uint64_t observationSequence);
    static Async<void> runActivationValidation(std::weak_ptr<Session> weak, uint64_t generation,
                                               int32_t processIdentifier, uint64_t physicalGestureIdentifier,
                                               CodexResponseSelectionCaptureIdentity selectionIdentity,
                                               ActivationCompletion completion);
    // Whether the wait ran to its end (false when the task was cancelled).
    static Async<bool> waitForRelease(std::weak_ptr<Session> weak, uint64_t physicalGestureIdentifier,
                                      bool physicalGestureWasReleased, std::chrono::nanoseconds retryDelay);
    // Off the main thread, with plain values, elements and the store only.
    static Async<Outcome> captureDeliveredResponseSelectionOffMain(
        std::shared_ptr<CodexResponseSelectionCaptureStore> store, Snapshot snapshot, uint64_t selectionIdentifier,
        uint64_t physicalGestureIdentifier, uint64_t observationSequence);
    static Async<Outcome> captureCurrentResponseSelectionOffMain(
        std::shared_ptr<CodexResponseSelectionCaptureStore> store, AXUIElement root, int32_t processIdentifier,
        uint64_t selectionIdentifier, uint64_t physicalGestureIdentifier, uint64_t observationSequence);
    static bool isImmediateResolvedPhysicalInputSuccessor(
        const std::optional<HostPhysicalInputCaptureFence::Snapshot>& current, int32_t processIdentifier,
        const HostPhysicalInputCaptureFence::Snapshot& previous);
    bool activationTargetProofAvailable(uint64_t selectionIdentifier, int32_t processIdentifier,
                                        uint64_t observationSequence) const;
    std::optional<AXUIElement> rootWithProcess(int32_t processIdentifier) const;

    RootProvider rootProvider_;
    std::shared_ptr<CodexResponseSelectionCaptureStore> responseSelectionStore_;
    std::optional<StableSelectionFocusBoundary> stableSelectionFocusBoundary_{};
    std::optional<StableAnnotationActivationTarget> stableAnnotationActivationTarget_{};
    std::optional<uint64_t> activePhysicalPointerGestureIdentifier_{};
    std::optional<uint64_t> settlingPhysicalPointerGestureIdentifier_{};
    std::optional<uint64_t> activeSelectionIdentifier_{};
    std::optional<HostFocusBoundaryCaptureFence::Snapshot> activeSelectionFocusBoundarySnapshot_{};
    bool hadSelectionDrag_ = false;
    std::optional<uint64_t> latestSelectionDragObservationSequence_{};
    std::optional<PendingDeliveredSelectionDragCapture> pendingHostDeliveredSelectionDrag_{};
    std::map<int64_t, ProvisionalDeliveredSelectionDragCapture> provisionalDeliveredSelectionDragCaptures_{};
    std::set<uint64_t> closedPhysicalPointerGestureIdentifiers_{};
    std::vector<uint64_t> closedPhysicalPointerGestureIdentifierOrder_{};
    std::optional<uint64_t> inFlightSelectionDragObservationSequence_{};
    std::optional<uint64_t> completedSelectionDragCaptureObservationSequence_{};
    std::optional<Outcome> completedSelectionDragCaptureOutcome_{};
    std::optional<CodexResponseSelectionCaptureTask> selectionDragCaptureTask_{};
    uint64_t selectionDragCaptureGeneration_ = 1;
    std::optional<uint64_t> pendingAnnotationActivationGestureIdentifier_{};
    std::optional<uint64_t> releasedAnnotationActivationGestureIdentifier_{};
    std::optional<uint64_t> boundAnnotationEditingPointerGestureIdentifier_{};
    uint64_t nextKeyboardSelectionGestureIdentifier_ = firstKeyboardSelectionGestureIdentifier;
    std::optional<Task<void>> selectionSettlementTask_{};
    uint64_t selectionSettlementGeneration_ = 1;
    std::optional<Task<void>> annotationActivationValidationTask_{};
    uint64_t annotationActivationValidationGeneration_ = 1;
};

}  // namespace corvaline
