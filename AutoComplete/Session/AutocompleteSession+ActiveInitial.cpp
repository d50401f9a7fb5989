// The active suggestion's own initial request, while it still runs.

#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

namespace corvaline {

using namespace sessionrules;

AutocompleteSessionUpdate AutocompleteSession::restartActiveInitial(const ActiveSuggestion& active, std::string_view) {
    // The current base prompt, so text accepted by Tab since the replaced request is part of it.
    const SuggestionSurfaceState& surface = active.surfaceProof;
    WaitingInitial waiting = waitingOnSuggestionPrompt(active);
    if (!surface.canInject) waiting.placement.reset();
    AutocompleteSessionUpdate update = AutocompleteSessionUpdate::make(
        {.display = AutocompleteDisplayUpdate::clear(),
         .modelRequest = waiting.request,
         .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::replaceActiveRequest,
         .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
         .surfaceProof = surface,
         .clearSurfaceID = active.surfaceID,
         .requiredReadScope = AutocompleteReadScope::surfaceOnly,
         .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
         .decisions = {AutocompleteSessionDecision("model.initialRequestReanchored"),
                       AutocompleteSessionDecision("model.initialRequest")}});
    state = State::waitingInitial(std::move(waiting));
    return update;
}

}  // namespace corvaline
