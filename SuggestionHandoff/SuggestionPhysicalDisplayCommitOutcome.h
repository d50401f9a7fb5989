#pragma once

#include <string_view>
#include <variant>

#include "Platform/Core/CaseVariant.h"

namespace corvaline {

// What a physical change left on screen.
enum class SuggestionPhysicalDisplayMutationOutcome {
    visible,    // ghost text is visible
    empty,      // nothing is visible
    cancelled,  // the change was not made
};

std::string_view name(SuggestionPhysicalDisplayMutationOutcome outcome);

// The Tab capture gate's answer to one physical change.
struct SuggestionPhysicalDisplayCommitOutcome {
    struct Committed {
        SuggestionPhysicalDisplayMutationOutcome mutationOutcome;
        bool operator==(const Committed&) const = default;
    };
    // The claim the change was made under is no longer current.
    struct RejectedClaim {
        bool operator==(const RejectedClaim&) const = default;
    };
    // Held input is waiting and the display must be empty before it is replayed.
    struct RequiresClearBeforeInputReplay {
        bool operator==(const RequiresClearBeforeInputReplay&) const = default;
    };
    CaseVariant<Committed, RejectedClaim, RequiresClearBeforeInputReplay> value;

    static SuggestionPhysicalDisplayCommitOutcome committed(SuggestionPhysicalDisplayMutationOutcome mutationOutcome);
    static SuggestionPhysicalDisplayCommitOutcome rejectedClaim();
    static SuggestionPhysicalDisplayCommitOutcome requiresClearBeforeInputReplay();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const SuggestionPhysicalDisplayCommitOutcome&) const = default;
};
extern template class CaseVariant<
    SuggestionPhysicalDisplayCommitOutcome::Committed, SuggestionPhysicalDisplayCommitOutcome::RejectedClaim,
    SuggestionPhysicalDisplayCommitOutcome::RequiresClearBeforeInputReplay>;

}  // namespace corvaline
