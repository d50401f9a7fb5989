#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "InferenceContracts/InferenceTokenDistributionFacts.h"

namespace corvaline::AutocompleteCandidateUsefulnessValidation {

// Judges one finished model answer on its own, as a first chunk: the rejection reason's raw value,
// or absent when the continuation is accepted.
std::optional<std::string> candidateRejectionReason(std::string_view continuation, std::string_view prompt,
                                                    std::string_view currentDraft,
                                                    const std::optional<InferenceTokenDistributionFacts>& facts);

}  // namespace corvaline::AutocompleteCandidateUsefulnessValidation
