#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "InferenceContracts/InferenceTokenDistributionFacts.h"

namespace corvaline {

// One completed model answer.
struct AutocompleteModelChunk {
    uint64_t requestID = 0;
    std::string text{};
    std::optional<InferenceTokenDistributionFacts> facts{};

    // The text byte for byte.
    bool operator==(const AutocompleteModelChunk&) const = default;
};

// A prefix streamed and proven while a request is still running.
struct AutocompleteProvenModelPrefix {
    uint64_t requestID = 0;
    std::string generatedPrefix{};
    int64_t sampledTokenCount = 0;
    InferenceTokenDistributionFacts facts;

    bool operator==(const AutocompleteProvenModelPrefix&) const = default;
};

}  // namespace corvaline
