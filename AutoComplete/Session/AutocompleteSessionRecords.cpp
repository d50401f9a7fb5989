#include "AutoComplete/Session/AutocompleteSessionRecords.h"

namespace corvaline::AutocompleteSessionRecords {

Chunk0ModelState Chunk0ModelState::inFlightInitial(InFlightInitialChunk chunk) {
    return {InFlightInitial{std::move(chunk)}};
}

Chunk0ModelState Chunk0ModelState::inFlightTopUp(AutocompleteSessionRecords::InFlightTopUp topUp) {
    return {InFlightTopUp{std::move(topUp)}};
}

Chunk0ModelState Chunk0ModelState::completed() { return {Completed{}}; }

Chunk0ModelState Chunk0ModelState::provenPrefixWithoutCompletedAnchor() {
    return {ProvenPrefixWithoutCompletedAnchor{}};
}

Chunk1ModelState Chunk1ModelState::inFlightTopUp(AutocompleteSessionRecords::InFlightTopUp topUp) {
    return {InFlightTopUp{std::move(topUp)}};
}

Chunk1ModelState Chunk1ModelState::absent() { return {Absent{}}; }

Chunk1ModelState Chunk1ModelState::completed() { return {Completed{}}; }

Chunk1ModelState Chunk1ModelState::provenPrefixWithoutCompletedAnchor() {
    return {ProvenPrefixWithoutCompletedAnchor{}};
}

RestorableChunkTransition RestorableChunkTransition::restorePromotedChunk1(RestorableSuggestionChunk chunk1,
                                                                           Chunk0ModelState originalChunk0ModelState) {
    return {RestorePromotedChunk1{std::move(chunk1), std::move(originalChunk0ModelState)}};
}

RestorableChunkTransition RestorableChunkTransition::restoreBeforeCompletedSuccessor(
    Chunk0ModelState originalChunk0ModelState) {
    return {RestoreBeforeCompletedSuccessor{std::move(originalChunk0ModelState)}};
}

RestorableChunkTransition RestorableChunkTransition::prependToCurrentChunk() { return {PrependToCurrentChunk{}}; }

State State::waitingInitial(WaitingInitial waiting) { return {std::move(waiting)}; }

State State::hiddenInitial(HiddenInitialCandidate hidden) { return {std::move(hidden)}; }

State State::active(ActiveSuggestion active) { return {std::move(active)}; }

State State::idle() { return {Idle{}}; }

ProgressiveHoldReason ProgressiveHoldReason::candidateQuality(AutocompleteCandidateQualityRejectionReason reason) {
    return {CandidateQuality{reason}};
}

ProgressiveHoldReason ProgressiveHoldReason::openQualityRule(AutocompleteCandidateQualityRule rule) {
    return {OpenQualityRule{rule}};
}

ProgressiveHoldReason ProgressiveHoldReason::evidence(ProgressiveEvidenceHoldReason reason) {
    return {Evidence{reason}};
}

ProgressiveHoldReason ProgressiveHoldReason::fit() { return {Fit{}}; }

ProgressiveHoldReason ProgressiveHoldReason::lifecycle(ProgressiveLifecycleHoldReason reason) {
    return {Lifecycle{reason}};
}

DisplayResolutionOutcome DisplayResolutionOutcome::candidateUnavailable(DisplayCandidateUnavailableReason reason) {
    return {CandidateUnavailable{reason}};
}

DisplayResolutionOutcome DisplayResolutionOutcome::inFlightAcceptance() { return {InFlightAcceptance{}}; }

DisplayResolutionOutcome DisplayResolutionOutcome::surfaceProofNotRenderable() { return {SurfaceProofNotRenderable{}}; }

DisplayResolutionOutcome DisplayResolutionOutcome::displayable() { return {Displayable{}}; }

ActiveSurfaceDisplayReadiness ActiveSurfaceDisplayReadiness::ready(SuggestionPlacement placement) {
    return {Ready{std::move(placement)}};
}

ActiveSurfaceDisplayReadiness ActiveSurfaceDisplayReadiness::notReady() { return {NotReady{}}; }

}  // namespace corvaline::AutocompleteSessionRecords

namespace corvaline {

template class CaseVariant<
    AutocompleteSessionRecords::Chunk0ModelState::InFlightInitial,
    AutocompleteSessionRecords::Chunk0ModelState::InFlightTopUp,
    AutocompleteSessionRecords::Chunk0ModelState::Completed,
    AutocompleteSessionRecords::Chunk0ModelState::ProvenPrefixWithoutCompletedAnchor>;
template class CaseVariant<
    AutocompleteSessionRecords::Chunk1ModelState::InFlightTopUp,
    AutocompleteSessionRecords::Chunk1ModelState::Absent,
    AutocompleteSessionRecords::Chunk1ModelState::Completed,
    AutocompleteSessionRecords::Chunk1ModelState::ProvenPrefixWithoutCompletedAnchor>;
template class CaseVariant<
    AutocompleteSessionRecords::RestorableChunkTransition::RestorePromotedChunk1,
    AutocompleteSessionRecords::RestorableChunkTransition::RestoreBeforeCompletedSuccessor,
    AutocompleteSessionRecords::RestorableChunkTransition::PrependToCurrentChunk>;
template class CaseVariant<
    AutocompleteSessionRecords::WaitingInitial, AutocompleteSessionRecords::HiddenInitialCandidate,
    AutocompleteSessionRecords::ActiveSuggestion, AutocompleteSessionRecords::State::Idle>;
template class CaseVariant<
    AutocompleteSessionRecords::ProgressiveHoldReason::CandidateQuality,
    AutocompleteSessionRecords::ProgressiveHoldReason::OpenQualityRule,
    AutocompleteSessionRecords::ProgressiveHoldReason::Evidence,
    AutocompleteSessionRecords::ProgressiveHoldReason::Fit,
    AutocompleteSessionRecords::ProgressiveHoldReason::Lifecycle>;
template class CaseVariant<
    AutocompleteSessionRecords::InitialProgressEvaluation::Held,
    AutocompleteSessionRecords::InitialProgressEvaluation::Restart,
    AutocompleteSessionRecords::InitialProgressEvaluation::Candidate>;

}  // namespace corvaline
