// The first suggestion of a typing burst: the candidate shown from the waiting initial request,
// the held answer, and the writing updates that cannot show anything yet.

// The first suggestion of a typing burst: when a streamed prefix of the waiting initial request is
// good enough to show, what is kept of it otherwise, and how a candidate becomes the active
// suggestion. Nothing is shown unless the model's token evidence covers the text exactly, the
// quality policy accepts it and the surface can display and inject.

#include "AutoComplete/Session/AutocompleteSession.h"

#include <utility>
#include <variant>

#include "AutoComplete/Policy/AutocompleteCandidateQualityPolicy.h"
#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"
#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteTextUnit.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;

namespace {

using Decision = AutocompleteSessionDecision;
using Evaluation = Session::InitialProgressEvaluation;
using Reconciliation = Session::InitialChunkReconciliation;
using Lifecycle = Session::ProgressiveLifecycleHoldReason;

constexpr std::string_view noLongerExtendsRequest = "latestPromptUserDraftNoLongerExtendsRequestPromptUserDraft";

// The seam's white space as the request's prompt would have it.
std::string canonicalForm(std::string_view text, const Session::WaitingInitial& waiting) {
    return AutocompleteBoundaryWhitespace::canonicalContinuation(text, waiting.request.prompt);
}

Evaluation held(std::optional<Session::ProvenInitialPrefix> prefix, Session::ProgressiveHoldReason reason) {
    return {Evaluation::Held{std::move(prefix), std::move(reason)}};
}

Evaluation restart(std::string reason, std::vector<Decision> decisions) {
    return {Evaluation::Restart{std::move(reason), std::move(decisions)}};
}

Reconciliation dropped(std::string_view reason) {
    return {Reconciliation::Dropped{std::string(reason), {Decision("model.initialChunkDropped")}}};
}

}  // namespace

std::string sessionrules::typedAheadText(const WaitingInitial& waiting) {
    return AutocompleteUTF8Text::droppingPrefix(waiting.requestContext.promptUserDraft, waiting.promptUserDraft).value_or("");
}

std::optional<Session::InitialProgressEvaluation> Session::evaluateInitialProgress(const AutocompleteProvenModelPrefix& prefix,
                                                                                   const WaitingInitial& waiting) const {
    const std::string& generated = prefix.generatedPrefix;
    if (generated.empty()) return std::nullopt;

    ProvenInitialPrefix retained{.requestID = prefix.requestID, .rawText = generated};
    if (const std::optional<ProvenInitialPrefix>& previous = waiting.inFlightProvenPrefix) {
        if (previous->requestID != prefix.requestID || !AutocompleteUTF8Text::hasPrefix(previous->rawText, generated) ||
            generated == previous->rawText) {
            return std::nullopt;
        }
        retained.admission = previous->admission;
    }

    // The generation is still running and its facts account exactly for the prefix; otherwise the
    // prefix proves nothing and the retained one stays as it was.
    const InferenceTokenDistributionFacts& facts = prefix.facts;
    if (facts.generationTermination() || facts.generatedTokenCount() != prefix.sampledTokenCount ||
        facts.sampledTokenCount() != facts.generatedTokenCount() ||
        !AutocompleteScopedTokenEvidence::validatesExactCoverage(generated, facts.visibleTokenFacts())) {
        return held(std::nullopt, ProgressiveHoldReason::evidence(ProgressiveEvidenceHoldReason::invalidProvenPrefixInvariant));
    }
    AutocompleteScopedTokenEvidence evidence{.runtimeFacts = facts,
                                             .visibleTokenFacts = facts.visibleTokenFacts(),
                                             .availability = AutocompleteScopedTokenEvidenceAvailability::exactModelContinuation};

    if (!AutocompleteUTF8Text::hasPrefix(waiting.requestContext.promptUserDraft, waiting.promptUserDraft)) {
        return restart(std::string(noLongerExtendsRequest), {Decision("model.initialRequestReanchored")});
    }

    AutocompleteCandidateQualityEvaluation quality = AutocompleteCandidateQualityPolicy::evaluateModelContinuation(
        generated, evidence,
        AutocompleteCandidateQualityContext{.prompt = waiting.request.prompt,
                                            .currentDraft = waiting.requestContext.surfaceDraft,
                                            .promptUserDraft = waiting.requestContext.promptUserDraft,
                                            .continuationPrefix = ""},
        AutocompleteCandidateExtent::progressive);
    const auto* accepted = quality.outcome.as<AutocompleteCandidateQualityEvaluation::Outcome::Accepted>();
    if (!accepted) return held(retained, ProgressiveHoldReason::candidateQuality(*quality.rejectionReason()));
    std::string inlineText = accepted->text;
    if (inlineText != quality.originalText) {
        evidence = {.runtimeFacts = facts,
                    .visibleTokenFacts = {},
                    .availability = AutocompleteScopedTokenEvidenceAvailability::unavailableAfterCandidateTransformation};
    }
    const NormalizedModelChunk candidate{.text = std::move(inlineText),
                                         .facts = std::move(evidence),
                                         .factsSource = ModelChunkFactsSource::modelProvenPrefix,
                                         .quality = std::move(quality)};

    if (waiting.isSilent) return held(retained, ProgressiveHoldReason::lifecycle(Lifecycle::silentInitial));

    InitialChunkReconciliation reconciliation = reconcileInitialChunk(candidate, waiting);
    if (auto* drop = std::get_if<InitialChunkReconciliation::Dropped>(&reconciliation.value)) {
        const std::string typedAhead = typedAheadText(waiting);
        if (!typedAhead.empty()) {
            // The model may still catch up with the typing.
            const std::string canonicalGenerated = canonicalForm(generated, waiting);
            const std::string canonicalTyped = canonicalForm(typedAhead, waiting);
            if (AutocompleteUTF8Text::hasPrefix(canonicalTyped, canonicalGenerated) ||
                AutocompleteUTF8Text::hasPrefix(canonicalGenerated, canonicalTyped)) {
                return held(retained, ProgressiveHoldReason::lifecycle(Lifecycle::typedAheadAwaitingMoreBytes));
            }
        }
        return restart(std::move(drop->reason), std::move(drop->decisions));
    }
    auto& reconciled = std::get<InitialChunkReconciliation::Reconciled>(reconciliation.value);

    BoundaryWhitespaceNormalization normalization =
        normalizeBoundaryWhitespace(reconciled.chunk, waiting.prompt, "initialProgress");
    if (!normalization.chunk) {
        return held(retained, ProgressiveHoldReason::lifecycle(Lifecycle::boundaryProjectionProducedNoText));
    }
    if (!normalization.chunk->facts || !normalization.chunk->facts->isExact()) {
        return held(retained, ProgressiveHoldReason::evidence(ProgressiveEvidenceHoldReason::exactScopeLostDuringBoundaryProjection));
    }

    retained.admission = ProvenInitialPrefixAdmission{
        .prompt = waiting.prompt,
        .promptUserDraft = waiting.promptUserDraft,
        .promptContextFrameID = waiting.requestContext.promptContextFrameID,
        .surroundingContextObservationRevision = waiting.requestContext.surroundingContextObservationRevision,
        .draft = waiting.draft,
        .chunk = *normalization.chunk,
    };
    std::vector<Decision> decisions = std::move(reconciled.decisions);
    decisions.insert(decisions.end(), normalization.decisions.begin(), normalization.decisions.end());
    return Evaluation{Evaluation::Candidate{std::move(*normalization.chunk), std::move(retained), std::move(decisions)}};
}

Session::InitialChunkReconciliation Session::reconcileInitialChunk(const NormalizedModelChunk& chunk,
                                                                   const WaitingInitial& waiting) const {
    std::optional<std::string> typedAhead =
        AutocompleteUTF8Text::droppingPrefix(waiting.requestContext.promptUserDraft, waiting.promptUserDraft);
    if (!typedAhead) return dropped(noLongerExtendsRequest);
    if (typedAhead->empty()) return {Reconciliation::Reconciled{chunk, {Decision("model.initialChunkAccepted")}}};

    const std::string canonicalChunk = canonicalForm(chunk.text, waiting);
    const std::string canonicalTyped = canonicalForm(*typedAhead, waiting);
    std::optional<std::string> remainder = AutocompleteUTF8Text::droppingPrefix(canonicalTyped, canonicalChunk);
    if (!remainder) {
        return dropped(AutocompleteUTF8Text::hasPrefix(canonicalChunk, canonicalTyped) ? "typedAheadAlreadyPassedReturnedChunk"
                                                                                       : "typedAheadDivergedFromReturnedChunk");
    }
    if (!normalizedChunk(*remainder)) return dropped("typedAheadConsumedReturnedChunk");

    std::optional<AutocompleteScopedTokenEvidence> facts =
        AutocompleteTokenEvidenceProjection::keepingSuffix(*remainder, chunk.text, chunk.facts);
    const ModelChunkFactsSource source = facts ? ModelChunkFactsSource::inheritedFromTypedAheadChunk : ModelChunkFactsSource::unavailable;
    return {Reconciliation::Reconciled{
        NormalizedModelChunk{.text = std::move(*remainder), .facts = std::move(facts), .factsSource = source, .quality = chunk.quality},
        {Decision("model.initialChunkReconciled")}}};
}

Session::InitialCandidatePromotion Session::promoteInitialCandidate(const WaitingInitial& waiting,
                                                                    const NormalizedModelChunk& chunk,
                                                                    Chunk0ModelState modelState) {
    // What was typed ahead of the request, in prompt terms.
    std::optional<std::string> typedAhead = AutocompleteUTF8Text::droppingPrefix(waiting.request.prompt, waiting.prompt);
    if (!typedAhead) typedAhead = AutocompleteUTF8Text::droppingPrefix(waiting.requestContext.promptUserDraft, waiting.promptUserDraft);

    ActiveSuggestion active{
        .opportunityID = makeOpportunityID(),
        .surfaceID = waiting.surfaceID,
        .revisionId = waiting.revisionId,
        // The newest prompt, over the request's own prefix.
        .basePrompt = ActiveBasePrompt::withSeparateText(waiting.prompt, waiting.requestContext.promptPrefix,
                                                         waiting.promptUserDraft),
        .promptContextFrameID = waiting.requestContext.promptContextFrameID,
        .surroundingContextObservationRevision = waiting.requestContext.surroundingContextObservationRevision,
        .promptCapacityFallback = waiting.promptCapacityFallback,
        .promptProjectionConstraints = waiting.promptProjectionConstraints,
        .generationPolicy = waiting.generationPolicy,
        .lastProvenDraft = waiting.draft,
        .displayID = takeDisplayID(),
        .placement = waiting.placement.value_or(SuggestionPlacement{}),
        .surfaceProof = waiting.surfaceProof,
        .displaySuspendedUntilSurfaceProof = waiting.displaySuspendedUntilSurfaceProof,
        .chunk0 = {.text = chunk.text,
                   .facts = chunk.facts,
                   .factsSource = chunk.factsSource,
                   .modelState = std::move(modelState)},
        .modelContinuationOriginPrompt = waiting.request.prompt,
        .logicalCandidateConsumedPrefix = canonicalForm(typedAhead.value_or(""), waiting),
    };
    AutocompleteSuggestionFitOutcome fittedOutcome = fittedSuggestion(active);
    return {std::move(active), std::move(fittedOutcome)};
}

std::optional<AutocompleteSessionUpdate> Session::promoteRetainedInitialPrefixIfReady(
    const WaitingInitial& waiting, std::vector<AutocompleteSessionDecision> decisions) {
    if (waiting.isSilent || !waiting.placement || !waiting.surfaceProof.canInject) return std::nullopt;
    const std::optional<ProvenInitialPrefix>& retained = waiting.inFlightProvenPrefix;
    if (!retained || retained->requestID != waiting.request.id || !retained->admission) return std::nullopt;
    // An admission made before the user typed on describes another prompt: it is stale.
    const ProvenInitialPrefixAdmission& admission = *retained->admission;
    if (admission.prompt != waiting.prompt || admission.promptUserDraft != waiting.promptUserDraft ||
        admission.draft != waiting.draft || admission.promptContextFrameID != waiting.requestContext.promptContextFrameID ||
        admission.surroundingContextObservationRevision != waiting.requestContext.surroundingContextObservationRevision) {
        return std::nullopt;
    }

    InitialCandidatePromotion promotion = promoteInitialCandidate(
        waiting, admission.chunk,
        Chunk0ModelState::inFlightInitial(InFlightInitialChunk{
            .request = waiting.request,
            .requestContext = waiting.requestContext,
            .provenPrefix = *retained,
        }));
    if (!promotion.fittedOutcome.fittedSuggestion()) return std::nullopt;
    decisions.emplace_back("model.initialPrefixAdmitted");
    return finish(std::move(promotion.active), {.modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                                .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                                .fittedOutcome = std::move(promotion.fittedOutcome),
                                                .decisions = std::move(decisions)});
}

Session::WaitingInitial sessionrules::waitingInitialSnapshot(const ActiveSuggestion& active,
                                                             const InFlightInitialChunk& inFlightInitial) {
    return {.surfaceID = active.surfaceID,
            .revisionId = active.revisionId,
            .draft = active.expectedDraft(),
            .prompt = active.basePrompt.text(),
            .promptUserDraft = active.basePrompt.userDraft(),
            .promptCapacityFallback = active.promptCapacityFallback,
            .promptProjectionConstraints = active.promptProjectionConstraints,
            .generationPolicy = active.generationPolicy,
            .placement = active.placement,
            .surfaceProof = active.surfaceProof,
            .displaySuspendedUntilSurfaceProof = active.displaySuspendedUntilSurfaceProof,
            .isSilent = false,
            .request = inFlightInitial.request,
            // The context frame and observation are the suggestion's own.
            .requestContext = {.promptPrefix = inFlightInitial.requestContext.promptPrefix,
                               .promptUserDraft = inFlightInitial.requestContext.promptUserDraft,
                               .promptContextFrameID = active.promptContextFrameID,
                               .surroundingContextObservationRevision = active.surroundingContextObservationRevision,
                               .surfaceDraft = inFlightInitial.requestContext.surfaceDraft},
            .inFlightProvenPrefix = inFlightInitial.provenPrefix};
}

// A held initial answer: whether it can still be shown, its promotion to the active suggestion once
// the field can show it, and its replacement by a fresh initial request when it no longer fits; and
// the two tests about silent initial requests.

using Session = AutocompleteSession;

namespace {

using Decision = AutocompleteSessionDecision;

bool holdsVisibleCharacter(std::string_view text) {
    for (std::string_view character : text::graphemes(text)) {
        if (!AutocompleteTextUnit::isWhitespace(character)) return true;
    }
    return false;
}

// A held answer judged again against the text typed since its anchor.
struct HiddenInitialJudgement {
    // The candidate does not fit this prompt: a restart is due.
    struct NotPromotable {};
    // Nothing typed since the anchor, and the chunk cannot be shown on this draft yet.
    struct Keep {};
    struct Accepted {
        std::string typedAhead;
        // Scoped to the judged text.
        std::optional<AutocompleteScopedTokenEvidence> evidence;
        AutocompleteCandidateQualityEvaluation evaluation;
    };
    std::variant<NotPromotable, Keep, Accepted> value;
};

HiddenInitialJudgement judgeHiddenInitial(const Session::HiddenInitialCandidate& hidden, std::string_view promptUserDraft,
                                          const std::optional<std::string>& promptContextFrameID,
                                          const SuggestionSurfaceState& surface,
                                          const AutocompleteGenerationPolicy& generationPolicy) {
    const std::optional<std::string> typedAhead =
        AutocompleteUTF8Text::droppingPrefix(hidden.chunkPromptUserDraft, promptUserDraft);
    if (!typedAhead || !AutocompleteIdentifiers::sameOptional(promptContextFrameID, hidden.promptContextFrameID) ||
        generationPolicy.maxChunkTokens != hidden.generationPolicy.maxChunkTokens) {
        return {HiddenInitialJudgement::NotPromotable{}};
    }

    const AutocompleteCandidateQualityContext context{.prompt = hidden.requestPrompt,
                                                      .currentDraft = hidden.requestPromptUserDraft,
                                                      .promptUserDraft = hidden.requestPromptUserDraft,
                                                      .continuationPrefix = *typedAhead};
    // A held chunk is a finished answer.
    constexpr AutocompleteCandidateExtent extent = AutocompleteCandidateExtent::complete;

    if (!typedAhead->empty()) {
        // Both sides in canonical form, so a typed run of spaces matches the chunk's single space.
        const std::string canonicalTyped =
            AutocompleteBoundaryWhitespace::canonicalContinuation(*typedAhead, hidden.requestPrompt);
        const std::string canonicalChunk =
            AutocompleteBoundaryWhitespace::canonicalContinuation(hidden.chunk, hidden.requestPrompt);
        std::optional<std::string> remainder = AutocompleteUTF8Text::droppingPrefix(canonicalTyped, canonicalChunk);
        if (!remainder) return {HiddenInitialJudgement::NotPromotable{}};
        std::optional<AutocompleteScopedTokenEvidence> evidence =
            AutocompleteTokenEvidenceProjection::keepingSuffix(*remainder, hidden.chunk, hidden.chunkFacts);
        AutocompleteCandidateQualityEvaluation evaluation =
            AutocompleteCandidateQualityPolicy::evaluateModelContinuation(*remainder, evidence, context, extent);
        if (!evaluation.isAccepted()) return {HiddenInitialJudgement::NotPromotable{}};
        return {HiddenInitialJudgement::Accepted{*typedAhead, std::move(evidence), std::move(evaluation)}};
    }

    if (text::trimmingWhiteSpaceAndNewlines(surface.draft).empty()) return {HiddenInitialJudgement::Keep{}};
    AutocompleteCandidateQualityEvaluation evaluation =
        AutocompleteCandidateQualityPolicy::evaluateModelContinuation(hidden.chunk, hidden.chunkFacts, context, extent);
    if (!evaluation.isAccepted()) return {HiddenInitialJudgement::Keep{}};
    return {HiddenInitialJudgement::Accepted{"", hidden.chunkFacts, std::move(evaluation)}};
}

}  // namespace

AutocompleteSessionUpdate Session::promoteOrRestartHiddenInitial(const HiddenInitialCandidate& hidden,
                                                                 const WritingAutocompleteContract& writing,
                                                                 const SuggestionSurfaceState& surface,
                                                                 const SuggestionPlacement& placement) {
    const auto restart = [&](AutocompleteCancellationCachePolicy cachePolicy, std::string clearSurfaceID) {
        return startNewInitialRequest(writing, surface, cachePolicy, std::move(clearSurfaceID), placement, false);
    };
    if (!AutocompleteIdentifiers::same(hidden.surfaceID, surface.surfaceID)) {
        return restart(AutocompleteCancellationCachePolicy::invalidateCache, hidden.surfaceID);
    }
    if (surface.revisionId < hidden.revisionId) return AutocompleteSessionUpdate::unchanged();
    if (promptContextMatches(writing, hidden)) {
        // The candidate may be copied out of the state it is promoted from.
        const HiddenInitialCandidate candidate = hidden;
        if (std::optional<AutocompleteSessionUpdate> promoted =
                promoteHiddenInitialIfReady(candidate, writing.prompt(), writing.promptUserDraft(),
                                            writing.promptContextFrameID(), candidate.generationPolicy, surface, placement)) {
            return std::move(*promoted);
        }
    }
    return restart(AutocompleteCancellationCachePolicy::preserveCache, surface.surfaceID);
}

bool Session::hiddenInitialCanPromoteLater(const HiddenInitialCandidate& hidden, std::string_view promptUserDraft,
                                           const std::optional<std::string>& promptContextFrameID,
                                           const SuggestionSurfaceState& surface,
                                           const AutocompleteGenerationPolicy& generationPolicy) const {
    return std::holds_alternative<HiddenInitialJudgement::Accepted>(
        judgeHiddenInitial(hidden, promptUserDraft, promptContextFrameID, surface, generationPolicy).value);
}

std::optional<AutocompleteSessionUpdate> Session::promoteHiddenInitialIfReady(
    const HiddenInitialCandidate& hidden, std::string_view prompt, std::string_view promptUserDraft,
    const std::optional<std::string>& promptContextFrameID, const AutocompleteGenerationPolicy& generationPolicy,
    const SuggestionSurfaceState& surface, const SuggestionPlacement& placement) {
    HiddenInitialJudgement judgement = judgeHiddenInitial(hidden, promptUserDraft, promptContextFrameID, surface, generationPolicy);
    if (std::holds_alternative<HiddenInitialJudgement::NotPromotable>(judgement.value)) return std::nullopt;
    if (std::holds_alternative<HiddenInitialJudgement::Keep>(judgement.value)) {
        HiddenInitialCandidate kept = hidden;
        kept.revisionId = surface.revisionId;
        kept.draft = surface.draft;
        kept.surfaceProof = surface;
        kept.prompt = std::string(prompt);
        kept.promptUserDraft = std::string(promptUserDraft);
        kept.generationPolicy = generationPolicy;
        kept.placement = placement;
        state = State::hiddenInitial(std::move(kept));
        return AutocompleteSessionUpdate::unchanged();
    }
    auto& accepted = std::get<HiddenInitialJudgement::Accepted>(judgement.value);

    // The evidence no longer lines up with text the policy changed.
    std::optional<AutocompleteScopedTokenEvidence> facts = std::move(accepted.evidence);
    if (facts && accepted.evaluation.inlineText != accepted.evaluation.originalText) {
        facts->visibleTokenFacts.clear();
        facts->availability = AutocompleteScopedTokenEvidenceAvailability::unavailableAfterCandidateTransformation;
    }
    const ModelChunkFactsSource factsSource = !facts                         ? ModelChunkFactsSource::unavailable
                                              : !accepted.typedAhead.empty() ? ModelChunkFactsSource::inheritedFromHiddenChunk
                                                                             : hidden.chunkFactsSource;
    const NormalizedModelChunk chunk{.text = accepted.evaluation.inlineText,
                                     .facts = std::move(facts),
                                     .factsSource = factsSource,
                                     .quality = accepted.evaluation};

    BoundaryWhitespaceNormalization normalization = normalizeBoundaryWhitespace(chunk, prompt, "chunk0");
    if (!normalization.chunk) {
        state = State::idle();
        std::vector<Decision> decisions{Decision("display.inlineUnavailable")};
        decisions.insert(decisions.end(), normalization.decisions.begin(), normalization.decisions.end());
        return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                                .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                                .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                                .surfaceProof = surface,
                                                .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                                                .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                                .decisions = std::move(decisions)});
    }

    ActiveSuggestion active;
    active.opportunityID = makeOpportunityID();
    active.surfaceID = surface.surfaceID;
    active.revisionId = surface.revisionId;
    // The prompt re-anchored on the surface, over the request's own prefix.
    active.basePrompt =
        ActiveBasePrompt::withSeparateText(std::string(prompt), hidden.requestPromptPrefix, std::string(promptUserDraft));
    active.promptContextFrameID = hidden.promptContextFrameID;
    active.surroundingContextObservationRevision = hidden.surroundingContextObservationRevision;
    active.promptCapacityFallback = hidden.promptCapacityFallback;
    active.promptProjectionConstraints = hidden.promptProjectionConstraints;
    active.generationPolicy = generationPolicy;
    active.lastProvenDraft = surface.draft;
    active.displayID = takeDisplayID();
    active.placement = placement;
    active.surfaceProof = surface;
    active.displaySuspendedUntilSurfaceProof = false;
    active.chunk0.text = normalization.chunk->text;
    active.chunk0.facts = normalization.chunk->facts;
    active.chunk0.factsSource = normalization.chunk->factsSource;
    active.chunk0.modelState = Chunk0ModelState::completed();
    active.chunk1.modelState = Chunk1ModelState::absent();
    active.modelContinuationOriginPrompt = hidden.requestPrompt;
    active.logicalCandidateConsumedPrefix =
        AutocompleteBoundaryWhitespace::canonicalContinuation(accepted.typedAhead, hidden.requestPrompt);

    const AutocompleteSuggestionFitOutcome fitted = fittedSuggestion(active);
    TopUpPolicyResult topUp = ensureTopUpIfPolicyRequests(active, fitted);

    std::vector<Decision> decisions{Decision("model.hiddenInitialPromoted")};
    decisions.insert(decisions.end(), normalization.decisions.begin(), normalization.decisions.end());
    if (topUp.request) decisions.emplace_back("model.topUpRequested");
    return finish(std::move(active), {.modelRequest = std::move(topUp.request),
                                      .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                      .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                      .fittedOutcome = fitted,
                                      .preserveTabCaptureDuringTopUpGap = false,
                                      .decisions = std::move(decisions)});
}

AutocompleteSessionUpdate Session::restartDivergedHiddenInitial(const HiddenInitialCandidate& hidden,
                                                                std::string_view prompt, std::string_view promptUserDraft,
                                                                const SuggestionSurfaceState& surface,
                                                                const std::optional<SuggestionPlacement>& placement) {
    std::string clearSurfaceID = hidden.surfaceID;
    return startReanchoredInitialRequest(
        anchoredWaitingInitial(waitingInitialContext(hidden), surface, prompt, promptUserDraft, placement),
        std::move(clearSurfaceID), {Decision("candidate.dropped"), Decision("model.initialRequestReanchored")});
}

Session::WaitingInitial sessionrules::waitingInitialContext(const HiddenInitialCandidate& hidden) {
    return WaitingInitial{.surfaceID = hidden.surfaceID,
                          .revisionId = hidden.revisionId,
                          .draft = hidden.draft,
                          .prompt = hidden.prompt,
                          .promptUserDraft = hidden.promptUserDraft,
                          .promptCapacityFallback = hidden.promptCapacityFallback,
                          .promptProjectionConstraints = hidden.promptProjectionConstraints,
                          .generationPolicy = hidden.generationPolicy,
                          .placement = hidden.placement,
                          .surfaceProof = hidden.surfaceProof,
                          .requestContext = {.promptPrefix = hidden.requestPromptPrefix,
                                             .promptUserDraft = hidden.chunkPromptUserDraft,
                                             .promptContextFrameID = hidden.promptContextFrameID,
                                             .surroundingContextObservationRevision =
                                                 hidden.surroundingContextObservationRevision}};
}

Session::WaitingInitial sessionrules::anchoredWaitingInitial(WaitingInitial context, const SuggestionSurfaceState& surface,
                                                             std::string_view prompt, std::string_view promptUserDraft,
                                                             const std::optional<SuggestionPlacement>& placement) {
    context.surfaceID = surface.surfaceID;
    context.revisionId = surface.revisionId;
    context.draft = surface.draft;
    context.prompt = std::string(prompt);
    context.promptUserDraft = std::string(promptUserDraft);
    context.placement = placement;
    context.surfaceProof = surface;
    context.displaySuspendedUntilSurfaceProof = !placement || !surface.canInject;
    context.isSilent = false;
    return context;
}

AutocompleteSessionUpdate Session::startReanchoredInitialRequest(const WaitingInitial& anchored, std::string clearSurfaceID,
                                                                 std::vector<AutocompleteSessionDecision> decisions) {
    AutocompleteSessionUpdate update = reanchorWaitingInitial(anchored, AutocompleteModelSchedulingPolicy::replaceActiveRequest,
                                                              AutocompleteCancellationCachePolicy::preserveCache,
                                                              std::move(decisions));
    // Nothing of the replaced state may stay on screen, and the new request has shown nothing yet.
    update.display = AutocompleteDisplayUpdate::clear();
    update.surfaceProof = anchored.surfaceProof;
    update.clearSurfaceID = std::move(clearSurfaceID);
    update.tabCapture = AutocompleteTabCaptureUpdate::unavailable();
    return update;
}

bool sessionrules::silentInitialIsAllowed(const WritingAutocompleteContract& writing) {
    return holdsVisibleCharacter(writing.prompt());
}

bool sessionrules::shouldImmediatelyReanchorSilentInitialRequest(const WaitingInitial& waiting, std::string_view typedAhead) {
    return waiting.isSilent && text::trimmingWhiteSpaceAndNewlines(waiting.draft).empty() &&
           waiting.requestContext.promptUserDraft.empty() && holdsVisibleCharacter(typedAhead);
}

// Writing updates that cannot show anything: a blank field, which may start a silent initial
// request (and the empty reads that keep it), and a draft on a surface that is not display-ready,
// on which the model work is kept aligned with what the user writes.

using Session = AutocompleteSession;

namespace {

using Decision = AutocompleteSessionDecision;
using AutocompleteIdentifiers::same;
using AutocompleteIdentifiers::sameOptional;

bool isDisplayReady(const SuggestionSurfaceState& surface) {
    return surface.readyPlacement() && surface.canInject;
}

// A pending record's prompt components against a contract for an empty field: all equal, not
// merely extended, on a surface revision not older than the record's.
struct EmptyFieldRecord {
    const std::string& surfaceID;
    uint64_t revisionId;
    const SharedText& requestPrompt;
    const SharedText& requestPromptPrefix;
    const SharedText& requestPromptUserDraft;
    const std::optional<std::string>& frameID;
    const std::optional<uint64_t>& observationRevision;
    const std::optional<WritingPromptCapacityFallback>& capacityFallback;
    const WritingPromptProjectionConstraints& projectionConstraints;
    const AutocompleteGenerationPolicy& generationPolicy;
};

bool matchesEmptyField(const EmptyFieldRecord& record, const WritingAutocompleteContract& writing,
                       const SuggestionSurfaceState& surface, const AutocompleteGenerationPolicy& defaultPolicy) {
    return AutocompleteIdentifiers::same(record.surfaceID, surface.surfaceID) && writing.prompt() == record.requestPrompt &&
           writing.promptPrefixMatchesExactly(record.requestPromptPrefix) &&
           writing.promptUserDraft() == record.requestPromptUserDraft &&
           sameOptional(writing.promptContextFrameID(), record.frameID) &&
           writing.surroundingContextObservationRevision() == record.observationRevision &&
           writing.promptCapacityFallback() == record.capacityFallback &&
           writing.promptProjectionConstraints() == record.projectionConstraints &&
           record.generationPolicy.maxChunkTokens == defaultPolicy.maxChunkTokens && surface.revisionId >= record.revisionId;
}

}  // namespace

bool Session::promptContextMatches(const WritingAutocompleteContract& writing, const WaitingInitial& waiting) const {
    return writing.promptPrefixMatchesExactly(waiting.requestContext.promptPrefix) &&
           AutocompleteUTF8Text::hasPrefix(waiting.requestContext.promptUserDraft, writing.promptUserDraft()) &&
           sameOptional(writing.promptContextFrameID(), waiting.requestContext.promptContextFrameID) &&
           writing.surroundingContextObservationRevision() == waiting.requestContext.surroundingContextObservationRevision &&
           writing.promptCapacityFallback() == waiting.promptCapacityFallback &&
           configuration.defaultGenerationPolicy().maxChunkTokens == waiting.generationPolicy.maxChunkTokens;
}

bool Session::promptContextMatches(const WritingAutocompleteContract& writing, const HiddenInitialCandidate& hidden) const {
    return writing.promptPrefixMatchesExactly(hidden.requestPromptPrefix) &&
           AutocompleteUTF8Text::hasPrefix(hidden.chunkPromptUserDraft, writing.promptUserDraft()) &&
           sameOptional(writing.promptContextFrameID(), hidden.promptContextFrameID) &&
           writing.surroundingContextObservationRevision() == hidden.surroundingContextObservationRevision &&
           writing.promptCapacityFallback() == hidden.promptCapacityFallback &&
           configuration.defaultGenerationPolicy().maxChunkTokens == hidden.generationPolicy.maxChunkTokens;
}

AutocompleteSessionUpdate Session::updateEmptyDraft(const WritingAutocompleteContract& writing,
                                                    const SuggestionSurfaceState& surface) {
    // Spaces or line breaks only, or nothing to ask the model: drop the work.
    if (!surface.draft.empty() || !silentInitialIsAllowed(writing)) {
        std::optional<std::string> clearSurfaceID = currentSurfaceID();
        if (!clearSurfaceID) clearSurfaceID = surface.surfaceID;
        state = State::idle();
        return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                                .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                                                .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                                .surfaceProof = surface,
                                                .clearSurfaceID = std::move(clearSurfaceID),
                                                .requiredReadScope = AutocompleteReadScope::fullContext,
                                                .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                                .decisions = {Decision("candidate.dropped")}});
    }

    const AutocompleteGenerationPolicy& defaultPolicy = configuration.defaultGenerationPolicy();
    if (HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>()) {
        const EmptyFieldRecord record{hidden->surfaceID,
                                      hidden->revisionId,
                                      hidden->requestPrompt,
                                      hidden->requestPromptPrefix,
                                      hidden->chunkPromptUserDraft,
                                      hidden->promptContextFrameID,
                                      hidden->surroundingContextObservationRevision,
                                      hidden->promptCapacityFallback,
                                      hidden->promptProjectionConstraints,
                                      hidden->generationPolicy};
        if (!matchesEmptyField(record, writing, surface, defaultPolicy)) {
            return startSilentInitialRequest(writing, surface, hidden->surfaceID);
        }
        hidden->revisionId = surface.revisionId;
        hidden->draft = surface.draft;
        hidden->promptCapacityFallback = writing.promptCapacityFallback();
        hidden->promptProjectionConstraints = writing.promptProjectionConstraints();
        hidden->placement = surface.placement();
        hidden->surfaceProof = surface;
        return keptUpdate(surface, {Decision("surface.recheckedSilentInitial")});
    }
    if (WaitingInitial* waiting = state.as<WaitingInitial>()) {
        const EmptyFieldRecord record{waiting->surfaceID,
                                      waiting->revisionId,
                                      waiting->request.prompt,
                                      waiting->requestContext.promptPrefix,
                                      waiting->requestContext.promptUserDraft,
                                      waiting->requestContext.promptContextFrameID,
                                      waiting->requestContext.surroundingContextObservationRevision,
                                      waiting->promptCapacityFallback,
                                      waiting->promptProjectionConstraints,
                                      waiting->generationPolicy};
        if (!waiting->isSilent || !matchesEmptyField(record, writing, surface, defaultPolicy)) {
            return startSilentInitialRequest(writing, surface, waiting->surfaceID);
        }
        waiting->revisionId = surface.revisionId;
        waiting->draft = surface.draft;
        waiting->promptCapacityFallback = writing.promptCapacityFallback();
        waiting->promptProjectionConstraints = writing.promptProjectionConstraints();
        waiting->placement = surface.placement();
        waiting->surfaceProof = surface;
        waiting->displaySuspendedUntilSurfaceProof = !isDisplayReady(surface);
        return keptUpdate(surface, {Decision("surface.recheckedSilentInitial")});
    }
    return startSilentInitialRequest(writing, surface, currentSurfaceID());
}

AutocompleteSessionUpdate Session::startSilentInitialRequest(const WritingAutocompleteContract& writing,
                                                             const SuggestionSurfaceState& surface,
                                                             const std::optional<std::string>& clearSurfaceID) {
    return startInitialRequest(writing, surface,
                               {.cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                .clearSurfaceID = clearSurfaceID ? clearSurfaceID : std::optional(surface.surfaceID),
                                .placement = surface.placement(),
                                .displaySuspendedUntilSurfaceProof = !isDisplayReady(surface),
                                .isSilent = true,
                                .decisions = {Decision("model.silentInitialRequest")}});
}

std::optional<AutocompleteSessionUpdate> Session::updateEmptySurfaceProof(const SuggestionSurfaceState& surface) {
    // A blank draft that is not empty is left to the surface update, which drops the work.
    if (!surface.draft.empty()) return std::nullopt;
    const std::optional<SuggestionPlacement> placement =
        isDisplayReady(surface) ? surface.placement() : std::optional<SuggestionPlacement>();
    if (HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>()) {
        if (!AutocompleteIdentifiers::same(hidden->surfaceID, surface.surfaceID) || surface.revisionId < hidden->revisionId) {
            return std::nullopt;
        }
        hidden->revisionId = surface.revisionId;
        hidden->draft = surface.draft;
        hidden->surfaceProof = surface;
        if (placement) hidden->placement = placement;
        return keptUpdate(surface, {Decision("surface.recheckedSilentInitial")});
    }
    if (WaitingInitial* waiting = state.as<WaitingInitial>()) {
        if (!waiting->isSilent || !AutocompleteIdentifiers::same(waiting->surfaceID, surface.surfaceID) ||
            surface.revisionId < waiting->revisionId) {
            return std::nullopt;
        }
        waiting->revisionId = surface.revisionId;
        waiting->draft = surface.draft;
        waiting->surfaceProof = surface;
        if (placement) waiting->placement = placement;
        waiting->displaySuspendedUntilSurfaceProof = !placement;
        return keptUpdate(surface, {Decision("surface.recheckedSilentInitial")});
    }
    return std::nullopt;
}

AutocompleteSessionUpdate Session::updateNonDisplayReadyDraft(const WritingAutocompleteContract& writing,
                                                              const SuggestionSurfaceState& surface) {
    // Every waiting record started here waits, hidden, for a display-ready proof.
    const auto start = [&](AutocompleteCancellationCachePolicy cachePolicy, std::string clearSurfaceID,
                           std::vector<Decision> decisions = {}) {
        return startNewInitialRequest(writing, surface, cachePolicy, std::move(clearSurfaceID), surface.placement(), true,
                                      std::move(decisions));
    };
    using enum AutocompleteCancellationCachePolicy;

    if (const ActiveSuggestion* active = state.as<ActiveSuggestion>()) {
        return updateActiveNonDisplayReadyDraft(writing, surface, *active);
    }
    if (HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>()) {
        if (!AutocompleteIdentifiers::same(hidden->surfaceID, surface.surfaceID)) return start(invalidateCache, hidden->surfaceID);
        if (surface.revisionId < hidden->revisionId) return AutocompleteSessionUpdate::unchanged();
        if (!promptContextMatches(writing, *hidden) ||
            !hiddenInitialCanPromoteLater(*hidden, writing.promptUserDraft(), writing.promptContextFrameID(), surface,
                                          hidden->generationPolicy)) {
            return start(preserveCache, hidden->surfaceID);
        }
        hidden->revisionId = surface.revisionId;
        hidden->draft = surface.draft;
        hidden->prompt = writing.prompt();
        hidden->promptUserDraft = writing.promptUserDraft();
        hidden->promptCapacityFallback = writing.promptCapacityFallback();
        hidden->promptProjectionConstraints = writing.promptProjectionConstraints();
        hidden->placement = surface.placement();
        hidden->surfaceProof = surface;
        return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                                .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                                .cancellationCachePolicy = invalidateCache,
                                                .surfaceProof = surface,
                                                .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                                                .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                                .decisions = {Decision("surface.recheckedHiddenInitial")}});
    }
    if (WaitingInitial* waiting = state.as<WaitingInitial>()) {
        if (!AutocompleteIdentifiers::same(waiting->surfaceID, surface.surfaceID)) return start(invalidateCache, waiting->surfaceID);
        if (surface.revisionId < waiting->revisionId) return AutocompleteSessionUpdate::unchanged();
        if (!promptContextMatches(writing, *waiting)) return start(preserveCache, waiting->surfaceID);
        const std::string typedAhead =
            AutocompleteUTF8Text::droppingPrefix(waiting->requestContext.promptUserDraft, writing.promptUserDraft()).value_or("");
        if (shouldImmediatelyReanchorSilentInitialRequest(*waiting, typedAhead)) {
            return start(preserveCache, waiting->surfaceID, {Decision("model.initialRequestReanchored")});
        }
        std::vector<Decision> decisions;
        if (writing.promptUserDraft() != waiting->requestContext.promptUserDraft) decisions.emplace_back("model.initialRequestPreserved");
        decisions.emplace_back("surface.recheckedWaitingInitial");
        // A silent request stays silent.
        waiting->revisionId = surface.revisionId;
        waiting->draft = surface.draft;
        waiting->prompt = writing.prompt();
        waiting->promptUserDraft = writing.promptUserDraft();
        waiting->promptCapacityFallback = writing.promptCapacityFallback();
        waiting->promptProjectionConstraints = writing.promptProjectionConstraints();
        waiting->placement = surface.placement();
        waiting->surfaceProof = surface;
        waiting->displaySuspendedUntilSurfaceProof = true;
        return keptUpdate(surface, std::move(decisions));
    }
    return start(invalidateCache, surface.surfaceID);
}

AutocompleteSessionUpdate Session::updateActiveNonDisplayReadyDraft(const WritingAutocompleteContract& writing,
                                                                    const SuggestionSurfaceState& surface,
                                                                    ActiveSuggestion active) {
    const bool hadPendingAcceptedText = !active.pendingAcceptedText.empty();
    using Result = ActiveSurfaceProofReconciliationResult;
    const Result result = reconcileActiveSurfaceProofState(writing, surface, active, ActiveSurfaceDisplayReadiness::notReady());
    const auto start = [&](AutocompleteCancellationCachePolicy cachePolicy, std::string clearSurfaceID,
                           std::vector<Decision> decisions = {}) {
        return startNewInitialRequest(writing, surface, cachePolicy, std::move(clearSurfaceID), surface.placement(), true,
                                      std::move(decisions));
    };
    if (const auto* different = result.as<Result::DifferentSurface>()) {
        return start(AutocompleteCancellationCachePolicy::invalidateCache, different->clearSurfaceID, {});
    }
    if (result.is<Result::StaleRevision>()) return AutocompleteSessionUpdate::unchanged();
    if (result.is<Result::ProofFailed>() || result.is<Result::WritingMismatch>()) {
        return start(AutocompleteCancellationCachePolicy::preserveCache, surface.surfaceID, {Decision("surface.activeDropped")});
    }
    if (result.is<Result::WaitingForFullProof>()) {
        SuggestionSurfaceState proof = active.surfaceProof;
        state = State::active(std::move(active));
        return keptUpdate(proof, {Decision("surface.waitingForAcceptedDraftProof")});
    }
    // Proven: the reconciliation suspended the display, so the resolution clears it (or keeps it
    // frozen while an acceptance is in flight); the suggestion and its requests stay.
    const ActiveSurfaceProofReconciliation& reconciliation = result.as<Result::Proven>()->reconciliation;
    std::vector<Decision> decisions = reconciliation.writingMatchDecisions;
    decisions.emplace_back("surface.recheckedActive");
    const bool preserveGap = hadPendingAcceptedText || active.preserveTabCaptureUntilTopUpDisplay;
    return finish(std::move(active), {.modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                      .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                      .preserveTabCaptureDuringTopUpGap = preserveGap,
                                      .decisions = std::move(decisions)});
}

}  // namespace corvaline
