#pragma once

#include <string>

#include "SuggestionHandoff/SuggestionAuthorizedInjection.h"
#include "SuggestionHandoff/SuggestionInteraction.h"

namespace corvaline {

// One authorized Tab step: the text to type and the interaction to feed back once it is typed.
struct AutocompletePreparedAcceptance {
    SuggestionInteraction interaction;
    SuggestionAuthorizedInjection authorizedInjection;

    const std::string& textToInject() const { return authorizedInjection.textToInject(); }
    const std::string& acceptedText() const { return authorizedInjection.acceptedText(); }

    bool operator==(const AutocompletePreparedAcceptance&) const = default;
};

}  // namespace corvaline
