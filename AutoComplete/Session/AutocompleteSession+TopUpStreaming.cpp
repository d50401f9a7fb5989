// The active suggestion's top-up: its streamed prefixes fill chunk 1 (or chunk 0, once the top-up
// was promoted into it), and its completed answer anchors that text or is dropped, keeping what is
// already shown.

#include <utility>

#include "AutoComplete/Policy/AutocompleteCandidateQualityPolicy.h"
#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteModelStreaming.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;
using Slot = AutocompleteSession::ModelChunkSlot;
using namespace AutocompleteModelStreaming;

namespace {

// How the top-up's text is judged: as a continuation of the prompt the suggestion's model text
// was first generated from, after what the suggestion already offered of it. None when the top-up
// does not continue that prompt.
std::optional<AutocompleteCandidateQualityContext> continuationContext(const Session::ActiveSuggestion& active,
                                                                       const Session::InFlightTopUp& topUp) {
    const std::string& origin = active.modelContinuationOriginPrompt;
    const std::optional<std::string> offered = AutocompleteUTF8Text::droppingPrefix(origin, topUp.request.prompt);
    if (!offered) return std::nullopt;
    std::string userDraft =
        AutocompleteUTF8Text::droppingPrefix(active.basePrompt.prefix(), origin).value_or(active.basePrompt.userDraft());
    return AutocompleteCandidateQualityContext{
        .prompt = origin,
        .currentDraft = userDraft,
        .promptUserDraft = userDraft,
        .continuationPrefix = AutocompleteBoundaryWhitespace::canonicalContinuation(*offered, origin),
    };
}

// Whether the top-up's text shows that chunk 0 ends a word; only a top-up behind a non-empty
// chunk 0 can tell.
bool provesChunk0Boundary(const LocatedTopUp& located, const Session::ActiveSuggestion& active, std::string_view text,
                          const std::optional<InferenceTokenDistributionFacts>& facts) {
    return located.slot == Slot::chunk1 && !active.chunk0.text.empty() &&
           sessionrules::topUpProvesChunk0TerminalBoundary(text, facts);
}

// The streamed text becomes the top-up's newest progress; what was admitted before stays recorded.
void recordRawPrefix(LocatedTopUp& located, const AutocompleteProvenModelPrefix& prefix,
                     std::optional<std::string> admittedText) {
    located.topUp.provenPrefix = Session::ProvenTopUpPrefix{
        .requestID = prefix.requestID, .rawText = prefix.generatedPrefix, .admittedText = std::move(admittedText)};
}

std::optional<std::string> previouslyAdmitted(const LocatedTopUp& located) {
    return located.topUp.provenPrefix ? located.topUp.provenPrefix->admittedText : std::nullopt;
}

Session::FinishArguments topUpFinish(std::optional<AutocompleteModelRequest> request,
                                     std::optional<AutocompleteSuggestionFitOutcome> fittedOutcome,
                                     bool preserveTabCaptureDuringTopUpGap, Decisions decisions) {
    return {.modelRequest = std::move(request),
            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
            .fittedOutcome = std::move(fittedOutcome),
            .preserveTabCaptureDuringTopUpGap = preserveTabCaptureDuringTopUpGap,
            .decisions = std::move(decisions)};
}

}  // namespace

AutocompleteSessionUpdate Session::receiveActiveTopUpProgress(const AutocompleteProvenModelPrefix& prefix,
                                                              ActiveSuggestion active) {
    std::optional<LocatedTopUp> located = locateInFlightTopUp(active);
    if (!located || located->topUp.request.id != prefix.requestID) return AutocompleteSessionUpdate::unchanged();
    const AutocompleteModelRequest& request = located->topUp.request;
    if (located->slot == Slot::chunk1) {
        // Chunk 0 changed since the request was made (Tab acceptance keeps the two together), or
        // chunk 1 holds a completed answer that a streamed prefix may not replace.
        if (request.prompt != active.basePrompt.text() + active.chunk0.text) return AutocompleteSessionUpdate::unchanged();
        if (active.chunk1.text && active.chunk1.factsSource != ModelChunkFactsSource::modelProvenPrefix) {
            return AutocompleteSessionUpdate::unchanged();
        }
    }
    const std::string& generated = prefix.generatedPrefix;
    if (generated.empty()) return AutocompleteSessionUpdate::unchanged();
    if (request.surroundingContextObservationRevision != active.surroundingContextObservationRevision) {
        state = State::idle();
        return AutocompleteSessionUpdate::clearHard();
    }

    // A prefix whose facts contradict it is held, not recorded: the same prefix with consistent
    // facts is still taken later.
    const InferenceTokenDistributionFacts& facts = prefix.facts;
    if (facts.generationTermination() || facts.generatedTokenCount() != prefix.sampledTokenCount ||
        facts.sampledTokenCount() != prefix.sampledTokenCount ||
        !AutocompleteScopedTokenEvidence::validatesExactCoverage(generated, facts.visibleTokenFacts())) {
        return AutocompleteSessionUpdate::make({
            .display = AutocompleteDisplayUpdate::unchanged(),
            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
            .surfaceProof = active.surfaceProof,
            .requiredReadScope = AutocompleteReadScope::surfaceOnly,
            .tabCapture = AutocompleteTabCaptureUpdate::unchanged(),
            .decisions = decisions({"model.topUpPrefixHeld"}),
        });
    }
    // Only a prefix that moves the recorded progress forward counts.
    if (const std::optional<ProvenTopUpPrefix>& recorded = located->topUp.provenPrefix;
        recorded && (recorded->requestID != prefix.requestID || recorded->rawText == generated ||
                     !AutocompleteUTF8Text::hasPrefix(recorded->rawText, generated))) {
        return AutocompleteSessionUpdate::unchanged();
    }

    const std::optional<AutocompleteVisibleSuggestionKey> previous = visibleSuggestionKey(fittedSuggestion(active));
    const bool boundaryProof = provesChunk0Boundary(*located, active, generated, facts);
    const std::optional<AutocompleteCandidateQualityContext> context = continuationContext(active, located->topUp);
    if (!context) return AutocompleteSessionUpdate::unchanged();

    const AutocompleteScopedTokenEvidence evidence{
        .runtimeFacts = facts,
        .visibleTokenFacts = facts.visibleTokenFacts(),
        .availability = AutocompleteScopedTokenEvidenceAvailability::exactModelContinuation,
    };
    const AutocompleteCandidateQualityEvaluation quality = AutocompleteCandidateQualityPolicy::evaluateModelContinuation(
        generated, evidence, context, AutocompleteCandidateExtent::progressive);

    // Held: the raw progress is recorded and the suggestion refitted as it stands.
    const auto hold = [&](Decisions decisions) {
        recordRawPrefix(*located, prefix, previouslyAdmitted(*located));
        storeInFlightTopUp(*located, active);
        AutocompleteSuggestionFitOutcome fitted = rotateDisplayIdentityIfVisibleSuggestionChanged(previous, active);
        return finish(std::move(active), topUpFinish(std::nullopt, std::move(fitted), false, std::move(decisions)));
    };
    if (!quality.isAccepted()) {
        // A rejected prefix with no letter or digit still shows that chunk 0 ends a word.
        if (boundaryProof && topUpHasNoVisibleLexicalContent(generated)) active.chunk0TerminalBoundaryProvenByTopUp = true;
        return hold(decisions({"model.topUpPrefixHeld"}));
    }

    const NormalizedModelChunk streamed{.text = generated,
                                        .facts = evidence,
                                        .factsSource = ModelChunkFactsSource::modelProvenPrefix,
                                        .quality = quality};
    BoundaryWhitespaceNormalization seam = normalizeBoundaryWhitespace(
        streamed, request.prompt, located->slot == Slot::chunk0 ? "chunk0ProvenTopUpPrefix" : "chunk1ProvenPrefix");
    if (!seam.chunk || !seam.chunk->facts || !seam.chunk->facts->isExact()) {
        if (boundaryProof) active.chunk0TerminalBoundaryProvenByTopUp = true;
        const Decisions held = decisions({"model.topUpPrefixHeld"});
        return hold(concatenated({&seam.decisions, &held}));
    }
    const NormalizedModelChunk& admitted = *seam.chunk;
    if (boundaryProof) active.chunk0TerminalBoundaryProvenByTopUp = true;

    std::optional<std::string> placedText;
    if (located->slot == Slot::chunk0) {
        // What the user has taken by Tab from the promoted chunk since the request was made.
        const auto endWithoutAdmission = [&](bool abandon) {
            if (abandon) {
                abandonInFlightTopUp(Slot::chunk0, active);
            } else {
                recordRawPrefix(*located, prefix, previouslyAdmitted(*located));
                storeInFlightTopUp(*located, active);
            }
            return finish(std::move(active),
                          topUpFinish(std::nullopt, std::nullopt, false, decisions({"model.topUpPrefixHeld"})));
        };
        const std::optional<std::string> acceptedText = AutocompleteUTF8Text::droppingPrefix(request.prompt, active.basePrompt.text());
        if (!acceptedText) return endWithoutAdmission(true);
        InFlightChunkReconciliation reconciliation = reconcileInFlightChunk(admitted, *acceptedText, request.prompt);
        if (reconciliation.is<InFlightChunkReconciliation::TypedPastChunk>()) return endWithoutAdmission(false);
        if (reconciliation.is<InFlightChunkReconciliation::Diverged>()) return endWithoutAdmission(true);
        const std::optional<NormalizedModelChunk>& remaining = reconciliation.as<InFlightChunkReconciliation::Remaining>()->chunk;
        active.chunk0.text = remaining ? remaining->text : std::string();
        active.chunk0.facts = remaining ? remaining->facts : std::nullopt;
        active.chunk0.factsSource = remaining ? remaining->factsSource : ModelChunkFactsSource::unavailable;
        if (remaining) placedText = remaining->text;
    } else {
        active.chunk1.text = admitted.text;
        active.chunk1.facts = admitted.facts;
        active.chunk1.factsSource = ModelChunkFactsSource::modelProvenPrefix;
        placedText = admitted.text;
    }

    recordRawPrefix(*located, prefix, std::move(placedText));
    storeInFlightTopUp(*located, active);
    AutocompleteSuggestionFitOutcome fitted = rotateDisplayIdentityIfVisibleSuggestionChanged(previous, active);
    const Decisions prefixAdmitted = decisions({"model.topUpPrefixAdmitted"});
    return finish(std::move(active),
                  topUpFinish(std::nullopt, std::move(fitted), false, concatenated({&seam.decisions, &prefixAdmitted})));
}

AutocompleteSessionUpdate Session::receiveActiveTopUp(const AutocompleteModelChunk& chunk, ActiveSuggestion active) {
    const std::optional<LocatedTopUp> located = locateInFlightTopUp(active);
    if (!located || located->topUp.request.id != chunk.requestID) return AutocompleteSessionUpdate::unchanged();
    const AutocompleteModelRequest& request = located->topUp.request;
    if (request.surroundingContextObservationRevision != active.surroundingContextObservationRevision) {
        state = State::idle();
        return AutocompleteSessionUpdate::clearHard();
    }

    // The gap this top-up was bridging ends with its answer; the former flag is honoured once more.
    const bool formerPreserveFlag = active.preserveTabCaptureUntilTopUpDisplay;
    const std::optional<AutocompleteVisibleSuggestionKey> previous = visibleSuggestionKey(fittedSuggestion(active));
    active.preserveTabCaptureUntilTopUpDisplay = false;
    const Decisions dropped = decisions({"model.topUpDropped"});

    // The completed answer contradicts what was streamed.
    if (const std::optional<ProvenTopUpPrefix>& streamed = located->topUp.provenPrefix;
        streamed && !AutocompleteUTF8Text::hasPrefix(streamed->rawText, chunk.text)) {
        if (located->slot == Slot::chunk0) {
            active.chunk0.modelState = Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
        } else {
            // Streamed text that nothing else changed is withdrawn with the answer that disowns it.
            if (active.chunk1.factsSource == ModelChunkFactsSource::modelProvenPrefix && active.chunk1.text &&
                streamed->admittedText && *active.chunk1.text == *streamed->admittedText) {
                active.chunk1.text.reset();
                active.chunk1.facts.reset();
                active.chunk1.factsSource.reset();
            }
            active.chunk1.modelState =
                active.chunk1.text ? Chunk1ModelState::provenPrefixWithoutCompletedAnchor() : Chunk1ModelState::absent();
        }
        active.chunk0TerminalBoundaryProvenByTopUp = false;
        AutocompleteSuggestionFitOutcome fitted = rotateDisplayIdentityIfVisibleSuggestionChanged(previous, active);
        std::optional<AutocompleteModelRequest> next = ensureTopUp(active);
        return finish(std::move(active), topUpFinish(std::move(next), std::move(fitted), formerPreserveFlag, dropped));
    }

    const bool boundaryProof = provesChunk0Boundary(*located, active, chunk.text, chunk.facts);
    // Dropped: the top-up is released and the suggestion refitted with what it already shows.
    const auto drop = [&](bool provesBoundary, Decisions decisions) {
        abandonInFlightTopUp(located->slot, active);
        if (provesBoundary) active.chunk0TerminalBoundaryProvenByTopUp = true;
        AutocompleteSuggestionFitOutcome fitted = rotateDisplayIdentityIfVisibleSuggestionChanged(previous, active);
        return finish(std::move(active),
                      topUpFinish(std::nullopt, std::move(fitted), formerPreserveFlag, std::move(decisions)));
    };
    const std::optional<AutocompleteCandidateQualityContext> context = continuationContext(active, located->topUp);
    if (!context) return drop(false, dropped);

    const std::optional<AutocompleteScopedTokenEvidence> evidence = completedChunkEvidence(chunk);
    const AutocompleteCandidateQualityEvaluation quality = AutocompleteCandidateQualityPolicy::evaluateModelContinuation(
        chunk.text, evidence, context, AutocompleteCandidateExtent::complete);
    if (!quality.isAccepted()) return drop(boundaryProof && topUpHasNoVisibleLexicalContent(chunk.text), dropped);

    const NormalizedModelChunk answer{.text = chunk.text,
                                      .facts = evidence,
                                      .factsSource = evidence ? ModelChunkFactsSource::modelChunk : ModelChunkFactsSource::unavailable,
                                      .quality = quality};
    BoundaryWhitespaceNormalization seam = normalizeBoundaryWhitespace(
        answer, request.prompt, located->slot == Slot::chunk0 ? "chunk0TopUp" : "chunk1");
    if (!seam.chunk) return drop(boundaryProof, concatenated({&dropped, &seam.decisions}));
    const NormalizedModelChunk& completed = *seam.chunk;
    if (boundaryProof) active.chunk0TerminalBoundaryProvenByTopUp = true;

    if (located->slot == Slot::chunk1 && active.chunk0.text.empty()) {
        // The user took all of chunk 0 while the top-up ran: the answer takes its place.
        active.chunk0.text = completed.text;
        active.chunk0.facts = completed.facts;
        active.chunk0.factsSource = completed.factsSource;
        active.chunk0.modelState = Chunk0ModelState::completed();
        active.chunk0TerminalBoundaryProvenByTopUp = false;
        active.clearChunk1();
    } else if (located->slot == Slot::chunk1) {
        active.chunk1.text = completed.text;
        active.chunk1.facts = completed.facts;
        active.chunk1.factsSource = completed.factsSource;
        active.chunk1.modelState = Chunk1ModelState::completed();
    } else {
        // A promoted top-up: what is left of the answer after what the user has taken from it must
        // continue the text still shown.
        const auto abandonPromoted = [&] {
            abandonInFlightTopUp(Slot::chunk0, active);
            return finish(std::move(active), topUpFinish(std::nullopt, std::nullopt, false, dropped));
        };
        const std::optional<std::string> acceptedText = AutocompleteUTF8Text::droppingPrefix(request.prompt, active.basePrompt.text());
        if (!acceptedText) return abandonPromoted();
        InFlightChunkReconciliation reconciliation = reconcileInFlightChunk(completed, *acceptedText, request.prompt);
        if (reconciliation.is<InFlightChunkReconciliation::Diverged>()) return abandonPromoted();
        const auto* remaining = reconciliation.as<InFlightChunkReconciliation::Remaining>();
        if (remaining && remaining->chunk) {
            if (!AutocompleteUTF8Text::hasPrefix(active.chunk0.text, remaining->chunk->text)) return abandonPromoted();
            active.chunk0.text = remaining->chunk->text;
            active.chunk0.facts = remaining->chunk->facts;
            active.chunk0.factsSource = remaining->chunk->factsSource;
        } else {
            active.chunk0.text.clear();
            active.chunk0.facts.reset();
            active.chunk0.factsSource = ModelChunkFactsSource::unavailable;
        }
        active.chunk0.modelState = Chunk0ModelState::completed();
        active.chunk0TerminalBoundaryProvenByTopUp = false;
    }

    AutocompleteSuggestionFitOutcome fitted = rotateDisplayIdentityIfVisibleSuggestionChanged(previous, active);
    TopUpPolicyResult next = ensureTopUpIfPolicyRequests(active, fitted);
    const Decisions qualityAccepted = decisions({"candidate.qualityAccepted"});
    const Decisions topUpRequested = next.request ? decisions({"model.topUpRequested"}) : Decisions{};
    return finish(std::move(active), topUpFinish(std::move(next.request), std::move(fitted), formerPreserveFlag,
                                                 concatenated({&qualityAccepted, &seam.decisions, &topUpRequested})));
}

}  // namespace corvaline
