#pragma once

#include <optional>
#include <string_view>

namespace corvaline {

// How a request to clear the suggestion on screen ended.
enum class RuntimePhysicalSuggestionClearSettlement {
    cleared,
    alreadyEmpty,
    deferred,
    notCommitted,
};

std::string_view name(RuntimePhysicalSuggestionClearSettlement settlement);
std::optional<RuntimePhysicalSuggestionClearSettlement> runtimePhysicalSuggestionClearSettlement(std::string_view rawValue);

// True exactly when the on-screen suggestion is known to be gone.
bool confirmsPhysicalDisplayEmpty(RuntimePhysicalSuggestionClearSettlement settlement);

}  // namespace corvaline
