#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "AutoComplete/Session/AutocompleteSurfaceRefreshCommand.h"

namespace corvaline {

// The session's answer to one surface read: the command for the runtime and, when the session gave
// the surface up, the update its owner applies first.
struct AutocompleteSurfaceRefreshDecision {
    AutocompleteSurfaceRefreshCommand command{};
    std::optional<AutocompleteSessionUpdate> sessionUpdate{};

    static AutocompleteSurfaceRefreshDecision make(AutocompleteSurfaceRefreshAction action,
                                                   AutocompleteSurfaceRefreshRetryTiming retryTiming,
                                                   std::optional<AutocompleteSessionUpdate> sessionUpdate);

    AutocompleteSurfaceRefreshAction action() const { return command.action; }
    std::string_view diagnosticDescription() const { return name(command.action); }

    bool operator==(const AutocompleteSurfaceRefreshDecision&) const = default;
};

}  // namespace corvaline
