// Completed model answers: the dispatch of one answer by state, and the answer of a waiting initial
// request, which is ignored, fails closed, is asked for again, ends the work, is kept hidden until
// the surface can show it, or becomes the active suggestion.

#include <utility>

#include "AutoComplete/Policy/AutocompleteCandidateQualityPolicy.h"
#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteModelStreaming.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;
using namespace AutocompleteModelStreaming;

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
    const std::string& prompt = waiting.request.prompt;
    return AutocompleteBoundaryWhitespace::canonicalContinuation(text, prompt) ==
           AutocompleteBoundaryWhitespace::canonicalContinuation(typedAhead, prompt);
}

}  // namespace corvaline
