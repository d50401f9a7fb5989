#pragma once

#include <string_view>

namespace corvaline {

// Why a read or a commit that typing overtook is tried again; its description is the reason of
// the retried refresh.
enum class HostTextMutationRetryReason {
    surfaceProofRead,
    surfaceProofCommit,
    hostRead,
    hostCommit,
    surfaceProofMissingDecision,
    surfaceProofTextDecision,
    surfaceProofPlacementDecision,
    surfaceProofGeometryDecision,
    contractsMissingDecision,
    surfaceOnlyMissingDecision,
    surfaceDecision,
    surfaceProofApply,
    contractsSurfaceDecision,
    surfaceApply,
};

std::string_view name(HostTextMutationRetryReason reason);
std::string_view diagnosticDescription(HostTextMutationRetryReason reason);

}  // namespace corvaline
