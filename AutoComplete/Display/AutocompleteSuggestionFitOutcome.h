#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "AutoComplete/Display/AutocompleteFittedSuggestion.h"
#include "AutoComplete/Display/AutocompleteSuggestionFitUnavailable.h"
#include "Platform/Core/CaseVariant.h"

namespace corvaline {

// A fitted suggestion, or the reason nothing fits.
struct AutocompleteSuggestionFitOutcome {
    struct Fitted {
        AutocompleteFittedSuggestion suggestion;
        bool operator==(const Fitted&) const = default;
    };
    struct Unavailable {
        AutocompleteSuggestionFitUnavailable unavailable;
        bool operator==(const Unavailable&) const = default;
    };
    CaseVariant<Fitted, Unavailable> value;

    static AutocompleteSuggestionFitOutcome fitted(AutocompleteFittedSuggestion suggestion);
    static AutocompleteSuggestionFitOutcome unavailable(AutocompleteSuggestionFitUnavailableReason reason);
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    const AutocompleteFittedSuggestion* fittedSuggestion() const {
        const Fitted* fitted = as<Fitted>();
        return fitted ? &fitted->suggestion : nullptr;
    }
    std::optional<AutocompleteSuggestionFitUnavailableReason> unavailableReason() const {
        if (const Unavailable* unavailable = as<Unavailable>()) return unavailable->unavailable.reason;
        return std::nullopt;
    }

    bool operator==(const AutocompleteSuggestionFitOutcome&) const = default;
};
extern template class CaseVariant<
    AutocompleteSuggestionFitOutcome::Fitted, AutocompleteSuggestionFitOutcome::Unavailable>;

}  // namespace corvaline
