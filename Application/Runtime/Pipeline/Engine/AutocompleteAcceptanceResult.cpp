#include "Application/Runtime/Pipeline/Engine/AutocompleteAcceptanceResult.h"

namespace corvaline {

AutocompleteAcceptanceResult AutocompleteAcceptanceResult::accepted(std::string acceptedText,
                                                                    SuggestionSurfaceState surface) {
    return {Accepted{std::move(acceptedText), std::move(surface)}};
}

AutocompleteAcceptanceResult AutocompleteAcceptanceResult::rejected(AutocompleteAcceptanceRejection rejection) {
    return {Rejected{std::move(rejection)}};
}

template class CaseVariant<AutocompleteAcceptanceResult::Accepted, AutocompleteAcceptanceResult::Rejected>;

}  // namespace corvaline
