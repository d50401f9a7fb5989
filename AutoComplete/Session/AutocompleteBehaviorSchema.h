#pragma once

#include <string_view>

namespace corvaline::AutocompleteBehaviorSchema {

// Versions of the engine's rules, exported for diagnostics only.
inline constexpr std::string_view generationPolicy = "deterministicArgmax-v1";
inline constexpr std::string_view authorization = "append-only-unit-ledger-v1";
inline constexpr std::string_view visiblePolicy = "structural-complete-unit-fitting-v3";

}  // namespace corvaline::AutocompleteBehaviorSchema
