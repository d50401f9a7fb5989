#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "InferenceContracts/InferenceTokenDistributionFacts.h"

namespace corvaline {

// One progress report: the continuation generated so far and the facts of exactly that text.
struct InferenceProvenPrefixProgress {
    std::string generatedPrefix{};
    int64_t sampledTokenCount = 0;
    InferenceTokenDistributionFacts facts{InferenceTokenDistributionFacts::Fields{}};

    bool operator==(const InferenceProvenPrefixProgress&) const = default;
};

enum class InferenceExecutionStatus {
    completed,
    notGenerated,
    cancelled,
    failed,
};

std::string_view name(InferenceExecutionStatus status);

// Reasons the engine reports.
namespace InferenceExecutionReason {
inline constexpr std::string_view modelNotLoaded = "modelNotLoaded";
inline constexpr std::string_view emptyGeneration = "emptyGeneration";
inline constexpr std::string_view learningRefused = "learningRefused";
inline constexpr std::string_view promptSuffixMismatch = "promptSuffixMismatch";
inline constexpr std::string_view modelUnloaded = "modelUnloaded";
inline constexpr std::string_view backendFailure = "backendFailure";
}  // namespace InferenceExecutionReason

struct InferenceExecutionResult {
    InferenceExecutionStatus status = InferenceExecutionStatus::failed;
    std::optional<std::string> text{};
    std::optional<InferenceTokenDistributionFacts> facts{};
    std::optional<std::string> reason{};

    bool operator==(const InferenceExecutionResult&) const = default;
};

enum class InferenceMicroPrewarmResult {
    prewarmed,
    notLoaded,
    notIdleLongEnough,
    busy,
    cancelled,
};

std::string_view name(InferenceMicroPrewarmResult result);

}  // namespace corvaline
