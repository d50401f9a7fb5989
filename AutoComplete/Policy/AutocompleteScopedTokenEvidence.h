#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "InferenceContracts/InferenceTokenDistributionFacts.h"
#include "InferenceContracts/InferenceVisibleTokenFact.h"

namespace corvaline {

// Why a piece of text does or does not carry the model's token facts; raw values are the case names.
enum class AutocompleteScopedTokenEvidenceAvailability {
    exactModelContinuation,
    exactLocalProjection,
    unavailableMissingVisibleTokenFacts,
    unavailableAfterCandidateTransformation,
    unavailableAfterNonExactProjection,
    unavailableAfterChunkMerge,
    invalidRuntimeAlignment,
};

std::string_view name(AutocompleteScopedTokenEvidenceAvailability availability);

// Only these two carry token facts that cover the scoped text exactly.
bool isExact(AutocompleteScopedTokenEvidenceAvailability availability);

// Model evidence bound to one exact piece of text.
struct AutocompleteScopedTokenEvidence {
    // The whole generation's record; projections never alter it.
    InferenceTokenDistributionFacts runtimeFacts;
    // Offsets relative to the scoped text; empty unless the availability is exact.
    std::vector<InferenceVisibleTokenFact> visibleTokenFacts{};
    AutocompleteScopedTokenEvidenceAvailability availability =
        AutocompleteScopedTokenEvidenceAvailability::unavailableMissingVisibleTokenFacts;

    bool isExact() const { return corvaline::isExact(availability); }

    // Every fact of positive length lies in the text, and together they leave no byte uncovered.
    // Overlaps are allowed; facts of length 0 or less are ignored. Empty text needs no facts.
    static bool validatesExactCoverage(std::string_view text, const std::vector<InferenceVisibleTokenFact>& facts);

    // Whether the fact's `text` is exactly the bytes at its range of `bytes`, its length agreeing.
    static bool factLiesIn(const InferenceVisibleTokenFact& fact, std::string_view bytes);

    bool operator==(const AutocompleteScopedTokenEvidence&) const = default;
};

}  // namespace corvaline
