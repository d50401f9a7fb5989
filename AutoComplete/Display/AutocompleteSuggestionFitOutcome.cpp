#include "AutoComplete/Display/AutocompleteSuggestionFitOutcome.h"

namespace corvaline {

AutocompleteSuggestionFitOutcome AutocompleteSuggestionFitOutcome::fitted(AutocompleteFittedSuggestion suggestion) {
    return {Fitted{std::move(suggestion)}};
}

AutocompleteSuggestionFitOutcome AutocompleteSuggestionFitOutcome::unavailable(
    AutocompleteSuggestionFitUnavailableReason reason) {
    return {Unavailable{{reason}}};
}

template class CaseVariant<
    AutocompleteSuggestionFitOutcome::Fitted, AutocompleteSuggestionFitOutcome::Unavailable>;

}  // namespace corvaline
