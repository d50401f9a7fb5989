// A model request that ended without an answer. It is never retried: the session releases it from
// the place that owned it, keeps every text the model had already proven and resolves the display
// again from what is left.

#include <utility>

#include "AutoComplete/Session/AutocompleteModelStreaming.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;
using namespace AutocompleteModelStreaming;

AutocompleteSessionUpdate Session::fail(const AutocompleteModelRequest& request) {
    if (const WaitingInitial* waiting = state.as<WaitingInitial>()) {
        if (waiting->request.id != request.id) return AutocompleteSessionUpdate::unchanged();
        state = State::idle();
        return AutocompleteSessionUpdate::clear();
    }
    const ActiveSuggestion* current = state.as<ActiveSuggestion>();
    if (!current) return AutocompleteSessionUpdate::unchanged();

    ActiveSuggestion active = *current;
    Session::FinishArguments arguments{
        .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
        .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
    };
    if (const auto* initial = active.chunk0.modelState.as<Chunk0ModelState::InFlightInitial>();
        initial && initial->chunk.request.id == request.id) {
        // What was streamed of chunk 0 stays the suggestion, without its completed answer.
        active.chunk0.modelState = Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
        arguments.decisions = decisions({"model.initialCompletionHeld"});
        return finish(std::move(active), std::move(arguments));
    }
    const std::optional<LocatedTopUp> topUp = locateInFlightTopUp(active);
    if (!topUp || topUp->topUp.request.id != request.id) return AutocompleteSessionUpdate::unchanged();
    // A Tab capture held open for this top-up is bridged once more, then the flag is gone.
    arguments.preserveTabCaptureDuringTopUpGap = active.preserveTabCaptureUntilTopUpDisplay;
    abandonInFlightTopUp(topUp->slot, active);
    return finish(std::move(active), std::move(arguments));
}

}  // namespace corvaline
