// The session's model requests and what they answer: releasing and prompting requests, failures,
// streamed prefixes, completed answers of the waiting initial request, and the active
// suggestion's own initial request while it still runs.

// Releasing model requests the owner withdraws, and the prompt texts of the requests the session makes.

#include "AutoComplete/Session/AutocompleteSession.h"

#include <utility>

#include "AutoComplete/Policy/AutocompleteCandidateQualityPolicy.h"
#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteModelStreaming.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using namespace sessionrules;

bool AutocompleteSession::cancelInFlightModelRequest(uint64_t requestID) {
    if (const WaitingInitial* waiting = state.as<WaitingInitial>()) {
        if (waiting->request.id != requestID) return false;
        state = State::idle();
        return true;
    }
    ActiveSuggestion* active = state.as<ActiveSuggestion>();
    if (!active) return false;

    // A released chunk keeps the text proven so far, without a completed anchor; the display is
    // left to the next update or refit.
    if (const auto* initial = active->chunk0.modelState.as<Chunk0ModelState::InFlightInitial>();
        initial && initial->chunk.request.id == requestID) {
        active->chunk0.modelState = Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
        return true;
    }
    if (const auto* topUp = active->chunk0.modelState.as<Chunk0ModelState::InFlightTopUp>();
        topUp && topUp->topUp.request.id == requestID) {
        active->chunk0.modelState = Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
        active->preserveTabCaptureUntilTopUpDisplay = false;
        return true;
    }
    if (const auto* topUp = active->chunk1.modelState.as<Chunk1ModelState::InFlightTopUp>();
        topUp && topUp->topUp.request.id == requestID) {
        active->chunk1.modelState =
            active->chunk1.text ? Chunk1ModelState::provenPrefixWithoutCompletedAnchor() : Chunk1ModelState::absent();
        active->preserveTabCaptureUntilTopUpDisplay = false;
        return true;
    }
    return false;
}

namespace {

// One copy of the two texts, without the temporaries of concatenating strings.
SharedText joined(std::string_view front, std::string_view back) {
    std::string text;
    text.reserve(front.size() + back.size());
    text.append(front).append(back);
    return SharedText(std::move(text));
}

}  // namespace

AutocompleteModelRequest AutocompleteSession::makeModelRequest(const ModelRequestPrompt& prompt) {
    AutocompleteModelRequest request;
    request.id = takeRequestID();
    request.surfaceID = std::string(prompt.surfaceID);
    request.revisionId = prompt.revisionId;
    request.surroundingContextObservationRevision = prompt.surroundingContextObservationRevision;
    request.prompt = joined(prompt.prompt, prompt.modelContinuation);
    request.requiredPromptSuffix = joined(prompt.promptUserDraft, prompt.modelContinuation);
    request.capacityFallbackPrompt =
        capacityFallbackPrompt(prompt.promptCapacityFallback, prompt.promptUserDraft, prompt.modelContinuation);
    request.generationPolicy = prompt.generationPolicy;
    return request;
}

std::optional<std::string> sessionrules::capacityFallbackPrompt(
    const std::optional<WritingPromptCapacityFallback>& fallback, std::string_view promptUserDraft,
    std::string_view modelContinuation) {
    if (!fallback) return std::nullopt;
    return fallback->serializedPrompt(promptUserDraft, modelContinuation);
}

std::optional<std::string> sessionrules::promptForCurrentProof(const ActiveSuggestion& active) {
    if (active.pendingAcceptedText.empty()) return std::string(active.basePrompt.text());
    std::optional<std::string> userDraft =
        AutocompleteUTF8Text::droppingSuffix(active.pendingAcceptedText, active.basePrompt.userDraft());
    if (!userDraft) return std::nullopt;
    return active.basePrompt.prefix() + *userDraft;
}

// A model request that ended without an answer. It is never retried: the session releases it from
// the place that owned it, keeps every text the model had already proven and resolves the display
// again from what is left.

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

// Streamed proven prefixes: which requests the owner should keep observing, the dispatch of one
// prefix by state, and the waiting-initial road on which the first suggestion of a typing burst
// may appear before the model has finished.

using Session = AutocompleteSession;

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

// Completed model answers: the dispatch of one answer by state, and the answer of a waiting initial
// request, which is ignored, fails closed, is asked for again, ends the work, is kept hidden until
// the surface can show it, or becomes the active suggestion.

using Session = AutocompleteSession;

namespace {

constexpr std::string_view initialChunkName = "initialChunk";

// Nothing usable is left and a new request would not do better: the work ends, the ghost text goes.
AutocompleteSessionUpdate idleClearUpdate(Session& session, const Session::WaitingInitial& waiting, Decisions decisions) {
    session.state = Session::State::idle();
    return AutocompleteSessionUpdate::make({
        .display = AutocompleteDisplayUpdate::clear(),
        .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
        .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
        .surfaceProof = waiting.surfaceProof,
        .requiredReadScope = AutocompleteReadScope::surfaceOnly,
        .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
        .decisions = std::move(decisions),
    });
}

Session::HiddenInitialCandidate hiddenInitialCandidate(const Session::WaitingInitial& waiting,
                                                       const Session::NormalizedModelChunk& chunk) {
    return Session::HiddenInitialCandidate{
        .surfaceID = waiting.surfaceID,
        .revisionId = waiting.revisionId,
        .draft = waiting.draft,
        .prompt = waiting.prompt,
        .promptUserDraft = waiting.promptUserDraft,
        .promptContextFrameID = waiting.requestContext.promptContextFrameID,
        .surroundingContextObservationRevision = waiting.requestContext.surroundingContextObservationRevision,
        .promptCapacityFallback = waiting.promptCapacityFallback,
        .promptProjectionConstraints = waiting.promptProjectionConstraints,
        .generationPolicy = waiting.generationPolicy,
        .placement = waiting.placement,
        .surfaceProof = waiting.surfaceProof,
        .requestPromptPrefix = waiting.requestContext.promptPrefix,
        .requestPrompt = waiting.request.prompt,
        .requestID = waiting.request.id,
        .requestPromptUserDraft = waiting.requestContext.promptUserDraft,
        .chunkPromptUserDraft = waiting.promptUserDraft,
        .chunk = chunk.text,
        .chunkFacts = chunk.facts,
        .chunkFactsSource = chunk.factsSource,
    };
}

// The answer is held hidden; `display` says whether ghost text still on screen must go.
AutocompleteSessionUpdate hiddenInitialUpdate(Session& session, const Session::WaitingInitial& waiting,
                                              const Session::NormalizedModelChunk& chunk, AutocompleteDisplayUpdate display,
                                              Decisions decisions) {
    session.state = Session::State::hiddenInitial(hiddenInitialCandidate(waiting, chunk));
    const bool clears = display.is<AutocompleteDisplayUpdate::Clear>();
    return AutocompleteSessionUpdate::make({
        .display = std::move(display),
        .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
        .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
        .surfaceProof = waiting.surfaceProof,
        .requiredReadScope = AutocompleteReadScope::surfaceOnly,
        .tabCapture = clears ? AutocompleteTabCaptureUpdate::unavailable() : AutocompleteTabCaptureUpdate::unchanged(),
        .decisions = std::move(decisions),
    });
}

}  // namespace

AutocompleteSessionUpdate Session::receive(const AutocompleteModelChunk& chunk) {
    if (const ActiveSuggestion* active = state.as<ActiveSuggestion>()) {
        const auto* initial = active->chunk0.modelState.as<Chunk0ModelState::InFlightInitial>();
        if (initial && initial->chunk.request.id == chunk.requestID) return receiveActiveInitial(chunk, *active);
        // Applies its own ownership guards, so an answer of an unknown request ends up there too.
        return receiveActiveTopUp(chunk, *active);
    }
    if (const WaitingInitial* waiting = state.as<WaitingInitial>()) return receiveWaitingInitial(chunk, WaitingInitial(*waiting));
    return AutocompleteSessionUpdate::unchanged();
}

AutocompleteSessionUpdate Session::receiveWaitingInitial(const AutocompleteModelChunk& chunk, const WaitingInitial& waiting) {
    if (chunk.requestID != waiting.request.id) return AutocompleteSessionUpdate::unchanged();
    if (waiting.request.surroundingContextObservationRevision != waiting.requestContext.surroundingContextObservationRevision) {
        state = State::idle();
        return AutocompleteSessionUpdate::clearHard();
    }
    // The answer contradicts what the model proved while streaming.
    if (waiting.inFlightProvenPrefix && !AutocompleteUTF8Text::hasPrefix(waiting.inFlightProvenPrefix->rawText, chunk.text)) {
        return reanchorWaitingInitial(waiting, AutocompleteModelSchedulingPolicy::replaceActiveRequest,
                                      AutocompleteCancellationCachePolicy::preserveCache,
                                      decisions({"model.initialRequestReanchored", "model.initialRequest"}));
    }

    // Missing or misaligned facts do not stop a completed answer; they only lose their exactness.
    const std::optional<AutocompleteScopedTokenEvidence> evidence = completedChunkEvidence(chunk);
    const AutocompleteCandidateQualityEvaluation quality = AutocompleteCandidateQualityPolicy::evaluateModelContinuation(
        chunk.text, evidence,
        AutocompleteCandidateQualityContext{.prompt = waiting.request.prompt,
                                            .currentDraft = waiting.requestContext.surfaceDraft,
                                            .promptUserDraft = waiting.requestContext.promptUserDraft},
        AutocompleteCandidateExtent::complete);
    const auto* accepted = quality.outcome.as<AutocompleteCandidateQualityEvaluation::Outcome::Accepted>();
    if (!accepted) {
        if (waiting.prompt == waiting.request.prompt) return idleClearUpdate(*this, waiting, decisions({"display.inlineUnavailable"}));
        return reanchorWaitingInitial(
            waiting, AutocompleteModelSchedulingPolicy::preserveActiveRequest,
            AutocompleteCancellationCachePolicy::invalidateCache,
            decisions({"display.inlineUnavailable", "model.initialChunkDropped", "model.initialRequest"}));
    }

    std::optional<AutocompleteScopedTokenEvidence> facts = acceptedTextEvidence(quality, accepted->text, evidence);
    const ModelChunkFactsSource factsSource = facts ? ModelChunkFactsSource::modelChunk : ModelChunkFactsSource::unavailable;
    const NormalizedModelChunk judged{
        .text = accepted->text, .facts = std::move(facts), .factsSource = factsSource, .quality = quality};
    const Decisions qualityAccepted = decisions({"candidate.qualityAccepted"});

    // An answer for a blank field is kept as it is, without reconciling it with typing.
    if (waiting.isSilent && text::trimmingWhiteSpaceAndNewlines(waiting.draft).empty()) {
        BoundaryWhitespaceNormalization seam = normalizeBoundaryWhitespace(judged, waiting.prompt, initialChunkName);
        const Decisions inlineUnavailable = decisions({"display.inlineUnavailable"});
        if (!seam.chunk) return idleClearUpdate(*this, waiting, concatenated({&inlineUnavailable, &seam.decisions}));
        const Decisions held = decisions({"model.initialChunkHeld"});
        return hiddenInitialUpdate(*this, waiting, *seam.chunk, AutocompleteDisplayUpdate::unchanged(),
                                   concatenated({&qualityAccepted, &held, &seam.decisions}));
    }

    InitialChunkReconciliation reconciliation = reconcileInitialChunk(judged, waiting);
    if (const auto* dropped = reconciliation.as<InitialChunkReconciliation::Dropped>()) {
        const Decisions initialRequest = decisions({"model.initialRequest"});
        return reanchorWaitingInitial(waiting, AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                      AutocompleteCancellationCachePolicy::invalidateCache,
                                      concatenated({&dropped->decisions, &initialRequest}));
    }
    const auto& reconciled = *reconciliation.as<InitialChunkReconciliation::Reconciled>();

    BoundaryWhitespaceNormalization seam = normalizeBoundaryWhitespace(reconciled.chunk, waiting.prompt, initialChunkName);
    if (!seam.chunk) {
        const Decisions inlineUnavailable = decisions({"display.inlineUnavailable"});
        return idleClearUpdate(*this, waiting, concatenated({&inlineUnavailable, &reconciled.decisions, &seam.decisions}));
    }
    if (!waiting.placement || !waiting.surfaceProof.canInject) {
        const Decisions held = decisions({"model.initialChunkHeld"});
        return hiddenInitialUpdate(*this, waiting, *seam.chunk, AutocompleteDisplayUpdate::clear(),
                                   concatenated({&qualityAccepted, &reconciled.decisions, &seam.decisions, &held}));
    }

    // Shown even when nothing fits: finishing then clears the display.
    InitialCandidatePromotion promotion = promoteInitialCandidate(waiting, *seam.chunk, Chunk0ModelState::completed());
    TopUpPolicyResult topUp = ensureTopUpIfPolicyRequests(promotion.active, promotion.fittedOutcome);
    const Decisions topUpRequested = topUp.request ? decisions({"model.topUpRequested"}) : Decisions{};
    return finish(std::move(promotion.active),
                  {.modelRequest = std::move(topUp.request),
                   .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                   .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                   .fittedOutcome = std::move(promotion.fittedOutcome),
                   .decisions = concatenated({&qualityAccepted, &reconciled.decisions, &seam.decisions, &topUpRequested})});
}

bool sessionrules::initialChunkWasFullyConsumed(std::string_view text, const WaitingInitial& waiting) {
    const std::string typedAhead = typedAheadText(waiting);
    if (typedAhead.empty()) return false;
    const SharedText& prompt = waiting.request.prompt;
    return AutocompleteBoundaryWhitespace::canonicalContinuation(text, prompt) ==
           AutocompleteBoundaryWhitespace::canonicalContinuation(typedAhead, prompt);
}

// The active suggestion's own initial request, while it still runs.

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

// The active suggestion's own initial request, still running after a streamed prefix was shown:
// its further prefixes and its completed answer extend the visible suggestion, are only remembered,
// or restart the request. Model output never rewrites what is on screen: new text is adopted only
// when the refit keeps the visible text and its units as a prefix.

using Session = AutocompleteSession;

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

// The copy, move and destruction of the chunk reconciliations' cases, made once here.
template class CaseVariant<
    AutocompleteSessionRecords::InitialChunkReconciliation::Reconciled,
    AutocompleteSessionRecords::InitialChunkReconciliation::Dropped>;
template class CaseVariant<
    AutocompleteSessionRecords::InFlightChunkReconciliation::Remaining,
    AutocompleteSessionRecords::InFlightChunkReconciliation::TypedPastChunk,
    AutocompleteSessionRecords::InFlightChunkReconciliation::Diverged>;

}  // namespace corvaline
