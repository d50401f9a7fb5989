#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacInteractionSurfaceSession.h"

#include "Accessibility/LiveAXReader.h"
#include "InputEvents/Implementation/HostPointerButtonState.h"
#include "Platform/Core/Generation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

namespace corvaline {

namespace {

using Session = CodexNativeMacInteractionSurfaceSession;
using Outcome = CodexResponseSelectionCaptureAttemptOutcome;
using AbandonReason = CodexResponseAnnotationActivationAbandonReason;

// The activation gesture a pointer observation in the process makes.
template <class Observation>
CodexResponseAnnotationActivationGesture activationGesture(
    const Observation& observation, int32_t processIdentifier,
    std::optional<CodexResponseSelectionCaptureIdentity> selectionIdentity = std::nullopt) {
    return CodexResponseAnnotationActivationGesture{.processIdentifier = processIdentifier,
                                                    .physicalGestureIdentifier = observation.gestureIdentifier,
                                                    .pointerSequence = observation.sequence,
                                                    .focusBoundarySnapshot = observation.focusBoundarySnapshot,
                                                    .selectionIdentity = std::move(selectionIdentity)};
}

}  // namespace

std::string_view name(CodexResponseAnnotationActivationAbandonReason reason) {
    switch (reason) {
        case AbandonReason::incompatible: return "incompatible";
        case AbandonReason::cancelled: return "cancelled";
        case AbandonReason::superseded: return "superseded";
    }
    return "incompatible";
}

std::optional<CodexResponseAnnotationActivationAbandonReason> codexResponseAnnotationActivationAbandonReason(
    std::string_view rawValue) {
    for (const auto reason : {AbandonReason::incompatible, AbandonReason::cancelled, AbandonReason::superseded}) {
        if (name(reason) == rawValue) return reason;
    }
    return std::nullopt;
}

CodexNativeMacInteractionSurfaceSession::CodexNativeMacInteractionSurfaceSession(
    RootProvider rootProvider, std::shared_ptr<CodexResponseSelectionCaptureStore> responseSelectionStore)
    : rootProvider_(std::move(rootProvider)), responseSelectionStore_(std::move(responseSelectionStore)) {}

uint64_t CodexNativeMacInteractionSurfaceSession::advancedGeneration(uint64_t generation) {
    return nextGeneration(generation);
}

uint64_t CodexNativeMacInteractionSurfaceSession::keyboardGestureIdentifierAfter(uint64_t identifier) {
    return identifier == std::numeric_limits<uint64_t>::max() ? firstKeyboardSelectionGestureIdentifier
                                                              : identifier + 1;
}

// --- Pointer down ---

CodexPointerDownInteractionResult CodexNativeMacInteractionSurfaceSession::beginPointerDownInteraction(
    const PointerEventObservation& observation, OpenAIDesktopSurfaceRoute route, bool targetIsSupported) {
    using Kind = CodexPointerDownInteractionResult::Kind;
    const auto g = observation.gestureIdentifier;
    if (closedPhysicalPointerGestureIdentifiers_.erase(g) != 0) {
        auto& order = closedPhysicalPointerGestureIdentifierOrder_;
        order.erase(std::remove(order.begin(), order.end(), g), order.end());
    }
    invalidatePendingResponseSelectionSettlement(std::nullopt);
    if (!targetIsSupported) {
        cancelResponseAnnotationActivationValidation();
        prepareForPointerDown();
        return {.kind = Kind::invalid};
    }
    if (beginBoundAnnotationEditingPointerGestureIfPossible(observation)) return {.kind = Kind::boundAnnotationEditing};
    cancelResponseAnnotationActivationValidation();
    prepareForPointerDown();

    const auto p = observation.targetProcessIdentifier;
    if (route == OpenAIDesktopSurfaceRoute::chatGPT || observation.phase != PointerEventPhase::down ||
        observation.button != PointerEventButton::primary || !p || *p < 1 || observation.hasAnyModifier || g == 0) {
        return {.kind = Kind::invalid};
    }
    const auto startSelection = [&] {
        return CodexPointerDownInteractionResult{
            .kind = beginPointerResponseSelection(observation, *p) ? Kind::responseSelectionStarted : Kind::invalid};
    };
    if (!shouldAttemptResponseAnnotationActivation(observation.clickCount)) return startSelection();

    const auto evaluation = responseAnnotationActivationTargetEvaluation(*p, observation.screenLocation,
                                                                         observation.physicalInputCaptureSnapshot);
    if (evaluation.targetWasProven()) {
        const auto identity = responseSelectionStore_->stablePendingCaptureIdentity(*p);
        if (!identity) {
            clearResponseSelection();
            return {.kind = Kind::invalid, .clearedResponseSelection = true};
        }
        beginAnnotationActivationPointerGesture(observation);
        return {.kind = Kind::annotationActivationStarted,
                .activationGesture = activationGesture(observation, *p, identity)};
    }
    if (evaluation.alreadyPublishedAnnotationTarget) {
        beginAnnotationActivationPointerGesture(observation);
        return {.kind = Kind::annotationTargetAlreadyPublished,
                .activationGesture = activationGesture(observation, *p)};
    }
    return startSelection();
}

bool CodexNativeMacInteractionSurfaceSession::shouldAttemptResponseAnnotationActivation(int64_t clickCount) {
    return clickCount <= 1 && responseSelectionStore_->hasStablePendingCapture();
}

void CodexNativeMacInteractionSurfaceSession::prepareForPointerDown() {
    cancelPendingSelectionDragCapture();
    forgetPointerGestures();
}

void CodexNativeMacInteractionSurfaceSession::forgetPointerGestures() {
    activePhysicalPointerGestureIdentifier_.reset();
    settlingPhysicalPointerGestureIdentifier_.reset();
    activeSelectionIdentifier_.reset();
    activeSelectionFocusBoundarySnapshot_.reset();
    latestSelectionDragObservationSequence_.reset();
    pendingAnnotationActivationGestureIdentifier_.reset();
    boundAnnotationEditingPointerGestureIdentifier_.reset();
    releasedAnnotationActivationGestureIdentifier_.reset();
    hadSelectionDrag_ = false;
}

bool CodexNativeMacInteractionSurfaceSession::beginPointerResponseSelection(const PointerEventObservation& observation,
                                                                            int32_t processIdentifier) {
    invalidatePendingResponseSelectionSettlement(std::nullopt);
    const auto selection = beginResponseSelectionGesture(processIdentifier, observation.gestureIdentifier);
    if (!selection) {
        activePhysicalPointerGestureIdentifier_.reset();
        activeSelectionIdentifier_.reset();
        activeSelectionFocusBoundarySnapshot_.reset();
        return false;
    }
    activeSelectionFocusBoundarySnapshot_ =
        observation.focusBoundarySnapshot.value_or(HostFocusBoundaryCaptureFence::snapshot(processIdentifier));
    activePhysicalPointerGestureIdentifier_ = observation.gestureIdentifier;
    activeSelectionIdentifier_ = selection;
    pendingAnnotationActivationGestureIdentifier_.reset();
    return true;
}

std::optional<uint64_t> CodexNativeMacInteractionSurfaceSession::beginResponseSelectionGesture(
    int32_t processIdentifier, uint64_t physicalGestureIdentifier) {
    cancelPendingSelectionDragCapture();
    stableSelectionFocusBoundary_.reset();
    stableAnnotationActivationTarget_.reset();
    hadSelectionDrag_ = false;
    latestSelectionDragObservationSequence_.reset();
    return responseSelectionStore_->beginSelectionGesture(processIdentifier, physicalGestureIdentifier);
}

// --- Drag and release ---

CodexPointerDragInteractionResult CodexNativeMacInteractionSurfaceSession::continuePointerDragInteraction(
    const PointerEventObservation& observation, bool targetIsSupported) {
    using Result = CodexPointerDragInteractionResult;
    const auto g = observation.gestureIdentifier;
    if (boundAnnotationEditingPointerGestureIdentifier_ && *boundAnnotationEditingPointerGestureIdentifier_ == g) {
        return Result::boundAnnotationEditing;
    }
    if (!targetIsSupported || observation.button != PointerEventButton::primary) return Result::invalid;
    const auto p = observation.targetProcessIdentifier;
    if (observation.hasAnyModifier || !p || *p < 1 || g == 0) return Result::invalid;
    Result result = Result::selectionContinued;
    if (pointerDragRequiresSelectionStart(g)) {
        if (!beginPointerResponseSelection(observation, *p)) return Result::invalid;
        result = Result::annotationActivationBecameSelection;
    }
    notePointerDrag(g);
    hadSelectionDrag_ = true;
    latestSelectionDragObservationSequence_ = observation.sequence;
    return result;
}

CodexPointerUpInteractionResult CodexNativeMacInteractionSurfaceSession::completePointerUpInteraction(
    const PointerEventObservation& observation, bool targetIsSupported) {
    using Kind = CodexPointerUpInteractionResult::Kind;
    const auto g = observation.gestureIdentifier;
    const auto p = observation.targetProcessIdentifier;
    closePhysicalPointerGesture(g);
    const auto discard = [&] { discardProvisionalDeliveredSelectionDragCaptures(g); };
    if (finishBoundAnnotationEditingPointerGestureIfOwned(g)) {
        discard();
        return {.kind = Kind::boundAnnotationEditing};
    }
    if (!targetIsSupported || !p || *p < 1 || g == 0) {
        discard();
        return {.kind = Kind::invalid};
    }
    if (releaseAnnotationActivationPointerGestureIfPending(g)) {
        discard();
        if (!activePointerGestureMatches(g)) return {.kind = Kind::ignored};
        return {.kind = Kind::annotationActivationReleased,
                .activationGesture =
                    activationGesture(observation, *p, responseSelectionStore_->stablePendingCaptureIdentity(*p))};
    }
    if (!activePointerGestureMatches(g) || !activeSelectionIdentifier_) {
        discard();
        return {.kind = Kind::ignored};
    }
    const CodexResponseSelectionGesture gesture{
        .selectionIdentifier = *activeSelectionIdentifier_,
        .physicalGestureIdentifier = g,
        .processIdentifier = *p,
        .focusBoundarySnapshot =
            activeSelectionFocusBoundarySnapshot_.value_or(HostFocusBoundaryCaptureFence::snapshot(*p)),
    };
    activePhysicalPointerGestureIdentifier_.reset();
    activeSelectionIdentifier_.reset();
    activeSelectionFocusBoundarySnapshot_.reset();
    settlingPhysicalPointerGestureIdentifier_ = g;

    const auto clearSettling = [&] {
        if (settlingPhysicalPointerGestureIdentifier_ == g) settlingPhysicalPointerGestureIdentifier_.reset();
    };
    std::optional<CodexResponseSelectionSettlementRequest> request;
    if (!hadSelectionDrag_) {
        cancelPendingSelectionDragCapture();
        request = CodexResponseSelectionSettlementRequest{.gesture = gesture,
                                                          .observationSequence = observation.sequence,
                                                          .allowsPostReleaseCapture = true,
                                                          .confirmsFinalDeliveredDrag = false};
    } else if (!latestSelectionDragObservationSequence_) {
        cancelPendingSelectionDragCapture();
        hadSelectionDrag_ = false;
        clearResponseSelection();
        clearSettling();
        discard();
        return {.kind = Kind::ignored, .clearedResponseSelection = true};
    } else {
        const auto last = *latestSelectionDragObservationSequence_;
        const auto facts = responseSelectionStore_->settlementFacts(gesture.selectionIdentifier, *p, last);
        const bool running = selectionDragCaptureTask_ &&
                             (inFlightSelectionDragObservationSequence_ == last ||
                              (pendingHostDeliveredSelectionDrag_ &&
                               pendingHostDeliveredSelectionDrag_->observation.sequence == last));
        const bool corroborated = facts.sequenceMatchedLatest && facts.hasCorroboratedWindow;
        const bool completed = completedSelectionDragCaptureObservationSequence_ == last;
        if (!running && !corroborated && !completed) {
            cancelPendingSelectionDragCapture();
            hadSelectionDrag_ = false;
            latestSelectionDragObservationSequence_.reset();
            responseSelectionStore_->clearIfOwned(gesture.selectionIdentifier, *p, g);
            stableSelectionFocusBoundary_.reset();
            stableAnnotationActivationTarget_.reset();
            clearSettling();
            discard();
            return {.kind = Kind::ignored, .clearedResponseSelection = true};
        }
        request = CodexResponseSelectionSettlementRequest{
            .gesture = gesture,
            .observationSequence = last,
            .allowsPostReleaseCapture = false,
            .confirmsFinalDeliveredDrag = true,
            .deliveredDragCaptureTask = running ? selectionDragCaptureTask_ : std::nullopt,
            .completedDeliveredDragCaptureOutcome =
                completed ? completedSelectionDragCaptureOutcome_ : std::nullopt,
        };
    }
    latestSelectionDragObservationSequence_.reset();
    hadSelectionDrag_ = false;
    discard();
    return {.kind = Kind::responseSelectionSettlementRequested, .selectionSettlementRequest = std::move(request)};
}

void CodexNativeMacInteractionSurfaceSession::closePhysicalPointerGesture(uint64_t gestureIdentifier) {
    if (gestureIdentifier == 0) return;
    discardProvisionalDeliveredSelectionDragCaptures(gestureIdentifier);
    if (!closedPhysicalPointerGestureIdentifiers_.insert(gestureIdentifier).second) return;
    auto& order = closedPhysicalPointerGestureIdentifierOrder_;
    order.push_back(gestureIdentifier);
    while (order.size() > maxClosedGestures) {
        closedPhysicalPointerGestureIdentifiers_.erase(order.front());
        order.erase(order.begin());
    }
}

void CodexNativeMacInteractionSurfaceSession::closeKnownPhysicalPointerGestures() {
    std::vector<uint64_t> known;
    for (const auto& identifier :
         {activePhysicalPointerGestureIdentifier_, settlingPhysicalPointerGestureIdentifier_,
          pendingAnnotationActivationGestureIdentifier_, releasedAnnotationActivationGestureIdentifier_,
          boundAnnotationEditingPointerGestureIdentifier_}) {
        if (identifier) known.push_back(*identifier);
    }
    if (pendingHostDeliveredSelectionDrag_) known.push_back(pendingHostDeliveredSelectionDrag_->observation.gestureIdentifier);
    for (const auto& [number, capture] : provisionalDeliveredSelectionDragCaptures_) {
        known.push_back(capture.observation.gestureIdentifier);
    }
    for (const auto identifier : known) closePhysicalPointerGesture(identifier);
}

// --- Keyboard selection ---

bool CodexNativeMacInteractionSurfaceSession::mayCreateKeyboardResponseSelection(const KeystrokeEvent& event) {
    return event.modifiers.contains(KeyboardModifierFlags::shift) && event.type.is<KeystrokeType::Navigation>();
}

std::optional<CodexResponseSelectionGesture> CodexNativeMacInteractionSurfaceSession::beginKeyboardResponseSelection(
    int32_t processIdentifier, std::optional<HostFocusBoundaryCaptureFence::Snapshot> focusBoundarySnapshot) {
    invalidatePendingResponseSelectionSettlement(std::nullopt);
    const auto k = nextKeyboardSelectionGestureIdentifier_;
    nextKeyboardSelectionGestureIdentifier_ = keyboardGestureIdentifierAfter(k);
    const auto selection = beginResponseSelectionGesture(processIdentifier, k);
    if (!selection) return std::nullopt;
    return CodexResponseSelectionGesture{
        .selectionIdentifier = *selection,
        .physicalGestureIdentifier = k,
        .processIdentifier = processIdentifier,
        .focusBoundarySnapshot = focusBoundarySnapshot.value_or(HostFocusBoundaryCaptureFence::snapshot(processIdentifier)),
    };
}

CodexResponseSelectionPointerDownDisposition CodexNativeMacInteractionSurfaceSession::responseSelectionPointerDownDisposition(
    const PointerEventObservation& observation) {
    const auto p = observation.targetProcessIdentifier;
    const bool capture = observation.phase == PointerEventPhase::down &&
                         observation.button == PointerEventButton::primary && !observation.hasAnyModifier && p &&
                         *p >= 1 && observation.gestureIdentifier != 0;
    return capture ? CodexResponseSelectionPointerDownDisposition::captureCurrentSelection
                   : CodexResponseSelectionPointerDownDisposition::invalidate;
}

// --- Queries ---

bool CodexNativeMacInteractionSurfaceSession::hasStablePendingResponseSelection() {
    return responseSelectionStore_->hasStablePendingCapture();
}

bool CodexNativeMacInteractionSurfaceSession::hasBoundResponseAnnotationPopup() const {
    return responseSelectionStore_->hasBoundPopupCapture();
}

std::optional<CodexResponseSelectionCaptureIdentity>
CodexNativeMacInteractionSurfaceSession::stablePendingResponseSelectionIdentity(int32_t processIdentifier) {
    return responseSelectionStore_->stablePendingCaptureIdentity(processIdentifier);
}

CodexResponseSelectionSettlementFacts CodexNativeMacInteractionSurfaceSession::responseSelectionSettlementFacts(
    uint64_t selectionIdentifier, int32_t processIdentifier, uint64_t observationSequence) const {
    return responseSelectionStore_->settlementFacts(selectionIdentifier, processIdentifier, observationSequence);
}

std::optional<int32_t> CodexNativeMacInteractionSurfaceSession::protectedInteractionTargetProcessIdentifier() {
    if (settlingPhysicalPointerGestureIdentifier_ && *settlingPhysicalPointerGestureIdentifier_ != 0) {
        if (const auto process = responseSelectionStore_->processIdentifier(*settlingPhysicalPointerGestureIdentifier_)) {
            return process;
        }
    }
    return responseSelectionStore_->protectedTargetProcessIdentifier();
}

bool CodexNativeMacInteractionSurfaceSession::ownsPhysicalPointerGesture(uint64_t physicalGestureIdentifier) const {
    if (physicalGestureIdentifier == 0) return false;
    if (responseSelectionStore_->ownsPhysicalGesture(physicalGestureIdentifier)) return true;
    for (const auto& identifier :
         {activePhysicalPointerGestureIdentifier_, settlingPhysicalPointerGestureIdentifier_,
          pendingAnnotationActivationGestureIdentifier_, releasedAnnotationActivationGestureIdentifier_,
          boundAnnotationEditingPointerGestureIdentifier_}) {
        if (identifier == physicalGestureIdentifier) return true;
    }
    return false;
}

bool CodexNativeMacInteractionSurfaceSession::hasInterveningCapturedFocusBoundary(
    int32_t processIdentifier, std::optional<HostFocusBoundaryCaptureFence::Snapshot> currentSnapshot) const {
    if (!stableSelectionFocusBoundary_ || stableSelectionFocusBoundary_->processIdentifier != processIdentifier) {
        return false;
    }
    const auto current = currentSnapshot.value_or(HostFocusBoundaryCaptureFence::snapshot(processIdentifier));
    return stableSelectionFocusBoundary_->snapshot != current;
}

std::optional<int32_t> CodexNativeMacInteractionSurfaceSession::processIdentifier(
    const std::optional<AXUIElement>& element) {
    return CodexResponseSelectionCaptureReader::processIdentifier(element);
}

std::optional<AXUIElement> CodexNativeMacInteractionSurfaceSession::rootWithProcess(int32_t processIdentifier) const {
    if (processIdentifier < 1) return std::nullopt;
    auto root = rootProvider_(processIdentifier);
    if (!root || Session::processIdentifier(root) != processIdentifier) return std::nullopt;
    return root;
}

// --- Clearing ---

void CodexNativeMacInteractionSurfaceSession::clearResponseSelection() {
    responseSelectionStore_->clear();
    stableSelectionFocusBoundary_.reset();
    stableAnnotationActivationTarget_.reset();
}

void CodexNativeMacInteractionSurfaceSession::resetResponseSelectionInteraction() {
    closeKnownPhysicalPointerGestures();
    invalidatePendingResponseSelectionSettlement(std::nullopt);
    cancelPendingSelectionDragCapture();
    cancelResponseAnnotationActivationValidation();
    forgetPointerGestures();
    provisionalDeliveredSelectionDragCaptures_.clear();
    clearResponseSelection();
}

// --- Small gesture steps ---

bool CodexNativeMacInteractionSurfaceSession::beginBoundAnnotationEditingPointerGestureIfPossible(
    const PointerEventObservation& observation) {
    const auto p = observation.targetProcessIdentifier;
    if (!p || *p < 1 || !responseSelectionStore_->hasBoundPopupCapture() ||
        !focusedBoundResponseAnnotationEditorMatches(p)) {
        return false;
    }
    boundAnnotationEditingPointerGestureIdentifier_ = observation.gestureIdentifier;
    releasedAnnotationActivationGestureIdentifier_.reset();
    return true;
}

void CodexNativeMacInteractionSurfaceSession::beginAnnotationActivationPointerGesture(
    const PointerEventObservation& observation) {
    activePhysicalPointerGestureIdentifier_ = observation.gestureIdentifier;
    pendingAnnotationActivationGestureIdentifier_ = observation.gestureIdentifier;
    releasedAnnotationActivationGestureIdentifier_.reset();
}

bool CodexNativeMacInteractionSurfaceSession::boundAnnotationEditingPointerGestureIsActive(
    uint64_t gestureIdentifier) const {
    return boundAnnotationEditingPointerGestureIdentifier_ == gestureIdentifier;
}

bool CodexNativeMacInteractionSurfaceSession::finishBoundAnnotationEditingPointerGestureIfOwned(
    uint64_t gestureIdentifier) {
    if (!boundAnnotationEditingPointerGestureIsActive(gestureIdentifier)) return false;
    boundAnnotationEditingPointerGestureIdentifier_.reset();
    return true;
}

bool CodexNativeMacInteractionSurfaceSession::pointerDragRequiresSelectionStart(uint64_t gestureIdentifier) const {
    return pendingAnnotationActivationGestureIdentifier_ == gestureIdentifier || !activeSelectionIdentifier_;
}

void CodexNativeMacInteractionSurfaceSession::notePointerDrag(uint64_t gestureIdentifier) {
    activePhysicalPointerGestureIdentifier_ = gestureIdentifier;
}

bool CodexNativeMacInteractionSurfaceSession::activePointerGestureMatches(uint64_t gestureIdentifier) const {
    return activePhysicalPointerGestureIdentifier_ == gestureIdentifier;
}

bool CodexNativeMacInteractionSurfaceSession::releaseAnnotationActivationPointerGestureIfPending(
    uint64_t gestureIdentifier) {
    if (!annotationActivationPointerGestureIsPending(gestureIdentifier)) return false;
    releasedAnnotationActivationGestureIdentifier_ = gestureIdentifier;
    pendingAnnotationActivationGestureIdentifier_.reset();
    return true;
}

bool CodexNativeMacInteractionSurfaceSession::annotationActivationPointerGestureIsPending(
    uint64_t gestureIdentifier) const {
    return pendingAnnotationActivationGestureIdentifier_ == gestureIdentifier;
}

bool CodexNativeMacInteractionSurfaceSession::annotationActivationPointerGestureWasReleased(
    uint64_t gestureIdentifier) {
    if (gestureIdentifier == 0 || releasedAnnotationActivationGestureIdentifier_ == gestureIdentifier) return true;
    if (HostPointerButtonState::isPrimaryButtonPressed()) return false;
    releasedAnnotationActivationGestureIdentifier_ = gestureIdentifier;
    return true;
}

void CodexNativeMacInteractionSurfaceSession::finishAnnotationActivationPointerGesture(uint64_t gestureIdentifier) {
    for (auto* field : {&activePhysicalPointerGestureIdentifier_, &pendingAnnotationActivationGestureIdentifier_,
                        &releasedAnnotationActivationGestureIdentifier_}) {
        if (*field == gestureIdentifier) field->reset();
    }
}

CodexNativeMacInteractionSurfaceSession::GestureFields CodexNativeMacInteractionSurfaceSession::gestureFields() const {
    return GestureFields{.active = activePhysicalPointerGestureIdentifier_,
                         .settling = settlingPhysicalPointerGestureIdentifier_,
                         .activeSelection = activeSelectionIdentifier_,
                         .pendingActivation = pendingAnnotationActivationGestureIdentifier_,
                         .releasedActivation = releasedAnnotationActivationGestureIdentifier_,
                         .boundEditing = boundAnnotationEditingPointerGestureIdentifier_,
                         .hadSelectionDrag = hadSelectionDrag_,
                         .latestDragSequence = latestSelectionDragObservationSequence_};
}

CodexResponseAnnotationActivationDisposition CodexResponseAnnotationActivationDisposition::abandoned(
    CodexResponseAnnotationActivationAbandonReason reason) {
    return {Abandoned{reason}};
}

CodexResponseAnnotationActivationDisposition CodexResponseAnnotationActivationDisposition::popupBound() {
    return {PopupBound{}};
}

CodexResponseAnnotationActivationDisposition CodexResponseAnnotationActivationDisposition::timedOut() {
    return {TimedOut{}};
}

template class CaseVariant<
    CodexResponseAnnotationActivationDisposition::Abandoned,
    CodexResponseAnnotationActivationDisposition::PopupBound,
    CodexResponseAnnotationActivationDisposition::TimedOut>;

}  // namespace corvaline
