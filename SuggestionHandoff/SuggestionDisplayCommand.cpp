#include "SuggestionHandoff/SuggestionDisplayCommand.h"

namespace corvaline {

SuggestionDisplayCommand SuggestionDisplayCommand::show(SuggestionDisplayPlan plan) {
    return {Show{std::move(plan)}};
}

SuggestionDisplayCommand SuggestionDisplayCommand::unchanged() {
    return {Unchanged{}};
}

SuggestionDisplayCommand SuggestionDisplayCommand::clear() {
    return {Clear{}};
}

SuggestionDisplayApplyOutcome SuggestionDisplayApplyOutcome::resolved(SuggestionInteraction interaction) {
    return {Resolved{std::move(interaction)}};
}

SuggestionDisplayApplyOutcome SuggestionDisplayApplyOutcome::unchanged() {
    return {Unchanged{}};
}

SuggestionDisplayApplyOutcome SuggestionDisplayApplyOutcome::deferredForAcceptance() {
    return {DeferredForAcceptance{}};
}

std::string_view name(SuggestionClearOutcome outcome) {
    switch (outcome) {
        case SuggestionClearOutcome::cleared:
            return "cleared";
        case SuggestionClearOutcome::deferredForPhysicalInput:
            return "deferredForPhysicalInput";
        case SuggestionClearOutcome::notCommitted:
            return "notCommitted";
    }
    return "notCommitted";
}

std::optional<SuggestionClearOutcome> suggestionClearOutcome(std::string_view rawValue) {
    for (auto outcome : {SuggestionClearOutcome::cleared, SuggestionClearOutcome::deferredForPhysicalInput,
                         SuggestionClearOutcome::notCommitted}) {
        if (rawValue == name(outcome)) {
            return outcome;
        }
    }
    return std::nullopt;
}

template class CaseVariant<
    SuggestionDisplayCommand::Show, SuggestionDisplayCommand::Unchanged, SuggestionDisplayCommand::Clear>;
template class CaseVariant<
    SuggestionDisplayApplyOutcome::Resolved, SuggestionDisplayApplyOutcome::Unchanged,
    SuggestionDisplayApplyOutcome::DeferredForAcceptance>;

}  // namespace corvaline
