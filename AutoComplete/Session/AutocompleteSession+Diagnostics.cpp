// Diagnostics of the display lifecycle.

#include "AutoComplete/Session/AutocompleteSession.h"

namespace corvaline {

std::vector<AutocompleteSessionDecision> AutocompleteSession::lifecycleDiagnosticDecisions(
    std::vector<AutocompleteSessionDecision> merging) {
    // The lifecycle adds nothing of its own to the decisions it is given.
    return merging;
}

}  // namespace corvaline
