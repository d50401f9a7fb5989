#include "AutoComplete/Session/AutocompleteModelRequest.h"

#include <algorithm>
#include <utility>

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

std::string_view name(AutocompleteDecodingStrategy strategy) {
    switch (strategy) {
        case AutocompleteDecodingStrategy::deterministicArgmax: return "deterministicArgmax";
    }
    return "";
}

std::optional<AutocompleteDecodingStrategy> autocompleteDecodingStrategy(std::string_view rawValue) {
    if (rawValue == "deterministicArgmax") return AutocompleteDecodingStrategy::deterministicArgmax;
    return std::nullopt;
}

AutocompleteGenerationPolicy AutocompleteGenerationPolicy::withMaxChunkTokens(int64_t maxChunkTokens) {
    return {.maxChunkTokens = std::max<int64_t>(1, maxChunkTokens),
            .decodingStrategy = AutocompleteDecodingStrategy::deterministicArgmax};
}

AutocompleteModelRequest AutocompleteModelRequest::withMaxTokens(
    uint64_t id, std::string surfaceID, uint64_t revisionId, std::optional<uint64_t> surroundingContextObservationRevision,
    SharedText prompt, std::optional<SharedText> requiredPromptSuffix, std::optional<std::string> capacityFallbackPrompt,
    int64_t maxTokens) {
    return {.id = id,
            .surfaceID = std::move(surfaceID),
            .revisionId = revisionId,
            .surroundingContextObservationRevision = surroundingContextObservationRevision,
            .prompt = std::move(prompt),
            .requiredPromptSuffix = std::move(requiredPromptSuffix),
            .capacityFallbackPrompt = std::move(capacityFallbackPrompt),
            .generationPolicy = AutocompleteGenerationPolicy::withMaxChunkTokens(maxTokens)};
}

bool AutocompleteModelRequest::operator==(const AutocompleteModelRequest& other) const {
    return id == other.id && text::canonicallyEquivalent(surfaceID, other.surfaceID) &&
           revisionId == other.revisionId &&
           surroundingContextObservationRevision == other.surroundingContextObservationRevision &&
           prompt == other.prompt && requiredPromptSuffix == other.requiredPromptSuffix &&
           capacityFallbackPrompt == other.capacityFallbackPrompt &&
           generationPolicy.maxChunkTokens == other.generationPolicy.maxChunkTokens;
}

}  // namespace corvaline
