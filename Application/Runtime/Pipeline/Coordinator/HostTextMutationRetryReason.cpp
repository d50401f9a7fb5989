#include "Application/Runtime/Pipeline/Coordinator/HostTextMutationRetryReason.h"

namespace corvaline {

std::string_view name(HostTextMutationRetryReason reason) {
    using Reason = HostTextMutationRetryReason;
    switch (reason) {
        case Reason::surfaceProofRead: return "surfaceProofRead";
        case Reason::surfaceProofCommit: return "surfaceProofCommit";
        case Reason::hostRead: return "hostRead";
        case Reason::hostCommit: return "hostCommit";
        case Reason::surfaceProofMissingDecision: return "surfaceProofMissingDecision";
        case Reason::surfaceProofTextDecision: return "surfaceProofTextDecision";
        case Reason::surfaceProofPlacementDecision: return "surfaceProofPlacementDecision";
        case Reason::surfaceProofGeometryDecision: return "surfaceProofGeometryDecision";
        case Reason::contractsMissingDecision: return "contractsMissingDecision";
        case Reason::surfaceOnlyMissingDecision: return "surfaceOnlyMissingDecision";
        case Reason::surfaceDecision: return "surfaceDecision";
        case Reason::surfaceProofApply: return "surfaceProofApply";
        case Reason::contractsSurfaceDecision: return "contractsSurfaceDecision";
        case Reason::surfaceApply: return "surfaceApply";
    }
    return "hostRead";
}

std::string_view diagnosticDescription(HostTextMutationRetryReason reason) {
    using Reason = HostTextMutationRetryReason;
    switch (reason) {
        case Reason::surfaceProofRead: return "surfaceProofHostTextMutationReadRetry";
        case Reason::surfaceProofCommit: return "surfaceProofHostTextMutationCommitRetry";
        case Reason::hostRead: return "hostTextMutationReadRetry";
        case Reason::hostCommit: return "hostTextMutationCommitRetry";
        case Reason::surfaceProofMissingDecision: return "surfaceProofMissingDecisionHostTextMutationCommitRetry";
        case Reason::surfaceProofTextDecision: return "surfaceProofTextDecisionHostTextMutationCommitRetry";
        case Reason::surfaceProofPlacementDecision: return "surfaceProofPlacementDecisionHostTextMutationCommitRetry";
        case Reason::surfaceProofGeometryDecision: return "surfaceProofGeometryDecisionHostTextMutationCommitRetry";
        case Reason::contractsMissingDecision: return "contractsMissingDecisionHostTextMutationCommitRetry";
        case Reason::surfaceOnlyMissingDecision: return "surfaceOnlyMissingDecisionHostTextMutationCommitRetry";
        case Reason::surfaceDecision: return "surfaceDecisionHostTextMutationCommitRetry";
        case Reason::surfaceProofApply: return "surfaceProofApplyHostTextMutationCommitRetry";
        case Reason::contractsSurfaceDecision: return "contractsSurfaceDecisionHostTextMutationCommitRetry";
        case Reason::surfaceApply: return "surfaceApplyHostTextMutationCommitRetry";
    }
    return "hostTextMutationReadRetry";
}

}  // namespace corvaline
