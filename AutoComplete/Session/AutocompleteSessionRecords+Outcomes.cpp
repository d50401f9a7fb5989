// The copy, move and destruction of the reconciliation and display outcomes' cases. They compile
// apart from the session state's (AutocompleteSessionRecords.cpp): all twelve in one compile
// peaked at 370 MB at -O3, each half peaks below 330 MB.

#include "AutoComplete/Session/AutocompleteSessionRecords.h"

namespace corvaline {

template class CaseVariant<
    AutocompleteSessionRecords::InitialChunkReconciliation::Reconciled,
    AutocompleteSessionRecords::InitialChunkReconciliation::Dropped>;
template class CaseVariant<
    AutocompleteSessionRecords::InFlightChunkReconciliation::Remaining,
    AutocompleteSessionRecords::InFlightChunkReconciliation::TypedPastChunk,
    AutocompleteSessionRecords::InFlightChunkReconciliation::Diverged>;
template class CaseVariant<
    AutocompleteSessionRecords::DisplayResolutionOutcome::CandidateUnavailable,
    AutocompleteSessionRecords::DisplayResolutionOutcome::InFlightAcceptance,
    AutocompleteSessionRecords::DisplayResolutionOutcome::SurfaceProofNotRenderable,
    AutocompleteSessionRecords::DisplayResolutionOutcome::Displayable>;
template class CaseVariant<
    AutocompleteSessionRecords::DisplayCandidateOutcome::Candidate,
    AutocompleteSessionRecords::DisplayCandidateOutcome::Unavailable>;
template class CaseVariant<
    AutocompleteSessionRecords::ActiveSurfaceDisplayReadiness::Ready,
    AutocompleteSessionRecords::ActiveSurfaceDisplayReadiness::NotReady>;
template class CaseVariant<
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::DifferentSurface,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::Proven,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::StaleRevision,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::ProofFailed,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::WaitingForFullProof,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::WritingMismatch>;

}  // namespace corvaline
