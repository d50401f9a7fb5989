// Read-only accessors of the session's current work.

#include <type_traits>
#include <variant>

#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

namespace corvaline {

using namespace sessionrules;

std::optional<std::string> AutocompleteSession::currentSurfaceID() const {
    return std::visit(
        [](const auto& record) -> std::optional<std::string> {
            if constexpr (std::is_same_v<std::decay_t<decltype(record)>, State::Idle>) {
                return std::nullopt;
            } else {
                return record.surfaceID;
            }
        },
        state.value);
}

std::optional<SuggestionSurfaceState> AutocompleteSession::currentSurfaceProof() const {
    return std::visit(
        [](const auto& record) -> std::optional<SuggestionSurfaceState> {
            if constexpr (std::is_same_v<std::decay_t<decltype(record)>, State::Idle>) {
                return std::nullopt;
            } else {
                return record.surfaceProof;
            }
        },
        state.value);
}

AutocompleteCancellationCachePolicy AutocompleteSession::cancellationCachePolicyForClear(
    const std::optional<std::string>& surfaceID) const {
    const std::optional<std::string> current = currentSurfaceID();
    if (!current) return AutocompleteCancellationCachePolicy::invalidateCache;
    if (!surfaceID || AutocompleteIdentifiers::same(*surfaceID, *current)) {
        return AutocompleteCancellationCachePolicy::preserveCache;
    }
    return AutocompleteCancellationCachePolicy::invalidateCache;
}

bool AutocompleteSession::hasVisibleRenderedDisplay() const {
    const ActiveSuggestion* active = state.as<ActiveSuggestion>();
    return active && !active->displaySuspendedUntilSurfaceProof && active->renderedDisplayPlan;
}

}  // namespace corvaline
