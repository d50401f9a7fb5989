#include "AutoComplete/Session/AutocompleteSurfaceRefreshDecision.h"

namespace corvaline {

AutocompleteSurfaceRefreshDecision AutocompleteSurfaceRefreshDecision::make(
    AutocompleteSurfaceRefreshAction action, AutocompleteSurfaceRefreshRetryTiming retryTiming,
    std::optional<AutocompleteSessionUpdate> sessionUpdate) {
    return {{.action = action, .retryTiming = retryTiming}, std::move(sessionUpdate)};
}

}  // namespace corvaline
