#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshPurpose.h"

namespace corvaline {

// How strongly a refresh request holds its place: a higher raw value wins over a lower one.
enum class RuntimeAutocompleteRefreshPriority : int64_t {
    retry = 0,
    surfaceProof = 1,
    acceptance = 2,
    textMutation = 3,
};

// Accepts 0 to 3 only.
std::optional<RuntimeAutocompleteRefreshPriority> runtimeAutocompleteRefreshPriority(int64_t rawValue);
constexpr int64_t rawValue(RuntimeAutocompleteRefreshPriority priority) { return static_cast<int64_t>(priority); }
std::string_view name(RuntimeAutocompleteRefreshPriority priority);

// The priority a request of that purpose carries: settlements, recovery and retries rank lowest.
RuntimeAutocompleteRefreshPriority priority(const RuntimeAutocompleteRefreshPurpose& purpose);

}  // namespace corvaline
