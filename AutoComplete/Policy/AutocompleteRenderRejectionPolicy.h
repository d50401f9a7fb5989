#pragma once

#include <optional>
#include <string_view>

#include "SuggestionHandoff/SuggestionRenderRejectionReason.h"

namespace corvaline {

// What a refused render means for the plan. Raw values are the case names.
enum class AutocompleteRenderRejectionRecovery {
    surfaceSettling,          // the surface may take the plan once it settles: wait for a new proof
    requiresRefit,            // the placement changed: fit the plan again
    definitiveContradiction,  // the surface contradicts the plan: drop it
};

std::string_view name(AutocompleteRenderRejectionRecovery recovery);
std::optional<AutocompleteRenderRejectionRecovery> autocompleteRenderRejectionRecovery(std::string_view rawValue);

// A fixed table from every render refusal to its recovery. Only a render proof that found the
// placement changed asks for a refit.
namespace AutocompleteRenderRejectionPolicy {

AutocompleteRenderRejectionRecovery recovery(const SuggestionRenderRejectionReason& reason);
AutocompleteRenderRejectionRecovery recovery(SuggestionRenderProofRejection rejection);

}  // namespace AutocompleteRenderRejectionPolicy

}  // namespace corvaline
