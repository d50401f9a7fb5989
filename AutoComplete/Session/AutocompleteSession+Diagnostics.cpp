// Diagnostics of the display lifecycle.

#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

namespace corvaline {

using namespace sessionrules;

std::vector<AutocompleteSessionDecision> sessionrules::lifecycleDiagnosticDecisions(
    std::vector<AutocompleteSessionDecision> merging) {
    // The lifecycle adds nothing of its own to the decisions it is given.
    return merging;
}

}  // namespace corvaline
