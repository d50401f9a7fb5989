#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureStore.h"

#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureReader.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>

namespace corvaline {

namespace {

using Outcome = CodexResponseSelectionCaptureAttemptOutcome;
using Binding = CodexResponseAnnotationPopupBindingOutcome;

// The store compares every text by its bytes.
bool sameBytes(std::string_view first, std::string_view second) { return first == second; }
bool sameOptionalBytes(const std::optional<std::string>& first, std::string_view second) {
    return first && sameBytes(*first, second);
}

bool sameTurn(const CodexUserTurn& first, const CodexUserTurn& second) {
    const auto* firstText = first.as<CodexUserTurn::Text>();
    const auto* secondText = second.as<CodexUserTurn::Text>();
    if (firstText || secondText) return firstText && secondText && sameBytes(firstText->text, secondText->text);
    return first.as<CodexUserTurn::ResponseAnnotations>()->annotations.count ==
           second.as<CodexUserTurn::ResponseAnnotations>()->annotations.count;
}

// Whether a UTF-16 offset of the message falls on a character boundary; its byte offset when it does.
std::optional<size_t> characterBoundary(std::string_view message, int64_t utf16Offset) {
    if (utf16Offset < 0) return std::nullopt;
    const auto byteOffset = text::utf8OffsetFromUTF16(message, static_cast<size_t>(utf16Offset));
    if (!byteOffset) return std::nullopt;
    const auto boundaries = text::graphemeBoundaries(message);
    if (!std::binary_search(boundaries.begin(), boundaries.end(), *byteOffset)) return std::nullopt;
    return byteOffset;
}

bool isValidCandidate(const CodexResponseSelectionCaptureCandidate& candidate) {
    const auto& message = candidate.originatingAssistantMessage;
    const auto& range = candidate.selectedExcerptUTF16Range;
    if (text::trimmingWhiteSpaceAndNewlines(candidate.selectedExcerpt).empty()) return false;
    if (!CodexResponseSelectionCaptureReader::isValid(candidate.originatingUserTurn)) return false;
    if (text::trimmingWhiteSpaceAndNewlines(message).empty()) return false;
    if (range.lowerBound < 0 || range.lowerBound >= range.upperBound) return false;
    if (static_cast<uint64_t>(range.upperBound) > text::utf16Length(message)) return false;
    const auto lower = characterBoundary(message, range.lowerBound);
    const auto upper = characterBoundary(message, range.upperBound);
    if (!lower || !upper) return false;
    return sameBytes(std::string_view(message).substr(*lower, *upper - *lower), candidate.selectedExcerpt);
}

CodexResponseAnnotationPopupBindingResult bindingResult(Binding outcome, std::optional<uint64_t> sequence,
                                                        bool captureProcessMatched, bool focusedWindowProcessMatched,
                                                        bool windowMatched) {
    return {.outcome = outcome,
            .latestObservationSequence = sequence,
            .captureProcessMatched = captureProcessMatched,
            .focusedWindowProcessMatched = focusedWindowProcessMatched,
            .windowMatched = windowMatched};
}

}  // namespace

// MARK: - Records

bool CodexResponseSelectionCaptureCandidate::operator==(const CodexResponseSelectionCaptureCandidate& other) const {
    return processIdentifier == other.processIdentifier && sameBytes(windowIdentity, other.windowIdentity) &&
           sameBytes(responseAnchorIdentity, other.responseAnchorIdentity) &&
           sameBytes(selectedExcerpt, other.selectedExcerpt) &&
           selectedExcerptUTF16Range == other.selectedExcerptUTF16Range &&
           sameTurn(originatingUserTurn, other.originatingUserTurn) &&
           sameBytes(originatingAssistantMessage, other.originatingAssistantMessage) &&
           isSelectionCorroborated == other.isSelectionCorroborated;
}

bool CodexCapturedResponseSelection::operator==(const CodexCapturedResponseSelection& other) const {
    return processIdentifier == other.processIdentifier && sameBytes(selectedExcerpt, other.selectedExcerpt) &&
           selectedExcerptUTF16Range == other.selectedExcerptUTF16Range &&
           sameTurn(originatingUserTurn, other.originatingUserTurn) &&
           sameBytes(originatingAssistantMessage, other.originatingAssistantMessage) &&
           sameBytes(sourceSelectionIdentity, other.sourceSelectionIdentity);
}

std::string_view name(CodexResponseAnnotationPopupBindingOutcome outcome) {
    switch (outcome) {
        case Binding::bound: return "bound";
        case Binding::alreadyBound: return "alreadyBound";
        case Binding::missingCapture: return "missingCapture";
        case Binding::expired: return "expired";
        case Binding::unsealed: return "unsealed";
        case Binding::processMismatch: return "processMismatch";
        case Binding::windowMismatch: return "windowMismatch";
        case Binding::popupIdentityMismatch: return "popupIdentityMismatch";
    }
    return "";
}

std::optional<CodexResponseAnnotationPopupBindingOutcome> codexResponseAnnotationPopupBindingOutcome(
    std::string_view rawValue) {
    static constexpr std::array<Binding, 8> all{Binding::bound, Binding::alreadyBound, Binding::missingCapture,
                                                Binding::expired, Binding::unsealed, Binding::processMismatch,
                                                Binding::windowMismatch, Binding::popupIdentityMismatch};
    for (const auto outcome : all) {
        if (name(outcome) == rawValue) return outcome;
    }
    return std::nullopt;
}

// MARK: - Store

CodexResponseSelectionCaptureStore::CodexResponseSelectionCaptureStore()
    : CodexResponseSelectionCaptureStore(defaultTimeoutNanoseconds, [] { return Clock::uptimeNanoseconds(); }) {}

CodexResponseSelectionCaptureStore::CodexResponseSelectionCaptureStore(uint64_t timeoutNanoseconds,
                                                                       std::function<uint64_t()> uptimeNanoseconds)
    : timeoutNanoseconds_(std::max<uint64_t>(timeoutNanoseconds, 1)), uptimeNanoseconds_(std::move(uptimeNanoseconds)) {}

std::string CodexResponseSelectionCaptureStore::windowIdentity(const AXUIElement& window) {
    std::array<char, 16> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), window.hash(), 16);
    static_cast<void>(error);  // 16 hexadecimal digits always fit 64 bits
    return std::string(digits.data(), end);
}

// A deadline far in the future stays there: the addition saturates instead of wrapping below now.
uint64_t CodexResponseSelectionCaptureStore::deadlineFrom(uint64_t now) const {
    uint64_t deadline = 0;
    if (__builtin_add_overflow(now, timeoutNanoseconds_, &deadline)) return std::numeric_limits<uint64_t>::max();
    return deadline;
}

bool CodexResponseSelectionCaptureStore::pastDeadline(const GestureState& gesture, uint64_t now) {
    return gesture.expiresAtUptimeNanoseconds && *gesture.expiresAtUptimeNanoseconds < now;
}

bool CodexResponseSelectionCaptureStore::expired(const GestureState& gesture, uint64_t now) {
    return !gesture.expiresAtUptimeNanoseconds || pastDeadline(gesture, now);
}

std::optional<uint64_t> CodexResponseSelectionCaptureStore::beginSelectionGesture(
    int32_t processIdentifier, uint64_t physicalGestureIdentifier) {
    MutexLock guard(lock_);
    if (processIdentifier < 1 || physicalGestureIdentifier == 0) {
        gesture_.reset();
        return std::nullopt;
    }
    const uint64_t identifier = nextSelectionIdentifier_;
    nextSelectionIdentifier_ = identifierAfter(identifier);
    gesture_ = GestureState{.identifier = identifier,
                            .physicalGestureIdentifier = physicalGestureIdentifier,
                            .processIdentifier = processIdentifier};
    return identifier;
}

CodexResponseSelectionCaptureAttemptOutcome CodexResponseSelectionCaptureStore::recordOutcome(
    const CodexResponseSelectionCaptureCandidate& candidate, uint64_t selectionIdentifier,
    uint64_t physicalGestureIdentifier, uint64_t observationSequence) {
    const uint64_t now = uptimeNanoseconds_();
    MutexLock guard(lock_);
    if (!gesture_) return Outcome::storeMissingGesture;
    auto& gesture = *gesture_;
    if (selectionIdentifier != gesture.identifier) return Outcome::storeSelectionIdentifierMismatch;
    if (physicalGestureIdentifier != gesture.physicalGestureIdentifier) return Outcome::storePhysicalGestureMismatch;
    if (candidate.processIdentifier != gesture.processIdentifier) return Outcome::storeProcessMismatch;
    if (gesture.isAmbiguous) return Outcome::storeAmbiguous;
    if (gesture.isSealed) return Outcome::storeAlreadySealed;
    if (observationSequence < gesture.latestCompletedSequence) return Outcome::storeStaleObservation;

    const bool anchorChanged =
        gesture.responseAnchorIdentity && !sameBytes(*gesture.responseAnchorIdentity, candidate.responseAnchorIdentity);
    const bool windowChanged =
        gesture.windowIdentity && !sameBytes(*gesture.windowIdentity, candidate.windowIdentity);
    bool sourceChanged = anchorChanged || windowChanged;
    if (gesture.capture) {
        sourceChanged = sourceChanged || !sameTurn(gesture.capture->originatingUserTurn, candidate.originatingUserTurn) ||
                        !sameBytes(gesture.capture->originatingAssistantMessage, candidate.originatingAssistantMessage);
    }
    const auto clearCapture = [&] {
        gesture.responseAnchorIdentity.reset();
        gesture.capture.reset();
        gesture.windowIdentity.reset();
        gesture.expiresAtUptimeNanoseconds.reset();
        gesture.stableSuccessfulObservationSequence.reset();
    };
    if (sourceChanged) {
        if (gesture.stableSuccessfulObservationSequence) {
            clearCapture();
            gesture.isAmbiguous = true;
            return Outcome::storeStableSourceChanged;
        }
        clearCapture();
    } else if (gesture.capture && observationSequence == gesture.latestCompletedSequence) {
        const auto& captured = gesture.capture->selectedExcerptUTF16Range;
        const auto& offered = candidate.selectedExcerptUTF16Range;
        if (offered.lowerBound > captured.lowerBound || offered.upperBound < captured.upperBound) {
            return Outcome::storeNonExtendingReplay;
        }
    }
    if (!isValidCandidate(candidate)) return Outcome::storeInvalidCandidate;

    CodexCapturedResponseSelection capture{
        .processIdentifier = gesture.processIdentifier,
        .selectedExcerpt = candidate.selectedExcerpt,
        .selectedExcerptUTF16Range = candidate.selectedExcerptUTF16Range,
        .originatingUserTurn = candidate.originatingUserTurn,
        .originatingAssistantMessage = candidate.originatingAssistantMessage,
        .sourceSelectionIdentity = "codex-selection-" + std::to_string(selectionIdentifier),
    };
    const bool replayOfSameCapture = observationSequence == gesture.latestCompletedSequence && gesture.capture &&
                                     *gesture.capture == capture;
    const bool stable = candidate.isSelectionCorroborated || replayOfSameCapture;
    gesture.latestCompletedSequence = observationSequence;
    gesture.responseAnchorIdentity = candidate.responseAnchorIdentity;
    gesture.windowIdentity = candidate.windowIdentity;
    gesture.capture = std::move(capture);
    gesture.expiresAtUptimeNanoseconds = deadlineFrom(now);
    gesture.stableSuccessfulObservationSequence =
        stable ? std::optional<uint64_t>(observationSequence) : std::nullopt;
    return Outcome::captured;
}

bool CodexResponseSelectionCaptureStore::record(const CodexResponseSelectionCaptureCandidate& candidate,
                                                uint64_t selectionIdentifier, uint64_t physicalGestureIdentifier,
                                                uint64_t observationSequence) {
    return recordOutcome(candidate, selectionIdentifier, physicalGestureIdentifier, observationSequence) ==
           Outcome::captured;
}

bool CodexResponseSelectionCaptureStore::confirmFinalDeliveredDrag(uint64_t selectionIdentifier,
                                                                   uint64_t physicalGestureIdentifier,
                                                                   int32_t processIdentifier,
                                                                   uint64_t observationSequence) {
    const uint64_t now = uptimeNanoseconds_();
    MutexLock guard(lock_);
    if (!gesture_) return false;
    auto& gesture = *gesture_;
    if (gesture.identifier != selectionIdentifier || gesture.physicalGestureIdentifier != physicalGestureIdentifier ||
        gesture.processIdentifier != processIdentifier || gesture.latestCompletedSequence != observationSequence ||
        !gesture.capture || !gesture.windowIdentity || gesture.isAmbiguous || gesture.isSealed ||
        expired(gesture, now)) {
        return false;
    }
    gesture.stableSuccessfulObservationSequence = observationSequence;
    return true;
}

bool CodexResponseSelectionCaptureStore::sealCompletedSelection(std::optional<int32_t> processIdentifier) {
    const uint64_t now = uptimeNanoseconds_();
    MutexLock guard(lock_);
    const bool provable = gesture_ && !gesture_->isAmbiguous && gesture_->capture &&
                          (!processIdentifier || *processIdentifier == gesture_->processIdentifier) &&
                          gesture_->capture->processIdentifier == gesture_->processIdentifier &&
                          gesture_->stableSuccessfulObservationSequence == gesture_->latestCompletedSequence;
    if (!provable) {
        gesture_.reset();
        return false;
    }
    if (gesture_->isBoundToAnnotationPopup) return gesture_->isSealed;
    if (expired(*gesture_, now)) {
        gesture_.reset();
        return false;
    }
    gesture_->isSealed = true;
    return true;
}

CodexResponseSelectionSettlementFacts CodexResponseSelectionCaptureStore::settlementFacts(
    uint64_t selectionIdentifier, int32_t processIdentifier, uint64_t observationSequence) const {
    MutexLock guard(lock_);
    if (!gesture_) return {};
    const auto& gesture = *gesture_;
    CodexResponseSelectionSettlementFacts facts{
        .latestObservationSequence = gesture.latestCompletedSequence,
        .selectionIdentifierMatched = gesture.identifier == selectionIdentifier,
        .processIdentifierMatched = gesture.processIdentifier == processIdentifier,
        .sequenceMatchedLatest = gesture.latestCompletedSequence == observationSequence,
        .hasCorroboratedWindow = gesture.capture && gesture.windowIdentity && !gesture.isAmbiguous,
    };
    facts.isStableSuccessfulProof = facts.selectionIdentifierMatched && facts.processIdentifierMatched &&
                                    facts.sequenceMatchedLatest &&
                                    gesture.stableSuccessfulObservationSequence == observationSequence;
    return facts;
}

// MARK: - Queries

std::optional<CodexResponseSelectionCaptureIdentity> CodexResponseSelectionCaptureStore::stablePendingCaptureIdentity(
    int32_t processIdentifier) {
    const uint64_t now = uptimeNanoseconds_();
    MutexLock guard(lock_);
    if (!gesture_) return std::nullopt;
    const auto& gesture = *gesture_;
    if (!gesture.isBoundToAnnotationPopup && pastDeadline(gesture, now)) {
        gesture_.reset();
        return std::nullopt;
    }
    if (gesture.processIdentifier != processIdentifier || !gesture.expiresAtUptimeNanoseconds || !gesture.capture ||
        gesture.isBoundToAnnotationPopup || !gesture.isSealed ||
        gesture.stableSuccessfulObservationSequence != gesture.latestCompletedSequence) {
        return std::nullopt;
    }
    return CodexResponseSelectionCaptureIdentity{.selectionIdentifier = gesture.identifier,
                                                 .processIdentifier = gesture.processIdentifier,
                                                 .latestObservationSequence = *gesture.stableSuccessfulObservationSequence};
}

bool CodexResponseSelectionCaptureStore::hasStablePendingCapture() {
    const uint64_t now = uptimeNanoseconds_();
    MutexLock guard(lock_);
    if (!gesture_) return false;
    if (!gesture_->isBoundToAnnotationPopup && pastDeadline(*gesture_, now)) {
        gesture_.reset();
        return false;
    }
    return gesture_->capture && !gesture_->isBoundToAnnotationPopup && gesture_->isSealed &&
           gesture_->stableSuccessfulObservationSequence == gesture_->latestCompletedSequence;
}

std::optional<int32_t> CodexResponseSelectionCaptureStore::protectedTargetProcessIdentifier() {
    const uint64_t now = uptimeNanoseconds_();
    MutexLock guard(lock_);
    if (!gesture_) return std::nullopt;
    const auto& gesture = *gesture_;
    if (!gesture.isBoundToAnnotationPopup && pastDeadline(gesture, now)) {
        gesture_.reset();
        return std::nullopt;
    }
    if (gesture.isAmbiguous || !gesture.capture || gesture.capture->processIdentifier != gesture.processIdentifier ||
        !gesture.isSealed) {
        return std::nullopt;
    }
    if (gesture.isBoundToAnnotationPopup ||
        gesture.stableSuccessfulObservationSequence == gesture.latestCompletedSequence) {
        return gesture.processIdentifier;
    }
    return std::nullopt;
}

bool CodexResponseSelectionCaptureStore::ownsPhysicalGesture(uint64_t physicalGestureIdentifier) const {
    if (physicalGestureIdentifier == 0) return false;
    MutexLock guard(lock_);
    return gesture_ && gesture_->physicalGestureIdentifier == physicalGestureIdentifier;
}

std::optional<int32_t> CodexResponseSelectionCaptureStore::processIdentifier(uint64_t physicalGestureIdentifier) const {
    MutexLock guard(lock_);
    if (!gesture_ || gesture_->physicalGestureIdentifier != physicalGestureIdentifier) return std::nullopt;
    return gesture_->processIdentifier;
}

bool CodexResponseSelectionCaptureStore::hasCapture() const {
    MutexLock guard(lock_);
    return gesture_ && gesture_->capture;
}

bool CodexResponseSelectionCaptureStore::hasPendingCapture() const {
    MutexLock guard(lock_);
    return gesture_ && gesture_->capture && !gesture_->isBoundToAnnotationPopup;
}

bool CodexResponseSelectionCaptureStore::hasBoundPopupCapture() const {
    MutexLock guard(lock_);
    return gesture_ && gesture_->capture && gesture_->isBoundToAnnotationPopup;
}

// MARK: - Clearing

bool CodexResponseSelectionCaptureStore::clearIfOwned(uint64_t selectionIdentifier, int32_t processIdentifier,
                                                      uint64_t physicalGestureIdentifier) {
    MutexLock guard(lock_);
    if (!gesture_ || gesture_->identifier != selectionIdentifier || gesture_->processIdentifier != processIdentifier ||
        gesture_->physicalGestureIdentifier != physicalGestureIdentifier) {
        return false;
    }
    gesture_.reset();
    return true;
}

bool CodexResponseSelectionCaptureStore::clearIfOwnedAtObservation(uint64_t selectionIdentifier,
                                                                   int32_t processIdentifier,
                                                                   uint64_t observationSequence) {
    MutexLock guard(lock_);
    if (!gesture_ || gesture_->identifier != selectionIdentifier || gesture_->processIdentifier != processIdentifier ||
        gesture_->latestCompletedSequence != observationSequence) {
        return false;
    }
    gesture_.reset();
    return true;
}

void CodexResponseSelectionCaptureStore::clear() {
    MutexLock guard(lock_);
    gesture_.reset();
}

// MARK: - The comment popup

bool CodexResponseSelectionCaptureStore::boundTo(const GestureState& gesture, std::string_view annotationIdentity,
                                                 const PopupEditor& editor) {
    if (!sameOptionalBytes(gesture.boundAnnotationIdentity, annotationIdentity)) return false;
    // A popup bound by its element never matches one named by identity, nor the other way round.
    if (editor.element) {
        return gesture.boundAnnotationEditor && !gesture.boundAnnotationEditorValidationIdentity &&
               *gesture.boundAnnotationEditor == *editor.element;
    }
    return !gesture.boundAnnotationEditor &&
           sameOptionalBytes(gesture.boundAnnotationEditorValidationIdentity, editor.validationIdentity);
}

CodexResponseAnnotationPopupBindingResult CodexResponseSelectionCaptureStore::bindLocked(
    int32_t processIdentifier, bool focusedWindowProcessMatched, std::string_view windowIdentity,
    std::optional<bool> editorProcessMatched, std::string_view annotationIdentity, const PopupEditor& editor,
    uint64_t now) {
    const auto sequence =
        gesture_ ? std::optional<uint64_t>(gesture_->latestCompletedSequence) : std::optional<uint64_t>();
    const auto fail = [&](Binding outcome, bool captureProcess, bool windowProcess, bool window) REQUIRES(lock_) {
        gesture_.reset();
        return bindingResult(outcome, sequence, captureProcess, windowProcess, window);
    };
    if (!gesture_ || !gesture_->capture || gesture_->isAmbiguous) {
        return fail(Binding::missingCapture, false, focusedWindowProcessMatched, false);
    }
    auto& gesture = *gesture_;
    const bool captureProcessMatched =
        gesture.processIdentifier == processIdentifier && gesture.capture->processIdentifier == processIdentifier;
    const bool windowMatched = sameOptionalBytes(gesture.windowIdentity, windowIdentity);
    if (!captureProcessMatched || !focusedWindowProcessMatched) {
        return fail(Binding::processMismatch, captureProcessMatched, focusedWindowProcessMatched, windowMatched);
    }
    if (!windowMatched) return fail(Binding::windowMismatch, true, true, false);
    if (editorProcessMatched == false) return fail(Binding::popupIdentityMismatch, true, true, true);
    if (text::trimmingWhiteSpaceAndNewlines(annotationIdentity).empty()) {
        return fail(Binding::popupIdentityMismatch, true, true, true);
    }
    if (!gesture.isSealed) return fail(Binding::unsealed, true, true, true);
    if (gesture.isBoundToAnnotationPopup) {
        if (boundTo(gesture, annotationIdentity, editor)) {
            return bindingResult(Binding::alreadyBound, sequence, true, true, true);
        }
        return fail(Binding::popupIdentityMismatch, true, true, true);
    }
    if (expired(gesture, now)) return fail(Binding::expired, true, true, true);
    gesture.isBoundToAnnotationPopup = true;
    gesture.expiresAtUptimeNanoseconds.reset();
    gesture.boundAnnotationIdentity = std::string(annotationIdentity);
    if (editor.element) {
        gesture.boundAnnotationEditor = *editor.element;
        gesture.boundAnnotationEditorValidationIdentity.reset();
    } else {
        gesture.boundAnnotationEditor.reset();
        gesture.boundAnnotationEditorValidationIdentity = std::string(editor.validationIdentity);
    }
    return bindingResult(Binding::bound, sequence, true, true, true);
}

CodexResponseAnnotationPopupBindingResult CodexResponseSelectionCaptureStore::bindToResponseAnnotationPopup(
    int32_t processIdentifier, const std::optional<AXUIElement>& focusedWindow,
    const std::optional<AXUIElement>& annotationEditor, std::string_view annotationIdentity) {
    if (processIdentifier < 1 || !focusedWindow || !annotationEditor) {
        MutexLock guard(lock_);
        gesture_.reset();
        return bindingResult(Binding::popupIdentityMismatch, std::nullopt, false, false, false);
    }
    const bool windowProcessMatched = focusedWindow->processIdentifier() == processIdentifier;
    const bool editorProcessMatched = annotationEditor->processIdentifier() == processIdentifier;
    const auto identity = windowIdentity(*focusedWindow);
    const uint64_t now = uptimeNanoseconds_();
    MutexLock guard(lock_);
    return bindLocked(processIdentifier, windowProcessMatched, identity, editorProcessMatched, annotationIdentity,
                      PopupEditor{.element = &*annotationEditor}, now);
}

CodexResponseAnnotationPopupBindingResult CodexResponseSelectionCaptureStore::bindToResponseAnnotationPopup(
    int32_t processIdentifier, bool focusedWindowProcessMatched, std::string_view windowIdentity,
    std::string_view annotationIdentity, std::string_view annotationEditorIdentity) {
    const uint64_t now = uptimeNanoseconds_();
    MutexLock guard(lock_);
    return bindLocked(processIdentifier, focusedWindowProcessMatched, windowIdentity, std::nullopt, annotationIdentity,
                      PopupEditor{.validationIdentity = annotationEditorIdentity}, now);
}

bool CodexResponseSelectionCaptureStore::boundPopupCaptureMatches(int32_t processIdentifier,
                                                                  const std::optional<AXUIElement>& focusedWindow,
                                                                  const std::optional<AXUIElement>& annotationEditor,
                                                                  const std::optional<std::string>& annotationIdentity)
    const {
    if (processIdentifier < 1 || !focusedWindow || !annotationEditor || !annotationIdentity) return false;
    const auto identity = windowIdentity(*focusedWindow);
    MutexLock guard(lock_);
    return gesture_ && gesture_->isBoundToAnnotationPopup && gesture_->processIdentifier == processIdentifier &&
           sameOptionalBytes(gesture_->windowIdentity, identity) && gesture_->capture &&
           gesture_->capture->processIdentifier == processIdentifier && !gesture_->isAmbiguous &&
           boundTo(*gesture_, *annotationIdentity, PopupEditor{.element = &*annotationEditor});
}

bool CodexResponseSelectionCaptureStore::boundPopupCaptureMatches(int32_t processIdentifier,
                                                                  std::string_view windowIdentity,
                                                                  std::string_view annotationIdentity,
                                                                  std::string_view annotationEditorIdentity) const {
    MutexLock guard(lock_);
    return gesture_ && gesture_->isBoundToAnnotationPopup && gesture_->processIdentifier == processIdentifier &&
           sameOptionalBytes(gesture_->windowIdentity, windowIdentity) && gesture_->capture &&
           gesture_->capture->processIdentifier == processIdentifier && !gesture_->isAmbiguous &&
           boundTo(*gesture_, annotationIdentity, PopupEditor{.validationIdentity = annotationEditorIdentity});
}

std::optional<CodexCapturedResponseSelection> CodexResponseSelectionCaptureStore::currentSelectionLocked(
    int32_t processIdentifier, std::string_view windowIdentity,
    const std::optional<std::string_view>& annotationIdentity, const std::optional<PopupEditor>& editor,
    uint64_t now) {
    if (!gesture_ || gesture_->processIdentifier != processIdentifier ||
        !sameOptionalBytes(gesture_->windowIdentity, windowIdentity) || !gesture_->capture || gesture_->isAmbiguous) {
        return std::nullopt;
    }
    auto& gesture = *gesture_;
    if (gesture.isBoundToAnnotationPopup) {
        // Reading a bound capture changes nothing.
        if (!editor || !annotationIdentity || !boundTo(gesture, *annotationIdentity, *editor)) return std::nullopt;
        return gesture.capture;
    }
    if (expired(gesture, now)) {
        gesture_.reset();
        return std::nullopt;
    }
    // Reading a pending capture keeps it alive, without binding it.
    gesture.expiresAtUptimeNanoseconds = deadlineFrom(now);
    return gesture.capture;
}

std::optional<CodexCapturedResponseSelection> CodexResponseSelectionCaptureStore::currentSelection(
    int32_t processIdentifier, const std::optional<AXUIElement>& focusedWindow,
    const std::optional<AXUIElement>& annotationEditor, std::string_view annotationIdentity) {
    if (processIdentifier < 1 || !focusedWindow || !annotationEditor) return std::nullopt;
    const auto identity = windowIdentity(*focusedWindow);
    const uint64_t now = uptimeNanoseconds_();
    MutexLock guard(lock_);
    return currentSelectionLocked(processIdentifier, identity, annotationIdentity,
                                  PopupEditor{.element = &*annotationEditor}, now);
}

std::optional<CodexCapturedResponseSelection> CodexResponseSelectionCaptureStore::currentSelection(
    int32_t processIdentifier, std::string_view windowIdentity) {
    const uint64_t now = uptimeNanoseconds_();
    MutexLock guard(lock_);
    return currentSelectionLocked(processIdentifier, windowIdentity, std::nullopt, std::nullopt, now);
}

std::optional<CodexCapturedResponseSelection> CodexResponseSelectionCaptureStore::currentSelection(
    int32_t processIdentifier, std::string_view windowIdentity, std::string_view annotationIdentity,
    std::string_view annotationEditorIdentity) {
    const uint64_t now = uptimeNanoseconds_();
    MutexLock guard(lock_);
    return currentSelectionLocked(processIdentifier, windowIdentity, annotationIdentity,
                                  PopupEditor{.validationIdentity = annotationEditorIdentity}, now);
}

}  // namespace corvaline
