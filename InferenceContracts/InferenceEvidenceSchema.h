#pragma once

#include <string_view>

namespace corvaline::InferenceEvidenceSchema {

// Version of the evidence vocabulary carried by the token evidence records.
inline constexpr std::string_view currentVersion = "raw-valid-vocabulary-v1";

}  // namespace corvaline::InferenceEvidenceSchema
