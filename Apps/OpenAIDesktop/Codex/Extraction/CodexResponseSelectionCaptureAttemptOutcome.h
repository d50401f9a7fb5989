#pragma once

#include <optional>
#include <string_view>

namespace corvaline {

// How one capture attempt of a reply selection ended: the reader's own steps, the store's
// verdict on recording it, or `captured`. The raw value of each case is its name.
enum class CodexResponseSelectionCaptureAttemptOutcome {
    invalidRootProcess,
    focusedWindowUnavailable,
    webAreaUnavailable,
    selectedMarkerUnavailable,
    selectedExcerptInvalid,
    markerOwnersUnavailable,
    responseStartScopeInvalid,
    responseEndScopeInvalid,
    responseScopeContainerMismatch,
    responseScopeAgentHeadingMismatch,
    candidateInputInvalid,
    candidateRangeOrderInvalid,
    candidateIdentityUnavailable,
    candidateTranscriptUnavailable,
    candidateExchangeCountInvalid,
    candidateAssistantMessageUnavailable,
    candidateSelectionAnchorUnavailable,
    candidateUserTurnInvalid,
    candidateMessageTooLarge,
    selectionChangedDuringCapture,
    storeMissingGesture,
    storeSelectionIdentifierMismatch,
    storePhysicalGestureMismatch,
    storeProcessMismatch,
    storeAmbiguous,
    storeAlreadySealed,
    storeStaleObservation,
    storeStableSourceChanged,
    storeNonExtendingReplay,
    storeInvalidCandidate,
    captured,
};

std::string_view name(CodexResponseSelectionCaptureAttemptOutcome outcome);
// The case whose raw value is exactly `rawValue`; absent for any other string.
std::optional<CodexResponseSelectionCaptureAttemptOutcome> codexResponseSelectionCaptureAttemptOutcome(
    std::string_view rawValue);

}  // namespace corvaline
