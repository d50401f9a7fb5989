// When a top-up request is worth making, the request itself, and Tab capture across the gap
// before its text is shown.

#include "AutoComplete/Session/AutocompleteSession.h"

#include <utility>

#include "AutoComplete/Policy/AutocompleteCandidateQualityPolicy.h"
#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"
#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteCharacters.h"
#include "AutoComplete/Session/AutocompleteModelStreaming.h"
#include "AutoComplete/Session/AutocompleteTextUnit.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;
using Reason = AutocompleteSession::TopUpPolicyReason;
using StopReason = AutocompleteSuggestionFitStopReason;

std::string_view AutocompleteSessionRecords::name(TopUpPolicyReason reason) {
    switch (reason) {
        case Reason::fittedInlineExhausted: return "fittedInlineExhausted";
        case Reason::unprovenFinalLexicalBoundary: return "unprovenFinalLexicalBoundary";
        case Reason::progressiveSafetyLimit: return "progressiveSafetyLimit";
        case Reason::widthLimitedNearExhausted: return "widthLimitedNearExhausted";
        case Reason::visibleUnitLimitedNearExhausted: return "visibleUnitLimitedNearExhausted";
        case Reason::noFittedSuggestion: return "noFittedSuggestion";
        case Reason::bufferedInlineRemainderAvailable: return "bufferedInlineRemainderAvailable";
        case Reason::fitStopReasonNotEligible: return "fitStopReasonNotEligible";
        case Reason::chunk1AlreadyAvailable: return "chunk1AlreadyAvailable";
        case Reason::topUpAlreadyInFlight: return "topUpAlreadyInFlight";
        case Reason::chunk0Incomplete: return "chunk0Incomplete";
    }
    return "";
}

namespace {

// With a trigger, a chunk 1 that exists or a top-up that runs already answers it.
void decide(Session::TopUpPolicyEvaluation& evaluation, Reason trigger) {
    evaluation.triggerReason = trigger;
    if (evaluation.hadChunk1) {
        evaluation.decisionReason = Reason::chunk1AlreadyAvailable;
    } else if (evaluation.hadInFlightTopUp) {
        evaluation.decisionReason = Reason::topUpAlreadyInFlight;
    } else {
        evaluation.shouldRequest = true;
        evaluation.decisionReason = trigger;
    }
}

}  // namespace

std::optional<Reason> sessionrules::topUpTriggerReason(const AutocompleteFittedSuggestion& fitted) {
    // The model ended the shown text itself.
    if (fitted.terminalGenerationTermination == InferenceGenerationTermination::stopToken ||
        fitted.terminalGenerationTermination == InferenceGenerationTermination::inlineBoundary) {
        return std::nullopt;
    }
    const bool nearlyExhausted = fitted.remainingInlineTextLength <= topUpRemainingInlineTextThreshold;
    switch (fitted.stopReason) {
        case StopReason::inputExhausted: return Reason::fittedInlineExhausted;
        case StopReason::unprovenFinalLexicalBoundary: return Reason::unprovenFinalLexicalBoundary;
        case StopReason::progressiveSafetyLimit: return Reason::progressiveSafetyLimit;
        case StopReason::widthLimit:
            return nearlyExhausted ? std::optional(Reason::widthLimitedNearExhausted) : std::nullopt;
        case StopReason::visibleUnitLimit:
            return nearlyExhausted ? std::optional(Reason::visibleUnitLimitedNearExhausted) : std::nullopt;
    }
    return std::nullopt;
}

Session::TopUpPolicyEvaluation sessionrules::topUpPolicyEvaluation(const AutocompleteFittedSuggestion& fitted, bool hadChunk1,
                                                                   bool hadInFlightTopUp) {
    TopUpPolicyEvaluation evaluation{
        .fitStopReason = fitted.stopReason,
        .remainingInlineTextLength = fitted.remainingInlineTextLength,
        .sourceInlineTextLength = fitted.sourceInlineTextLength,
        .acceptanceUnitCount = static_cast<int64_t>(fitted.acceptanceUnits.size()),
        .hadChunk1 = hadChunk1,
        .hadInFlightTopUp = hadInFlightTopUp,
    };
    if (const std::optional<Reason> trigger = topUpTriggerReason(fitted)) {
        decide(evaluation, *trigger);
        return evaluation;
    }
    switch (fitted.stopReason) {
        case StopReason::inputExhausted:
        case StopReason::unprovenFinalLexicalBoundary: evaluation.decisionReason = Reason::fitStopReasonNotEligible; break;
        case StopReason::widthLimit:
        case StopReason::visibleUnitLimit: evaluation.decisionReason = Reason::bufferedInlineRemainderAvailable; break;
        case StopReason::progressiveSafetyLimit: evaluation.decisionReason = Reason::progressiveSafetyLimit; break;
    }
    return evaluation;
}

Session::TopUpPolicyEvaluation sessionrules::topUpPolicyEvaluation(const ActiveSuggestion& active,
                                                                   const AutocompleteSuggestionFitOutcome& fittedOutcome) {
    const bool hadChunk1 = active.chunk1.text.has_value();
    const bool hadInFlightTopUp = inFlightTopUp(active) != nullptr;
    if (const AutocompleteFittedSuggestion* fitted = fittedOutcome.fittedSuggestion()) {
        return topUpPolicyEvaluation(*fitted, hadChunk1, hadInFlightTopUp);
    }
    const AutocompleteSuggestionFitUnavailableReason unavailable = *fittedOutcome.unavailableReason();
    TopUpPolicyEvaluation evaluation{.decisionReason = Reason::noFittedSuggestion,
                                     .fitUnavailableReason = unavailable,
                                     .hadChunk1 = hadChunk1,
                                     .hadInFlightTopUp = hadInFlightTopUp};
    // The termination of the model run is not consulted here.
    if (unavailable == AutocompleteSuggestionFitUnavailableReason::unprovenFinalLexicalBoundary) {
        decide(evaluation, Reason::unprovenFinalLexicalBoundary);
    } else if (unavailable == AutocompleteSuggestionFitUnavailableReason::progressiveSafetyLimit) {
        decide(evaluation, Reason::progressiveSafetyLimit);
    }
    return evaluation;
}

std::optional<AutocompleteModelRequest> Session::ensureTopUp(ActiveSuggestion& active) {
    if (!active.chunk0.modelState.is<Chunk0ModelState::Completed>() || active.chunk1.text || inFlightTopUp(active)) {
        return std::nullopt;
    }
    AutocompleteModelRequest request =
        makeModelRequest({.surfaceID = active.surfaceID,
                          .revisionId = active.revisionId,
                          .surroundingContextObservationRevision = active.surroundingContextObservationRevision,
                          .prompt = active.basePrompt.text(),
                          .promptUserDraft = active.basePrompt.userDraft(),
                          .promptCapacityFallback = active.promptCapacityFallback,
                          .generationPolicy = active.generationPolicy,
                          .modelContinuation = active.chunk0.text});
    active.chunk1.modelState = Chunk1ModelState::inFlightTopUp(InFlightTopUp{
        .request = request,
        .requestSurfaceDraft = active.expectedDraft(),
        .requestPromptUserDraft = active.basePrompt.userDraft(),
    });
    return request;
}

Session::TopUpPolicyResult Session::ensureTopUpIfPolicyRequests(ActiveSuggestion& active,
                                                                const AutocompleteSuggestionFitOutcome& fittedOutcome) {
    TopUpPolicyEvaluation evaluation = topUpPolicyEvaluation(active, fittedOutcome);
    if (!active.chunk0.modelState.is<Chunk0ModelState::Completed>()) {
        evaluation.shouldRequest = false;
        evaluation.decisionReason = Reason::chunk0Incomplete;
        return {.evaluation = std::move(evaluation)};
    }
    std::optional<AutocompleteModelRequest> request = evaluation.shouldRequest ? ensureTopUp(active) : std::nullopt;
    return {.request = std::move(request), .evaluation = std::move(evaluation)};
}

bool sessionrules::shouldPreserveTopUpGap(const std::optional<AutocompleteModelRequest>& topUpRequest,
                                          const TopUpPolicyEvaluation& evaluation) {
    if (topUpRequest) return true;
    return !evaluation.shouldRequest && evaluation.decisionReason == Reason::topUpAlreadyInFlight &&
           evaluation.triggerReason.has_value();
}

const Session::InFlightTopUp* sessionrules::inFlightTopUp(const ActiveSuggestion& active) {
    if (const auto* topUp = active.chunk0.modelState.as<Chunk0ModelState::InFlightTopUp>()) return &topUp->topUp;
    if (const auto* topUp = active.chunk1.modelState.as<Chunk1ModelState::InFlightTopUp>()) return &topUp->topUp;
    return nullptr;
}

// The active suggestion's top-up: its streamed prefixes fill chunk 1 (or chunk 0, once the top-up
// was promoted into it), and its completed answer anchors that text or is dropped, keeping what is
// already shown.

using Session = AutocompleteSession;
using Slot = AutocompleteSession::ModelChunkSlot;
using namespace AutocompleteModelStreaming;

namespace {

// How the top-up's text is judged: as a continuation of the prompt the suggestion's model text
// was first generated from, after what the suggestion already offered of it. None when the top-up
// does not continue that prompt.
std::optional<AutocompleteCandidateQualityContext> continuationContext(const Session::ActiveSuggestion& active,
                                                                       const Session::InFlightTopUp& topUp) {
    const SharedText& origin = active.modelContinuationOriginPrompt;
    const std::optional<std::string> offered = AutocompleteUTF8Text::droppingPrefix(origin, topUp.request.prompt);
    if (!offered) return std::nullopt;
    std::string userDraft =
        AutocompleteUTF8Text::droppingPrefix(active.basePrompt.prefix(), origin).value_or(std::string(active.basePrompt.userDraft()));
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

// How model text moves between the two chunks of an active suggestion and leaves their front when
// the user takes it, and the normalizations every arriving chunk passes.

using Session = AutocompleteSession;

namespace {

using FactsSource = Session::ModelChunkFactsSource;

bool isLetterOrNumber(std::string_view character) {
    return AutocompleteTextUnit::isLetter(character) || AutocompleteTextUnit::isNumber(character);
}

// A character that continues the word before it: any scalar an emoji modifier, a mark or a format
// character.
bool isJoiningCharacter(std::string_view character) {
    using enum text::GeneralCategory;
    for (char32_t scalar : text::scalars(character)) {
        if (text::isEmojiModifier(scalar)) return true;
        const text::GeneralCategory category = text::generalCategory(scalar);
        if (category == nonspacingMark || category == spacingMark || category == enclosingMark || category == format) {
            return true;
        }
    }
    return false;
}

bool isWordJoiner(std::string_view character) {
    return character == "'" || character == "\u2019" || character == "-" || character == "_";
}

FactsSource sourceFor(const std::optional<AutocompleteScopedTokenEvidence>& facts, FactsSource present) {
    return facts ? present : FactsSource::unavailable;
}

std::optional<AutocompleteScopedTokenEvidence> projected(std::string_view text, int64_t lowerBound, int64_t upperBound,
                                                         const std::optional<AutocompleteScopedTokenEvidence>& facts) {
    if (!facts) return std::nullopt;
    return AutocompleteTokenEvidenceProjection::project(text, {.lowerBound = lowerBound, .upperBound = upperBound}, facts);
}

}  // namespace

bool sessionrules::promoteChunk1ToChunk0(ActiveSuggestion& active) {
    if (!active.chunk1.text) return false;
    active.chunk0.text = std::move(*active.chunk1.text);
    active.chunk0.facts = std::move(active.chunk1.facts);
    active.chunk0.factsSource = active.chunk1.factsSource.value_or(FactsSource::unavailable);
    if (const auto* topUp = active.chunk1.modelState.as<Chunk1ModelState::InFlightTopUp>()) {
        // The running top-up now feeds chunk 0.
        active.chunk0.modelState = Chunk0ModelState::inFlightTopUp(topUp->topUp);
    } else if (active.chunk1.modelState.is<Chunk1ModelState::Completed>()) {
        active.chunk0.modelState = Chunk0ModelState::completed();
    } else if (active.chunk1.modelState.is<Chunk1ModelState::ProvenPrefixWithoutCompletedAnchor>() ||
               active.chunk1.factsSource == FactsSource::modelProvenPrefix) {
        active.chunk0.modelState = Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
    } else {
        active.chunk0.modelState = Chunk0ModelState::completed();
    }
    active.chunk0TerminalBoundaryProvenByTopUp = false;
    active.clearChunk1();
    return true;
}

bool sessionrules::topUpProvesChunk0TerminalBoundary(std::string_view text,
                                                     const std::optional<InferenceTokenDistributionFacts>& facts) {
    if (text.empty()) {
        // The model ended its answer right after chunk 0.
        const std::optional<InferenceGenerationTermination> termination =
            facts ? facts->generationTermination() : std::nullopt;
        return termination == InferenceGenerationTermination::stopToken ||
               termination == InferenceGenerationTermination::inlineBoundary;
    }
    const AutocompleteCharacters characters(text);
    const std::string_view first = characters[0];
    if (isJoiningCharacter(first) || isLetterOrNumber(first)) return false;
    if (isWordJoiner(first)) {
        // An apostrophe or hyphen before a letter or digit continues the word (a possessive, a compound).
        return characters.count() == 1 || !isLetterOrNumber(characters[1]);
    }
    return true;
}

bool sessionrules::topUpHasNoVisibleLexicalContent(std::string_view text) {
    const std::string_view inlinePrefix = AutocompleteTextUnit::inlineSuggestionPrefix(text);
    for (std::string_view character : text::graphemes(inlinePrefix)) {
        if (isLetterOrNumber(character)) return false;
    }
    return true;
}

void sessionrules::abandonInFlightTopUp(ModelChunkSlot slot, ActiveSuggestion& active) {
    if (slot == ModelChunkSlot::chunk1) {
        active.chunk1.modelState =
            active.chunk1.text ? Chunk1ModelState::provenPrefixWithoutCompletedAnchor() : Chunk1ModelState::absent();
    } else {
        active.chunk0.modelState = Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
    }
    active.preserveTabCaptureUntilTopUpDisplay = false;
}

Session::InFlightChunkReconciliation sessionrules::reconcileInFlightChunk(const NormalizedModelChunk& chunk,
                                                                          std::string_view typedAhead, std::string_view after) {
    using Result = InFlightChunkReconciliation;
    if (typedAhead.empty()) return {Result::Remaining{chunk}};
    // The spaces the model and the user put at the seam compare equal.
    const std::string canonicalChunk = AutocompleteBoundaryWhitespace::canonicalContinuation(chunk.text, after);
    const std::string canonicalTyped = AutocompleteBoundaryWhitespace::canonicalContinuation(typedAhead, after);
    if (std::optional<std::string> rest = AutocompleteUTF8Text::droppingPrefix(canonicalTyped, canonicalChunk)) {
        if (rest->empty()) return {Result::Remaining{std::nullopt}};
        std::optional<AutocompleteScopedTokenEvidence> facts =
            AutocompleteTokenEvidenceProjection::keepingSuffix(*rest, chunk.text, chunk.facts);
        const FactsSource source = sourceFor(facts, FactsSource::inheritedFromTypedAheadChunk);
        return {Result::Remaining{NormalizedModelChunk{
            .text = std::move(*rest), .facts = std::move(facts), .factsSource = source, .quality = chunk.quality}}};
    }
    if (AutocompleteUTF8Text::hasPrefix(canonicalChunk, canonicalTyped)) return {Result::TypedPastChunk{}};
    return {Result::Diverged{}};
}

bool sessionrules::consumeSuggestion(ActiveSuggestion& active, std::string_view consumedText,
                                     ModelChunkFactsSource partialFactsSource, RestorableConsumptionKind consumptionKind) {
    // A caller may hand in a view of the suggestion's own chunk text, which the promotions below
    // rewrite: work on a copy.
    const std::string text(consumedText);
    if (!AutocompleteUTF8Text::hasPrefix(text, active.chunk0.text + active.chunk1.text.value_or(""))) return false;
    std::string_view rest = text;
    while (!rest.empty()) {
        if (active.chunk0.text.empty()) {
            // Promotions are not recorded: restoring the piece before it undoes them.
            if (!promoteChunk1ToChunk0(active)) return false;
            continue;
        }
        const int64_t chunkLength = static_cast<int64_t>(active.chunk0.text.size());
        if (rest.size() < active.chunk0.text.size()) {
            // The text ends inside chunk 0.
            const int64_t length = static_cast<int64_t>(rest.size());
            std::optional<AutocompleteScopedTokenEvidence> pieceFacts = projected(active.chunk0.text, 0, length, active.chunk0.facts);
            const FactsSource pieceSource = sourceFor(pieceFacts, partialFactsSource);
            active.restorableConsumedSegments.push_back({.text = std::string(rest),
                                                         .facts = std::move(pieceFacts),
                                                         .factsSource = pieceSource,
                                                         .consumptionKind = consumptionKind,
                                                         .chunkTransition = RestorableChunkTransition::prependToCurrentChunk()});
            active.chunk0.facts = projected(active.chunk0.text, length, chunkLength, active.chunk0.facts);
            active.chunk0.factsSource = sourceFor(active.chunk0.facts, partialFactsSource);
            active.chunk0.text.erase(0, rest.size());
            rest = {};
            break;
        }
        // All of chunk 0 is consumed; the transition is decided from the layout before any change.
        RestorableChunkTransition transition = RestorableChunkTransition::prependToCurrentChunk();
        if (active.chunk1.text) {
            transition = RestorableChunkTransition::restorePromotedChunk1(
                RestorableSuggestionChunk{.text = *active.chunk1.text,
                                          .facts = active.chunk1.facts,
                                          .factsSource = active.chunk1.factsSource.value_or(FactsSource::unavailable)},
                active.chunk0.modelState);
        } else if (active.chunk0.modelState.is<Chunk0ModelState::Completed>()) {
            transition = RestorableChunkTransition::restoreBeforeCompletedSuccessor(active.chunk0.modelState);
        }
        const FactsSource pieceSource = sourceFor(active.chunk0.facts, partialFactsSource);
        rest.remove_prefix(active.chunk0.text.size());
        active.restorableConsumedSegments.push_back({.text = std::move(active.chunk0.text),
                                                     .facts = std::move(active.chunk0.facts),
                                                     .factsSource = pieceSource,
                                                     .consumptionKind = consumptionKind,
                                                     .chunkTransition = std::move(transition)});
        active.chunk0.text.clear();
        active.chunk0.facts.reset();
        active.chunk0.factsSource = FactsSource::unavailable;
        promoteChunk1ToChunk0(active);
    }
    active.logicalCandidateConsumedPrefix.append(text);
    return true;
}

bool sessionrules::advance(ActiveSuggestion& active, std::string_view acceptedText, const SharedText* extendedDraft) {
    if (!AutocompleteUTF8Text::hasPrefix(acceptedText, active.chunk0.text + active.chunk1.text.value_or(""))) return false;
    active.basePrompt.append(acceptedText, extendedDraft);
    active.pendingAcceptedText.append(acceptedText);
    return consumeSuggestion(active, acceptedText, FactsSource::inheritedFromAcceptedChunk,
                             RestorableConsumptionKind::tabAcceptance);
}

std::optional<std::string> sessionrules::normalizedChunk(std::string_view text) {
    std::string inlinePrefix(AutocompleteTextUnit::inlineSuggestionPrefix(text));
    for (std::string_view character : text::graphemes(inlinePrefix)) {
        if (!AutocompleteTextUnit::isWhitespace(character)) return inlinePrefix;
    }
    return std::nullopt;
}

Session::BoundaryWhitespaceNormalization sessionrules::normalizeBoundaryWhitespace(const NormalizedModelChunk& chunk,
                                                                                   std::string_view after, std::string_view) {
    if (chunk.text.empty()) return {chunk, {}};
    const AutocompleteCharacters characters(chunk.text);
    if (!AutocompleteBoundaryWhitespace::isInlineBoundaryWhitespace(characters[0])) return {chunk, {}};
    std::string canonical = AutocompleteBoundaryWhitespace::canonicalContinuation(chunk.text, after);
    if (canonical == chunk.text) return {chunk, {}};

    std::vector<AutocompleteSessionDecision> decisions{AutocompleteSessionDecision("model.boundaryWhitespaceConsumed")};
    if (canonical.empty()) return {std::nullopt, std::move(decisions)};
    std::optional<AutocompleteScopedTokenEvidence> facts =
        AutocompleteTokenEvidenceProjection::keepingSuffix(canonical, chunk.text, chunk.facts);
    const FactsSource source = sourceFor(facts, chunk.factsSource);
    return {NormalizedModelChunk{
                .text = std::move(canonical), .facts = std::move(facts), .factsSource = source, .quality = chunk.quality},
            std::move(decisions)};
}

}  // namespace corvaline
