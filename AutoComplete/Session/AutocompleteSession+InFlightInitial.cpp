// The active suggestion's own initial request, still running after a streamed prefix was shown:
// its further prefixes and its completed answer extend the visible suggestion, are only remembered,
// or restart the request. Model output never rewrites what is on screen: new text is adopted only
// when the refit keeps the visible text and its units as a prefix.

#include <utility>

#include "AutoComplete/Policy/AutocompleteCandidateQualityPolicy.h"
#include "AutoComplete/Session/AutocompleteModelStreaming.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;
using namespace AutocompleteModelStreaming;

namespace {

constexpr std::string_view restartReason = "activeInitialRequestNoLongerMatches";

// The running initial request of the suggestion, when it is the one named and no top-up chunk exists.
const Session::InFlightInitialChunk* ownedInitialRequest(const Session::ActiveSuggestion& active, uint64_t requestID) {
    const auto* initial = active.chunk0.modelState.as<Session::Chunk0ModelState::InFlightInitial>();
    if (!initial || initial->chunk.request.id != requestID || active.chunk1.text) return nullptr;
    return &initial->chunk;
}

// The request, the suggestion and the in-flight record name the same surroundings.
bool surroundingContextAgrees(const Session::ActiveSuggestion& active, const Session::InFlightInitialChunk& initial) {
    return initial.request.surroundingContextObservationRevision == active.surroundingContextObservationRevision &&
           active.surroundingContextObservationRevision == initial.requestContext.surroundingContextObservationRevision;
}

// Model text may replace chunk 0 only when it continues chunk 0 and what is authorized of it.
bool extendsShownText(std::string_view text, const Session::ActiveSuggestion& active) {
    return AutocompleteUTF8Text::hasPrefix(active.chunk0.text, text) &&
           AutocompleteUTF8Text::hasPrefix(active.remainingAuthorizedText(), text);
}

bool keysDiffer(const std::optional<AutocompleteVisibleSuggestionKey>& previous,
                const AutocompleteSuggestionFitOutcome& fitted) {
    return visibleSuggestionKey(fitted) != previous;
}

Session::FinishArguments keptRequest(std::optional<AutocompleteModelRequest> request,
                            std::optional<AutocompleteSuggestionFitOutcome> fittedOutcome, Decisions decisions) {
    return {.modelRequest = std::move(request),
            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
            .fittedOutcome = std::move(fittedOutcome),
            .decisions = std::move(decisions)};
}

}  // namespace

bool sessionrules::fittedOutcomePreservesVisiblePrefix(const AutocompleteSuggestionFitOutcome& outcome,
                                                  const AutocompleteVisibleSuggestionKey& previous) {
    const AutocompleteFittedSuggestion* fitted = outcome.fittedSuggestion();
    if (!fitted || !AutocompleteUTF8Text::hasPrefix(previous.text, fitted->suggestionText)) return false;
    if (fitted->acceptanceUnits.size() < previous.acceptanceUnits.size()) return false;
    for (std::size_t index = 0; index < previous.acceptanceUnits.size(); ++index) {
        if (fitted->acceptanceUnits[index] != previous.acceptanceUnits[index]) return false;
    }
    return true;
}

AutocompleteSuggestionFitOutcome Session::rotateDisplayIdentityIfVisibleSuggestionChanged(
    const std::optional<AutocompleteVisibleSuggestionKey>& previous, ActiveSuggestion& active) {
    AutocompleteSuggestionFitOutcome fitted = fittedSuggestion(active);
    // Plans and tokens carry the display identifier: changed text never shares one with what it replaced.
    if (keysDiffer(previous, fitted)) active.displayID = takeDisplayID();
    return fitted;
}

AutocompleteSessionUpdate Session::receiveActiveInitialProgress(const AutocompleteProvenModelPrefix& prefix,
                                                                ActiveSuggestion active) {
    const InFlightInitialChunk* owned = ownedInitialRequest(active, prefix.requestID);
    if (!owned) return AutocompleteSessionUpdate::unchanged();
    InFlightInitialChunk initial = *owned;
    if (!surroundingContextAgrees(active, initial)) {
        state = State::idle();
        return AutocompleteSessionUpdate::clearHard();
    }

    const WaitingInitial snapshot = waitingInitialSnapshot(active, initial);
    const std::string typed = typedAheadText(snapshot);
    if (!typed.empty() && !prefix.generatedPrefix.empty() &&
        !canonicalTextsAgree(prefix.generatedPrefix, typed, initial.request.prompt)) {
        return restartActiveInitial(active, restartReason);
    }

    std::optional<InitialProgressEvaluation> evaluation = evaluateInitialProgress(prefix, snapshot);
    if (!evaluation) return AutocompleteSessionUpdate::unchanged();
    // The restart carries only its own decisions.
    if (evaluation->is<InitialProgressEvaluation::Restart>()) return restartActiveInitial(active, restartReason);
    if (const auto* held = evaluation->as<InitialProgressEvaluation::Held>()) {
        if (held->prefix) {
            initial.provenPrefix = *held->prefix;
            active.chunk0.modelState = Chunk0ModelState::inFlightInitial(initial);
        }
        const SuggestionSurfaceState surfaceProof = active.surfaceProof;
        state = State::active(std::move(active));
        return AutocompleteSessionUpdate::make({
            .display = AutocompleteDisplayUpdate::unchanged(),
            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
            .surfaceProof = surfaceProof,
            .requiredReadScope = AutocompleteReadScope::surfaceOnly,
            .tabCapture = AutocompleteTabCaptureUpdate::unchanged(),
            .decisions = decisions({"model.initialPrefixHeld"}),
        });
    }

    const auto& candidate = *evaluation->as<InitialProgressEvaluation::Candidate>();
    initial.provenPrefix = candidate.prefix;
    const Chunk0ModelState remembered = Chunk0ModelState::inFlightInitial(initial);
    // Not showable yet: the newest proven prefix is remembered for the completed answer.
    if (!extendsShownText(candidate.chunk.text, active)) {
        active.chunk0.modelState = remembered;
        state = State::active(std::move(active));
        return AutocompleteSessionUpdate::unchanged();
    }

    const std::optional<AutocompleteVisibleSuggestionKey> previous = visibleSuggestionKey(fittedSuggestion(active));
    ActiveSuggestion extended = active;
    extended.chunk0.text = candidate.chunk.text;
    extended.chunk0.facts = candidate.chunk.facts;
    extended.chunk0.factsSource = candidate.chunk.factsSource;
    extended.chunk0.modelState = remembered;
    AutocompleteSuggestionFitOutcome fitted = fittedSuggestion(extended);
    if (previous && !fittedOutcomePreservesVisiblePrefix(fitted, *previous)) {
        active.chunk0.modelState = remembered;
        state = State::active(std::move(active));
        return AutocompleteSessionUpdate::unchanged();
    }
    if (keysDiffer(previous, fitted)) extended.displayID = takeDisplayID();

    const Decisions prefixExtended = decisions({"model.initialPrefixExtended"});
    return finish(std::move(extended),
                  keptRequest(std::nullopt, std::move(fitted), concatenated({&candidate.decisions, &prefixExtended})));
}

AutocompleteSessionUpdate Session::receiveActiveInitial(const AutocompleteModelChunk& chunk, ActiveSuggestion active) {
    const InFlightInitialChunk* owned = ownedInitialRequest(active, chunk.requestID);
    if (!owned) return AutocompleteSessionUpdate::unchanged();
    const InFlightInitialChunk initial = *owned;
    if (!surroundingContextAgrees(active, initial)) {
        state = State::idle();
        return AutocompleteSessionUpdate::clearHard();
    }
    if (!AutocompleteUTF8Text::hasPrefix(initial.provenPrefix.rawText, chunk.text)) {
        return restartActiveInitial(active, restartReason);
    }

    const WaitingInitial snapshot = waitingInitialSnapshot(active, initial);
    const std::optional<AutocompleteScopedTokenEvidence> evidence = completedChunkEvidence(chunk);
    const AutocompleteCandidateQualityEvaluation quality = AutocompleteCandidateQualityPolicy::evaluateModelContinuation(
        chunk.text, evidence,
        AutocompleteCandidateQualityContext{.prompt = initial.request.prompt,
                                            .currentDraft = initial.requestContext.surfaceDraft,
                                            .promptUserDraft = snapshot.requestContext.promptUserDraft},
        AutocompleteCandidateExtent::complete);

    // The suggestion keeps what it shows, without a completed answer behind it.
    const auto holdShownText = [&](ActiveSuggestion held, Decisions decisions) {
        held.chunk0.modelState = Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
        return finish(std::move(held), keptRequest(std::nullopt, std::nullopt, std::move(decisions)));
    };
    const auto* accepted = quality.outcome.as<AutocompleteCandidateQualityEvaluation::Outcome::Accepted>();
    if (!accepted) return holdShownText(std::move(active), decisions({"model.initialCompletionHeld"}));

    std::optional<AutocompleteScopedTokenEvidence> facts = acceptedTextEvidence(quality, accepted->text, evidence);
    const ModelChunkFactsSource factsSource = facts ? ModelChunkFactsSource::modelChunk : ModelChunkFactsSource::unavailable;
    const NormalizedModelChunk judged{
        .text = accepted->text, .facts = std::move(facts), .factsSource = factsSource, .quality = quality};

    // The user typed the whole answer while it was generated: ask for what follows it.
    if (initialChunkWasFullyConsumed(judged.text, snapshot)) {
        active.chunk0.modelState = Chunk0ModelState::completed();
        active.chunk0.text.clear();
        active.chunk0.facts.reset();
        active.chunk0.factsSource = ModelChunkFactsSource::unavailable;
        AutocompleteSuggestionFitOutcome fitted = fittedSuggestion(active);
        std::optional<AutocompleteModelRequest> topUp = ensureTopUp(active);
        return finish(std::move(active), keptRequest(std::move(topUp), std::move(fitted),
                                                     decisions({"model.initialChunkCompletedAfterConsumption"})));
    }

    InitialChunkReconciliation reconciliation = reconcileInitialChunk(judged, snapshot);
    if (reconciliation.is<InitialChunkReconciliation::Dropped>()) return restartActiveInitial(active, restartReason);
    const auto& reconciled = *reconciliation.as<InitialChunkReconciliation::Reconciled>();

    BoundaryWhitespaceNormalization seam = normalizeBoundaryWhitespace(reconciled.chunk, active.basePrompt.text(), "chunk0");
    if (!seam.chunk) return holdShownText(std::move(active), concatenated({&reconciled.decisions, &seam.decisions}));
    const NormalizedModelChunk& completed = *seam.chunk;
    if (!extendsShownText(completed.text, active)) {
        return holdShownText(std::move(active), decisions({"model.initialCompletionHeld"}));
    }

    const std::optional<AutocompleteVisibleSuggestionKey> previous = visibleSuggestionKey(fittedSuggestion(active));
    ActiveSuggestion anchored = active;
    anchored.chunk0.modelState = Chunk0ModelState::completed();
    anchored.chunk0.text = completed.text;
    anchored.chunk0.facts = completed.facts;
    anchored.chunk0.factsSource = completed.factsSource;
    AutocompleteSuggestionFitOutcome fitted = fittedSuggestion(anchored);
    if (previous && !fittedOutcomePreservesVisiblePrefix(fitted, *previous)) {
        return holdShownText(std::move(active), decisions({"model.initialCompletionHeld"}));
    }
    if (keysDiffer(previous, fitted)) anchored.displayID = takeDisplayID();

    TopUpPolicyResult topUp = ensureTopUpIfPolicyRequests(anchored, fitted);
    const Decisions completedDecision =
        topUp.request ? decisions({"model.initialPrefixCompleted", "model.topUpRequested"})
                      : decisions({"model.initialPrefixCompleted"});
    return finish(std::move(anchored),
                  keptRequest(std::move(topUp.request), std::move(fitted),
                              concatenated({&reconciled.decisions, &seam.decisions, &completedDecision})));
}

}  // namespace corvaline
