#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline {

// The cache a run may reuse and fill: one per writing surface.
struct InferenceCacheScope {
    std::string value{};

    explicit InferenceCacheScope(std::string surfaceID) : value(std::move(surfaceID)) {}
    bool operator==(const InferenceCacheScope&) const = default;
    auto operator<=>(const InferenceCacheScope&) const = default;
};

// Names one execution to the engine's cache requests; a UUID in its standard string form.
struct InferenceExecutionCancellationID {
    std::string value{};

    bool operator==(const InferenceExecutionCancellationID&) const = default;
    auto operator<=>(const InferenceExecutionCancellationID&) const = default;
};

struct InferenceExecutionRequest {
    std::string prompt{};
    // The text the prompt ends with as the writer typed it; its last partial word is completed first.
    std::optional<std::string> requiredPromptSuffix{};
    // The prompt to run when `prompt` has more words than the engine looks back at.
    std::optional<std::string> capacityFallbackPrompt{};
    // Visible tokens to generate at most; below 1 means 1.
    int64_t maximumTokenCount = 1;
    // How many words of the prompt the engine looks back at.
    int64_t promptWordCapacity = 512;
    InferenceCacheScope cacheScope{""};
    InferenceExecutionCancellationID cancellationID{};
    // Whether the engine may learn from the prompt. The engine never does: it refuses such a run.
    bool learnsFromPrompt = false;

    bool operator==(const InferenceExecutionRequest&) const = default;
};

}  // namespace corvaline
