// Streamed proven prefixes: which requests the owner should keep observing, the dispatch of one
// prefix by state, and the waiting-initial road on which the first suggestion of a typing burst
// may appear before the model has finished.

#include <utility>

#include "AutoComplete/Session/AutocompleteModelStreaming.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;
using namespace AutocompleteModelStreaming;

namespace {

// The waiting request goes on; what it streamed so far is kept for a later display.
AutocompleteSessionUpdate waitingHoldUpdate(const Session::WaitingInitial& waiting) {
    return AutocompleteSessionUpdate::make({
        .display = AutocompleteDisplayUpdate::unchanged(),
        .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
        .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
        .surfaceProof = waiting.surfaceProof,
        .requiredReadScope = AutocompleteReadScope::surfaceOnly,
        .tabCapture = AutocompleteTabCaptureUpdate::unchanged(),
        .decisions = decisions({"model.initialPrefixHeld"}),
    });
}

// The chunk model state of a suggestion promoted from a streamed candidate: the waiting request
// keeps running inside it.
Session::Chunk0ModelState inFlightInitialState(const Session::WaitingInitial& waiting, Session::ProvenInitialPrefix prefix) {
    return Session::Chunk0ModelState::inFlightInitial(Session::InFlightInitialChunk{
        .request = waiting.request,
        .requestContext = waiting.requestContext,
        .provenPrefix = std::move(prefix),
    });
}

}  // namespace

bool Session::shouldObserveModelProgress(uint64_t requestID) const {
    if (const WaitingInitial* waiting = state.as<WaitingInitial>()) return waiting->request.id == requestID;
    const ActiveSuggestion* active = state.as<ActiveSuggestion>();
    if (!active) return false;
    if (const auto* initial = active->chunk0.modelState.as<Chunk0ModelState::InFlightInitial>()) {
        return initial->chunk.request.id == requestID;
    }
    // At most one of the two chunks holds a running top-up.
    const InFlightTopUp* topUp = inFlightTopUp(*active);
    return topUp && topUp->request.id == requestID;
}

AutocompleteSessionUpdate Session::receive(const AutocompleteProvenModelPrefix& prefix) {
    if (const ActiveSuggestion* active = state.as<ActiveSuggestion>()) {
        const auto* initial = active->chunk0.modelState.as<Chunk0ModelState::InFlightInitial>();
        if (initial && initial->chunk.request.id == prefix.requestID) return receiveActiveInitialProgress(prefix, *active);
        return receiveActiveTopUpProgress(prefix, *active);
    }
    const WaitingInitial* current = state.as<WaitingInitial>();
    if (!current) return AutocompleteSessionUpdate::unchanged();

    WaitingInitial waiting = *current;
    if (prefix.requestID != waiting.request.id) return AutocompleteSessionUpdate::unchanged();
    // A request built against other surroundings than its record says: fail closed.
    if (waiting.request.surroundingContextObservationRevision != waiting.requestContext.surroundingContextObservationRevision) {
        state = State::idle();
        return AutocompleteSessionUpdate::clearHard();
    }

    // The user typed something the model is not producing.
    const std::string typedAhead = typedAheadText(waiting);
    if (!typedAhead.empty() && !prefix.generatedPrefix.empty() &&
        !canonicalTextsAgree(prefix.generatedPrefix, typedAhead, waiting.request.prompt)) {
        return reanchorWaitingInitial(waiting, AutocompleteModelSchedulingPolicy::replaceActiveRequest,
                                      AutocompleteCancellationCachePolicy::preserveCache,
                                      decisions({"model.initialRequestReanchored", "model.initialRequest"}));
    }

    std::optional<InitialProgressEvaluation> evaluation = evaluateInitialProgress(prefix, waiting);
    if (!evaluation) return AutocompleteSessionUpdate::unchanged();
    if (const auto* held = evaluation->as<InitialProgressEvaluation::Held>()) {
        if (held->prefix) waiting.inFlightProvenPrefix = held->prefix;
        state = State::waitingInitial(waiting);
        return waitingHoldUpdate(waiting);
    }
    if (const auto* restart = evaluation->as<InitialProgressEvaluation::Restart>()) {
        const Decisions initialRequest = decisions({"model.initialRequest"});
        return reanchorWaitingInitial(waiting, AutocompleteModelSchedulingPolicy::replaceActiveRequest,
                                      AutocompleteCancellationCachePolicy::preserveCache,
                                      concatenated({&restart->decisions, &initialRequest}));
    }

    const auto& candidate = *evaluation->as<InitialProgressEvaluation::Candidate>();
    const auto retain = [&] {
        waiting.inFlightProvenPrefix = candidate.prefix;
        state = State::waitingInitial(waiting);
        return waitingHoldUpdate(waiting);
    };
    // Kept for the surface update that makes display possible.
    if (waiting.isSilent || !waiting.placement || !waiting.surfaceProof.canInject) return retain();

    InitialCandidatePromotion promotion =
        promoteInitialCandidate(waiting, candidate.chunk, inFlightInitialState(waiting, candidate.prefix));
    // The identifiers the promotion drew stay drawn.
    if (!promotion.fittedOutcome.fittedSuggestion()) return retain();

    const Decisions admitted = decisions({"model.initialPrefixAdmitted"});
    return finish(std::move(promotion.active),
                  {.modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                   .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                   .fittedOutcome = std::move(promotion.fittedOutcome),
                   .decisions = concatenated({&admitted, &candidate.decisions})});
}

AutocompleteSessionUpdate Session::reanchorWaitingInitial(const WaitingInitial& waiting,
                                                          AutocompleteModelSchedulingPolicy schedulingPolicy,
                                                          AutocompleteCancellationCachePolicy cachePolicy,
                                                          std::vector<AutocompleteSessionDecision> decisions) {
    AutocompleteModelRequest request =
        makeModelRequest({.surfaceID = waiting.surfaceID,
                          .revisionId = waiting.revisionId,
                          .surroundingContextObservationRevision = waiting.requestContext.surroundingContextObservationRevision,
                          .prompt = waiting.prompt,
                          .promptUserDraft = waiting.promptUserDraft,
                          .promptCapacityFallback = waiting.promptCapacityFallback,
                          .generationPolicy = waiting.generationPolicy});
    WaitingInitial next = waiting;
    next.request = request;
    next.requestContext.promptUserDraft = waiting.promptUserDraft;
    next.requestContext.surfaceDraft = waiting.draft;
    next.inFlightProvenPrefix.reset();
    // A silent request stays silent only while the field is still blank.
    next.isSilent = waiting.isSilent && text::trimmingWhiteSpaceAndNewlines(waiting.draft).empty();
    state = State::waitingInitial(std::move(next));

    return AutocompleteSessionUpdate::make({
        .display = AutocompleteDisplayUpdate::unchanged(),
        .modelRequest = std::move(request),
        .modelSchedulingPolicy = schedulingPolicy,
        .cancellationCachePolicy = cachePolicy,
        .surfaceProof = waiting.surfaceProof,
        .requiredReadScope = AutocompleteReadScope::surfaceOnly,
        .tabCapture = AutocompleteTabCaptureUpdate::unchanged(),
        .decisions = std::move(decisions),
    });
}

}  // namespace corvaline
