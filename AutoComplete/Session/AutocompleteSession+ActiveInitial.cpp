// The active suggestion's own initial request, while it still runs.

#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

namespace corvaline {

using namespace sessionrules;

AutocompleteSessionUpdate AutocompleteSession::restartActiveInitial(const ActiveSuggestion& active, std::string_view) {
    // The current base prompt, so text accepted by Tab since the replaced request is part of it.
    const SuggestionSurfaceState& surface = active.surfaceProof;
    AutocompleteModelRequest request =
        makeModelRequest({.surfaceID = surface.surfaceID,
                          .revisionId = surface.revisionId,
                          .surroundingContextObservationRevision = active.surroundingContextObservationRevision,
                          .prompt = active.basePrompt,
                          .promptUserDraft = active.basePromptUserDraft,
                          .promptCapacityFallback = active.promptCapacityFallback,
                          .generationPolicy = active.generationPolicy});
    // The waiting view of the suggestion, anchored on its surface proof, with nothing retained.
    WaitingInitial waiting = waitingInitialSnapshot(active, {.request = request,
                                                             .requestPromptPrefix = active.basePromptPrefix,
                                                             .requestPromptUserDraft = active.basePromptUserDraft,
                                                             .requestSurfaceDraft = surface.draft});
    waiting.surfaceID = surface.surfaceID;
    waiting.revisionId = surface.revisionId;
    waiting.draft = surface.draft;
    if (!surface.canInject) waiting.placement.reset();
    waiting.inFlightProvenPrefix.reset();
    AutocompleteSessionUpdate update = AutocompleteSessionUpdate::make(
        {.display = AutocompleteDisplayUpdate::clear(),
         .modelRequest = std::move(request),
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
