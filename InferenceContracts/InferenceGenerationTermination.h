#pragma once

#include <optional>
#include <string_view>

namespace corvaline {

// Why the model framework stopped generating; the raw values are the case names.
enum class InferenceGenerationTermination {
    stopToken,
    visibleTokenBudget,
    healingReplayLimit,
    modelTokenLimit,
    inlineBoundary,
    producerCancelled,
    streamEnded,
};

std::string_view name(InferenceGenerationTermination termination);

// Exact, case-sensitive match of a raw value; anything else has no case.
std::optional<InferenceGenerationTermination> inferenceGenerationTermination(std::string_view rawValue);

}  // namespace corvaline
