#pragma once

// The closure an app's product is built around: it turns the app's product read (and the
// interaction, where one is pending) into the prompt contract, and always yields one. A header of
// its own, so that an app's product parts make it without compiling the runtime's pipeline.

#include <functional>
#include <optional>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceContracts.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline {

using WritingContractMaker = std::function<WritingAutocompleteContract(
    const RuntimeSurfaceContracts& contracts, const std::optional<SuggestionInteraction>& interaction)>;

}  // namespace corvaline
