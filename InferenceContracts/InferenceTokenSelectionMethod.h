#pragma once

#include <optional>
#include <string_view>

namespace corvaline {

// How the model framework chose each token; the raw value is the case name.
enum class InferenceTokenSelectionMethod {
    deterministicArgmax,
};

std::string_view name(InferenceTokenSelectionMethod method);

// Exact, case-sensitive match of a raw value; anything else has no case.
std::optional<InferenceTokenSelectionMethod> inferenceTokenSelectionMethod(std::string_view rawValue);

}  // namespace corvaline
