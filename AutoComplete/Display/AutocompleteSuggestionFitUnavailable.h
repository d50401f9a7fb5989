#pragma once

#include <string_view>

namespace corvaline {

// Why nothing of a suggestion can be shown.
enum class AutocompleteSuggestionFitUnavailableReason {
    invalidBoundary,
    noFirstAcceptanceUnit,
    unprovenFinalLexicalBoundary,
    noInlineWidth,
    firstAcceptanceUnitWidthLimit,
    progressiveSafetyLimit,
};

std::string_view name(AutocompleteSuggestionFitUnavailableReason reason);

struct AutocompleteSuggestionFitUnavailable {
    AutocompleteSuggestionFitUnavailableReason reason;

    bool operator==(const AutocompleteSuggestionFitUnavailable&) const = default;
};

}  // namespace corvaline
