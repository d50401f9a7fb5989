#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/SharedText.h"

namespace corvaline {

// How the model picks its tokens; deterministic argmax is the only strategy.
enum class AutocompleteDecodingStrategy {
    deterministicArgmax,
};

std::string_view name(AutocompleteDecodingStrategy strategy);
std::optional<AutocompleteDecodingStrategy> autocompleteDecodingStrategy(std::string_view rawValue);

struct AutocompleteGenerationPolicy {
    int64_t maxChunkTokens = 1;
    AutocompleteDecodingStrategy decodingStrategy = AutocompleteDecodingStrategy::deterministicArgmax;

    // At least one token, with the only decoding strategy.
    static AutocompleteGenerationPolicy withMaxChunkTokens(int64_t maxChunkTokens);

    bool operator==(const AutocompleteGenerationPolicy&) const = default;
};

// One model call the session asks its owner to run.
struct AutocompleteModelRequest {
    // From the session's request counter; never 0.
    uint64_t id = 0;
    std::string surfaceID{};
    // Surface revision the prompt was built from.
    uint64_t revisionId = 0;
    std::optional<uint64_t> surroundingContextObservationRevision{};
    SharedText prompt{};
    // The text the prompt ends with as the model must see it: the user draft, shared like the prompt.
    std::optional<SharedText> requiredPromptSuffix{};
    // The shorter prompt for when the full one exceeds the model's capacity.
    std::optional<std::string> capacityFallbackPrompt{};
    AutocompleteGenerationPolicy generationPolicy{};

    // A request whose policy is `maxTokens` tokens (at least one) with deterministic argmax.
    static AutocompleteModelRequest withMaxTokens(uint64_t id, std::string surfaceID, uint64_t revisionId,
                                                  std::optional<uint64_t> surroundingContextObservationRevision,
                                                  SharedText prompt, std::optional<SharedText> requiredPromptSuffix,
                                                  std::optional<std::string> capacityFallbackPrompt, int64_t maxTokens);

    int64_t maxTokens() const { return generationPolicy.maxChunkTokens; }

    // The surface identifier as an ordinary string, the prompt texts byte for byte, the policy by
    // its token count.
    bool operator==(const AutocompleteModelRequest& other) const;
};

}  // namespace corvaline
