#include "InferenceContracts/InferenceTokenSelectionMethod.h"

namespace corvaline {

std::string_view name(InferenceTokenSelectionMethod method) {
    switch (method) {
        case InferenceTokenSelectionMethod::deterministicArgmax: return "deterministicArgmax";
    }
    return {};
}

std::optional<InferenceTokenSelectionMethod> inferenceTokenSelectionMethod(std::string_view rawValue) {
    if (rawValue == name(InferenceTokenSelectionMethod::deterministicArgmax)) {
        return InferenceTokenSelectionMethod::deterministicArgmax;
    }
    return std::nullopt;
}

}  // namespace corvaline
