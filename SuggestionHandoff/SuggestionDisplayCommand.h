#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionInteraction.h"

namespace corvaline {

// What the engine asks to be shown.
struct SuggestionDisplayCommand {
    struct Show {
        SuggestionDisplayPlan plan;
        bool operator==(const Show&) const = default;
    };
    struct Unchanged {
        bool operator==(const Unchanged&) const = default;
    };
    struct Clear {
        bool operator==(const Clear&) const = default;
    };
    CaseVariant<Show, Unchanged, Clear> value;

    static SuggestionDisplayCommand show(SuggestionDisplayPlan plan);
    static SuggestionDisplayCommand unchanged();
    static SuggestionDisplayCommand clear();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const SuggestionDisplayCommand&) const = default;
};
extern template class CaseVariant<
    SuggestionDisplayCommand::Show, SuggestionDisplayCommand::Unchanged, SuggestionDisplayCommand::Clear>;

// What applying a display command produced.
struct SuggestionDisplayApplyOutcome {
    // The interaction to feed back to the engine.
    struct Resolved {
        SuggestionInteraction interaction;
        bool operator==(const Resolved&) const = default;
    };
    struct Unchanged {
        bool operator==(const Unchanged&) const = default;
    };
    // Put off because the coordinator's replacement-deferral test held (held physical input).
    struct DeferredForAcceptance {
        bool operator==(const DeferredForAcceptance&) const = default;
    };
    CaseVariant<Resolved, Unchanged, DeferredForAcceptance> value;

    static SuggestionDisplayApplyOutcome resolved(SuggestionInteraction interaction);
    static SuggestionDisplayApplyOutcome unchanged();
    static SuggestionDisplayApplyOutcome deferredForAcceptance();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const SuggestionDisplayApplyOutcome&) const = default;
};
extern template class CaseVariant<
    SuggestionDisplayApplyOutcome::Resolved, SuggestionDisplayApplyOutcome::Unchanged,
    SuggestionDisplayApplyOutcome::DeferredForAcceptance>;

// Raw values are the case names.
enum class SuggestionClearOutcome {
    cleared,                   // the ghost text is gone
    deferredForPhysicalInput,  // display changes are being deferred for held physical input
    notCommitted,
};

std::string_view name(SuggestionClearOutcome outcome);
std::optional<SuggestionClearOutcome> suggestionClearOutcome(std::string_view rawValue);
inline bool didClear(SuggestionClearOutcome outcome) { return outcome == SuggestionClearOutcome::cleared; }

}  // namespace corvaline
