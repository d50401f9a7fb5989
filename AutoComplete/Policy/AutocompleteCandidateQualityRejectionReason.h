#pragma once

#include <string_view>

namespace corvaline {

enum class AutocompleteCandidateQualityRejectionReason {
    noUsableInlineContinuation,
    repetitiveOutput,
    incoherentBoundaryArtifact,
};

std::string_view name(AutocompleteCandidateQualityRejectionReason reason);

}  // namespace corvaline
