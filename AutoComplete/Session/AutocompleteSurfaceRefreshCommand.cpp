#include "AutoComplete/Session/AutocompleteSurfaceRefreshCommand.h"

namespace corvaline {

std::string_view name(AutocompleteSurfaceRefreshAction action) {
    switch (action) {
        case AutocompleteSurfaceRefreshAction::proceed:
            return "proceed";
        case AutocompleteSurfaceRefreshAction::retry:
            return "retry";
        case AutocompleteSurfaceRefreshAction::holdCurrent:
            return "holdCurrent";
        case AutocompleteSurfaceRefreshAction::surfaceProofUnavailable:
            return "surfaceProofUnavailable";
    }
    return "proceed";
}

std::string_view name(AutocompleteSurfaceRefreshRetryTiming timing) {
    switch (timing) {
        case AutocompleteSurfaceRefreshRetryTiming::normal:
            return "normal";
        case AutocompleteSurfaceRefreshRetryTiming::typingFlow:
            return "typingFlow";
    }
    return "normal";
}

std::optional<AutocompleteSurfaceRefreshAction> autocompleteSurfaceRefreshAction(std::string_view rawValue) {
    for (auto action : {AutocompleteSurfaceRefreshAction::proceed, AutocompleteSurfaceRefreshAction::retry,
                        AutocompleteSurfaceRefreshAction::holdCurrent,
                        AutocompleteSurfaceRefreshAction::surfaceProofUnavailable}) {
        if (rawValue == name(action)) return action;
    }
    return std::nullopt;
}

std::optional<AutocompleteSurfaceRefreshRetryTiming> autocompleteSurfaceRefreshRetryTiming(std::string_view rawValue) {
    for (auto timing : {AutocompleteSurfaceRefreshRetryTiming::normal, AutocompleteSurfaceRefreshRetryTiming::typingFlow}) {
        if (rawValue == name(timing)) return timing;
    }
    return std::nullopt;
}

}  // namespace corvaline
