#include "InferenceContracts/InferenceGenerationTermination.h"

#include <array>

namespace corvaline {

namespace {

constexpr std::array allTerminations{
    InferenceGenerationTermination::stopToken,
    InferenceGenerationTermination::visibleTokenBudget,
    InferenceGenerationTermination::healingReplayLimit,
    InferenceGenerationTermination::modelTokenLimit,
    InferenceGenerationTermination::inlineBoundary,
    InferenceGenerationTermination::producerCancelled,
    InferenceGenerationTermination::streamEnded,
};

}  // namespace

std::string_view name(InferenceGenerationTermination termination) {
    switch (termination) {
        case InferenceGenerationTermination::stopToken: return "stopToken";
        case InferenceGenerationTermination::visibleTokenBudget: return "visibleTokenBudget";
        case InferenceGenerationTermination::healingReplayLimit: return "healingReplayLimit";
        case InferenceGenerationTermination::modelTokenLimit: return "modelTokenLimit";
        case InferenceGenerationTermination::inlineBoundary: return "inlineBoundary";
        case InferenceGenerationTermination::producerCancelled: return "producerCancelled";
        case InferenceGenerationTermination::streamEnded: return "streamEnded";
    }
    return {};
}

std::optional<InferenceGenerationTermination> inferenceGenerationTermination(std::string_view rawValue) {
    for (InferenceGenerationTermination termination : allTerminations) {
        if (name(termination) == rawValue) return termination;
    }
    return std::nullopt;
}

}  // namespace corvaline
