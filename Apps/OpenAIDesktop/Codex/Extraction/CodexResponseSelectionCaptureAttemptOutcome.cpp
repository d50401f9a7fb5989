#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureAttemptOutcome.h"

#include <array>

namespace corvaline {

namespace {
using Outcome = CodexResponseSelectionCaptureAttemptOutcome;
constexpr std::array<Outcome, 31> allOutcomes{
    Outcome::invalidRootProcess,
    Outcome::focusedWindowUnavailable,
    Outcome::webAreaUnavailable,
    Outcome::selectedMarkerUnavailable,
    Outcome::selectedExcerptInvalid,
    Outcome::markerOwnersUnavailable,
    Outcome::responseStartScopeInvalid,
    Outcome::responseEndScopeInvalid,
    Outcome::responseScopeContainerMismatch,
    Outcome::responseScopeAgentHeadingMismatch,
    Outcome::candidateInputInvalid,
    Outcome::candidateRangeOrderInvalid,
    Outcome::candidateIdentityUnavailable,
    Outcome::candidateTranscriptUnavailable,
    Outcome::candidateExchangeCountInvalid,
    Outcome::candidateAssistantMessageUnavailable,
    Outcome::candidateSelectionAnchorUnavailable,
    Outcome::candidateUserTurnInvalid,
    Outcome::candidateMessageTooLarge,
    Outcome::selectionChangedDuringCapture,
    Outcome::storeMissingGesture,
    Outcome::storeSelectionIdentifierMismatch,
    Outcome::storePhysicalGestureMismatch,
    Outcome::storeProcessMismatch,
    Outcome::storeAmbiguous,
    Outcome::storeAlreadySealed,
    Outcome::storeStaleObservation,
    Outcome::storeStableSourceChanged,
    Outcome::storeNonExtendingReplay,
    Outcome::storeInvalidCandidate,
    Outcome::captured,
};
}  // namespace

std::string_view name(CodexResponseSelectionCaptureAttemptOutcome outcome) {
    switch (outcome) {
        case Outcome::invalidRootProcess: return "invalidRootProcess";
        case Outcome::focusedWindowUnavailable: return "focusedWindowUnavailable";
        case Outcome::webAreaUnavailable: return "webAreaUnavailable";
        case Outcome::selectedMarkerUnavailable: return "selectedMarkerUnavailable";
        case Outcome::selectedExcerptInvalid: return "selectedExcerptInvalid";
        case Outcome::markerOwnersUnavailable: return "markerOwnersUnavailable";
        case Outcome::responseStartScopeInvalid: return "responseStartScopeInvalid";
        case Outcome::responseEndScopeInvalid: return "responseEndScopeInvalid";
        case Outcome::responseScopeContainerMismatch: return "responseScopeContainerMismatch";
        case Outcome::responseScopeAgentHeadingMismatch: return "responseScopeAgentHeadingMismatch";
        case Outcome::candidateInputInvalid: return "candidateInputInvalid";
        case Outcome::candidateRangeOrderInvalid: return "candidateRangeOrderInvalid";
        case Outcome::candidateIdentityUnavailable: return "candidateIdentityUnavailable";
        case Outcome::candidateTranscriptUnavailable: return "candidateTranscriptUnavailable";
        case Outcome::candidateExchangeCountInvalid: return "candidateExchangeCountInvalid";
        case Outcome::candidateAssistantMessageUnavailable: return "candidateAssistantMessageUnavailable";
        case Outcome::candidateSelectionAnchorUnavailable: return "candidateSelectionAnchorUnavailable";
        case Outcome::candidateUserTurnInvalid: return "candidateUserTurnInvalid";
        case Outcome::candidateMessageTooLarge: return "candidateMessageTooLarge";
        case Outcome::selectionChangedDuringCapture: return "selectionChangedDuringCapture";
        case Outcome::storeMissingGesture: return "storeMissingGesture";
        case Outcome::storeSelectionIdentifierMismatch: return "storeSelectionIdentifierMismatch";
        case Outcome::storePhysicalGestureMismatch: return "storePhysicalGestureMismatch";
        case Outcome::storeProcessMismatch: return "storeProcessMismatch";
        case Outcome::storeAmbiguous: return "storeAmbiguous";
        case Outcome::storeAlreadySealed: return "storeAlreadySealed";
        case Outcome::storeStaleObservation: return "storeStaleObservation";
        case Outcome::storeStableSourceChanged: return "storeStableSourceChanged";
        case Outcome::storeNonExtendingReplay: return "storeNonExtendingReplay";
        case Outcome::storeInvalidCandidate: return "storeInvalidCandidate";
        case Outcome::captured: return "captured";
    }
    return "";
}

std::optional<CodexResponseSelectionCaptureAttemptOutcome> codexResponseSelectionCaptureAttemptOutcome(
    std::string_view rawValue) {
    for (const auto outcome : allOutcomes) {
        if (name(outcome) == rawValue) return outcome;
    }
    return std::nullopt;
}

}  // namespace corvaline
