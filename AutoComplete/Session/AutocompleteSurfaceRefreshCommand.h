#pragma once

#include <optional>
#include <string_view>

namespace corvaline {

// What the runtime does with one fresh surface read. Raw values are the case names.
enum class AutocompleteSurfaceRefreshAction {
    proceed,                  // go on with the next check, finally apply the read
    retry,                    // read the same surface again after the refresh delay
    holdCurrent,              // apply nothing; what is shown stays
    surfaceProofUnavailable,  // stop; the session has given the surface up
};

// How the runtime spaces a retry. The engine only ever asks for `normal`; `typingFlow` is the
// runtime's own scheduling of refreshes while the user types.
enum class AutocompleteSurfaceRefreshRetryTiming {
    normal,
    typingFlow,
};

std::string_view name(AutocompleteSurfaceRefreshAction action);
std::string_view name(AutocompleteSurfaceRefreshRetryTiming timing);
// The case whose raw value is exactly `rawValue`; absent for any other string.
std::optional<AutocompleteSurfaceRefreshAction> autocompleteSurfaceRefreshAction(std::string_view rawValue);
std::optional<AutocompleteSurfaceRefreshRetryTiming> autocompleteSurfaceRefreshRetryTiming(std::string_view rawValue);

struct AutocompleteSurfaceRefreshCommand {
    AutocompleteSurfaceRefreshAction action = AutocompleteSurfaceRefreshAction::proceed;
    AutocompleteSurfaceRefreshRetryTiming retryTiming = AutocompleteSurfaceRefreshRetryTiming::normal;

    // The action's raw value; the timing is not part of it.
    std::string_view diagnosticDescription() const { return name(action); }

    bool operator==(const AutocompleteSurfaceRefreshCommand&) const = default;
};

}  // namespace corvaline
