#pragma once

#include <string_view>

namespace corvaline {

// Whether the generation behind a candidate may still continue its text (`progressive`) or the
// model finished it with a stop token or at an inline boundary (`complete`).
enum class AutocompleteCandidateExtent {
    progressive,
    complete,
};

std::string_view name(AutocompleteCandidateExtent extent);

}  // namespace corvaline
