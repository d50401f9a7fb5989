#include "AutoComplete/Display/AutocompleteFittedSuggestion.h"
#include "AutoComplete/Display/AutocompleteSuggestionFitUnavailable.h"

namespace corvaline {

std::string_view name(AutocompleteSuggestionFitStopReason reason) {
    using enum AutocompleteSuggestionFitStopReason;
    switch (reason) {
        case inputExhausted: return "inputExhausted";
        case unprovenFinalLexicalBoundary: return "unprovenFinalLexicalBoundary";
        case widthLimit: return "widthLimit";
        case visibleUnitLimit: return "visibleUnitLimit";
        case progressiveSafetyLimit: return "progressiveSafetyLimit";
    }
    return {};
}

std::string_view name(AutocompleteSuggestionFitUnavailableReason reason) {
    using enum AutocompleteSuggestionFitUnavailableReason;
    switch (reason) {
        case invalidBoundary: return "invalidBoundary";
        case noFirstAcceptanceUnit: return "noFirstAcceptanceUnit";
        case unprovenFinalLexicalBoundary: return "unprovenFinalLexicalBoundary";
        case noInlineWidth: return "noInlineWidth";
        case firstAcceptanceUnitWidthLimit: return "firstAcceptanceUnitWidthLimit";
        case progressiveSafetyLimit: return "progressiveSafetyLimit";
    }
    return {};
}

}  // namespace corvaline
