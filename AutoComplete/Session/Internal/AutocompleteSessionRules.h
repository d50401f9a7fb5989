#pragma once

// The session engine's rules that need no session: what its roads compute from the records they
// are given. For the engine's own sources and its tests; the rest of the system goes through
// AutocompleteSession's operations.

#include "AutoComplete/Session/AutocompleteSession.h"

namespace corvaline::sessionrules {

using ModelChunkFactsSource = AutocompleteSession::ModelChunkFactsSource;
using DiagnosticRequestID = AutocompleteSession::DiagnosticRequestID;
using NormalizedModelChunk = AutocompleteSession::NormalizedModelChunk;
using ProvenInitialPrefixAdmission = AutocompleteSession::ProvenInitialPrefixAdmission;
using ProvenInitialPrefix = AutocompleteSession::ProvenInitialPrefix;
using ProvenTopUpPrefix = AutocompleteSession::ProvenTopUpPrefix;
using InFlightInitialChunk = AutocompleteSession::InFlightInitialChunk;
using InFlightTopUp = AutocompleteSession::InFlightTopUp;
using Chunk0ModelState = AutocompleteSession::Chunk0ModelState;
using Chunk1ModelState = AutocompleteSession::Chunk1ModelState;
using AuthorizedAcceptanceUnit = AutocompleteSession::AuthorizedAcceptanceUnit;
using DisplayPlan = AutocompleteSession::DisplayPlan;
using InFlightAcceptance = AutocompleteSession::InFlightAcceptance;
using RestorableConsumptionKind = AutocompleteSession::RestorableConsumptionKind;
using RestorableSuggestionChunk = AutocompleteSession::RestorableSuggestionChunk;
using RestorableChunkTransition = AutocompleteSession::RestorableChunkTransition;
using RestorableConsumedSuggestionSegment = AutocompleteSession::RestorableConsumedSuggestionSegment;
using WaitingInitial = AutocompleteSession::WaitingInitial;
using HiddenInitialCandidate = AutocompleteSession::HiddenInitialCandidate;
using ActiveSuggestion = AutocompleteSession::ActiveSuggestion;
using State = AutocompleteSession::State;
using InitialRequestStart = AutocompleteSession::InitialRequestStart;
using ProgressiveEvidenceHoldReason = AutocompleteSession::ProgressiveEvidenceHoldReason;
using ProgressiveLifecycleHoldReason = AutocompleteSession::ProgressiveLifecycleHoldReason;
using ProgressiveHoldReason = AutocompleteSession::ProgressiveHoldReason;
using InitialProgressEvaluation = AutocompleteSession::InitialProgressEvaluation;
using InitialChunkReconciliation = AutocompleteSession::InitialChunkReconciliation;
using InitialCandidatePromotion = AutocompleteSession::InitialCandidatePromotion;
using ModelChunkSlot = AutocompleteSession::ModelChunkSlot;
using InFlightChunkReconciliation = AutocompleteSession::InFlightChunkReconciliation;
using TopUpPolicyReason = AutocompleteSession::TopUpPolicyReason;
using TopUpPolicyEvaluation = AutocompleteSession::TopUpPolicyEvaluation;
using TopUpPolicyResult = AutocompleteSession::TopUpPolicyResult;
using DisplayCandidateUnavailableReason = AutocompleteSession::DisplayCandidateUnavailableReason;
using DisplayResolutionOutcome = AutocompleteSession::DisplayResolutionOutcome;
using DisplayResolution = AutocompleteSession::DisplayResolution;
using DisplayCandidate = AutocompleteSession::DisplayCandidate;
using DisplayCandidateOutcome = AutocompleteSession::DisplayCandidateOutcome;
using FinishArguments = AutocompleteSession::FinishArguments;
using ProofResult = AutocompleteSession::ProofResult;
using ActiveSurfaceDisplayReadiness = AutocompleteSession::ActiveSurfaceDisplayReadiness;
using ActiveSurfaceProofReconciliation = AutocompleteSession::ActiveSurfaceProofReconciliation;
using ActiveSurfaceProofReconciliationResult = AutocompleteSession::ActiveSurfaceProofReconciliationResult;
using ActiveWritingProofMatch = AutocompleteSession::ActiveWritingProofMatch;
using InteractionUpdate = AutocompleteSession::InteractionUpdate;
using BoundaryWhitespaceNormalization = AutocompleteSession::BoundaryWhitespaceNormalization;
using AcceptanceDelta = AutocompleteSession::AcceptanceDelta;
using RestorationOutcome = AutocompleteSession::RestorationOutcome;
using InsertionProjection = AutocompleteSession::InsertionProjection;
using AcknowledgedAcceptance = AutocompleteSession::AcknowledgedAcceptance;
inline constexpr int64_t topUpRemainingInlineTextThreshold = AutocompleteSession::topUpRemainingInlineTextThreshold;

// The current value of a wrapping counter, which then grows by one, and goes back to 1 after the
// largest value; a counter holding 0 hands out 1, so 0 is never handed out.
uint64_t takeWrapping(uint64_t& counter);

// The update for work kept as it is: nothing shown, cancelled or cleared, the surface as its proof.
AutocompleteSessionUpdate keptUpdate(const SuggestionSurfaceState& surface,
                                     std::vector<AutocompleteSessionDecision> decisions);

// The waiting-record view of an active suggestion whose own initial request still runs.
WaitingInitial waitingInitialSnapshot(const ActiveSuggestion& active, const InFlightInitialChunk& inFlightInitial);

// The user draft typed ahead of the waiting request (empty when it no longer extends it).
std::string typedAheadText(const WaitingInitial& waiting);

// Moves chunk 1 into chunk 0; false without a chunk 1.
bool promoteChunk1ToChunk0(ActiveSuggestion& active);

// Whether the start of top-up text proves that chunk 0 ends on a lexical boundary.
bool topUpProvesChunk0TerminalBoundary(std::string_view text,
                                       const std::optional<InferenceTokenDistributionFacts>& facts);

// No letter or number in the inline prefix of the text.
bool topUpHasNoVisibleLexicalContent(std::string_view text);

// Stops owning the top-up of that slot; its text stays without a completed anchor.
void abandonInFlightTopUp(ModelChunkSlot slot, ActiveSuggestion& active);

InFlightChunkReconciliation reconcileInFlightChunk(const NormalizedModelChunk& chunk, std::string_view typedAhead,
                                                   std::string_view after);

// Removes text from the front of chunk 0 + chunk 1, recording each piece as restorable; false
// (nothing changed) when the chunks do not begin with it.
bool consumeSuggestion(ActiveSuggestion& active, std::string_view text, ModelChunkFactsSource partialFactsSource,
                       RestorableConsumptionKind consumptionKind);

// Tab acceptance: consumption that also moves the text into the base prompt. `extendedDraft`, the
// field's draft after the acceptance when known, is shared by the prompt when it extends its draft.
bool advance(ActiveSuggestion& active, std::string_view acceptedText, const SharedText* extendedDraft = nullptr);

// The part of a model text that may be shown inline; nothing when it has nothing visible.
std::optional<std::string> normalizedChunk(std::string_view text);

// Makes the white space at the seam with the preceding text canonical.
BoundaryWhitespaceNormalization normalizeBoundaryWhitespace(const NormalizedModelChunk& chunk,
                                                            std::string_view after, std::string_view chunkName);

TopUpPolicyEvaluation topUpPolicyEvaluation(const ActiveSuggestion& active,
                                            const AutocompleteSuggestionFitOutcome& fittedOutcome);

TopUpPolicyEvaluation topUpPolicyEvaluation(const AutocompleteFittedSuggestion& fitted, bool hadChunk1,
                                            bool hadInFlightTopUp);

std::optional<TopUpPolicyReason> topUpTriggerReason(const AutocompleteFittedSuggestion& fitted);

// Whether Tab capture must stay armed until the top-up is displayed.
bool shouldPreserveTopUpGap(const std::optional<AutocompleteModelRequest>& topUpRequest,
                            const TopUpPolicyEvaluation& evaluation);

// The suggestion's running top-up, from chunk 0's model state or else chunk 1's.
const InFlightTopUp* inFlightTopUp(const ActiveSuggestion& active);

std::optional<std::string> capacityFallbackPrompt(const std::optional<WritingPromptCapacityFallback>& fallback,
                                                  std::string_view promptUserDraft,
                                                  std::string_view modelContinuation);

// The prompt as it was before the pending accepted text; absent when that text does not end the
// base user draft.
std::optional<std::string> promptForCurrentProof(const ActiveSuggestion& active);

AutocompleteCandidateExtent candidateExtent(const ActiveSuggestion& active);

// Tab capture while the rendered display stays on screen: swallowed while an acceptance is being
// typed, available for the rendered plan's next unit, otherwise `withoutContract`.
AutocompleteTabCaptureUpdate renderedDisplayTabCapture(const ActiveSuggestion& active,
                                                       AutocompleteTabCaptureUpdate withoutContract);
// The capture contract of the rendered plan's next unit.
std::optional<SuggestionAcceptanceCaptureContract> acceptanceCaptureContract(const ActiveSuggestion& active);

std::optional<SuggestionAcceptanceCaptureContract> acceptanceCaptureContract(const SuggestionAcceptanceToken& token,
                                                                             const ActiveSuggestion& active);

AutocompleteReadScope requiredReadScope(const AutocompleteDisplayUpdate& display, const ActiveSuggestion& active,
                                        const DisplayResolutionOutcome& displayOutcome);

std::optional<AutocompleteSessionDecision> visiblePrefixExtensionDecision(
    const std::optional<std::string>& priorVisibleSuggestionText, const AutocompleteDisplayUpdate& display);

// Files a plan among the retired ones: distinct display identifiers, at most 4, newest last.
void retire(const DisplayPlan& displayPlan, ActiveSuggestion& active);
void retire(DisplayPlan&& displayPlan, ActiveSuggestion& active);

// Replaces every copy of a plan (same display and revision) by the given version.
void store(const DisplayPlan& displayPlan, ActiveSuggestion& active);

AutocompleteSessionUpdate deferredPhysicalClearUpdate(const SuggestionDisplayPlan& committedDisplayPlan);

// Diagnostics of the display lifecycle (AutocompleteSession.cpp).
std::vector<AutocompleteSessionDecision> lifecycleDiagnosticDecisions(std::vector<AutocompleteSessionDecision> merging);

std::optional<std::string> boundaryWhitespaceMissingSuffix(std::string_view surfaceDraft,
                                                           std::string_view expectedDraft);

bool activeAllowsBoundaryWhitespaceCollapsedProof(std::string_view surfaceDraft, const ActiveSuggestion& active);

std::optional<SuggestionSurfaceState> boundaryWhitespaceCollapsedSurfaceProof(
    const SuggestionSurfaceState& surface, std::string_view expectedDraft,
    const std::optional<SuggestionSurfaceState>& preservingProjectedGeometryFrom,
    const std::function<bool(std::string_view)>& allowsMissingSuffix);

SuggestionSurfaceState provenSurfaceProof(const SuggestionSurfaceState& surface, const ActiveSuggestion& active);

bool activeWritingMatchesBoundaryWhitespaceProjection(const WritingAutocompleteContract& writing,
                                                      const SuggestionSurfaceState& surface,
                                                      const ActiveSuggestion& active);

bool activeWritingMatchesContinuationPromptReframe(const WritingAutocompleteContract& writing,
                                                   const SuggestionSurfaceState& surface,
                                                   const ActiveSuggestion& active);

AutocompleteExactPhysicalAcceptanceSettlement exactPhysicalAcceptanceSettlement(
    bool hadPendingAcceptedTextBeforeProof, SuggestionSurfaceProofKind proofKind, const ActiveSuggestion& active);

// A held answer's prompt context as a waiting record (the request fields describe its request).
WaitingInitial waitingInitialContext(const HiddenInitialCandidate& hidden);

// A pending record's prompt context anchored on a new prompt for the surface: not silent, and
// suspended unless the placement is present and the surface can inject.
WaitingInitial anchoredWaitingInitial(WaitingInitial context, const SuggestionSurfaceState& surface,
                                      std::string_view prompt, std::string_view promptUserDraft,
                                      const std::optional<SuggestionPlacement>& placement);

// A silent initial request may be made for a prompt with something visible in it.
bool silentInitialIsAllowed(const WritingAutocompleteContract& writing);

// A silent request for an empty field once the user has typed something visible.
bool shouldImmediatelyReanchorSilentInitialRequest(const WaitingInitial& waiting, std::string_view typedAhead);

AutocompleteTextEditKind textEditKind(std::string_view from, std::string_view to);

// The edit between two reads of one field at increasing revisions; none when nothing changed.
std::optional<AutocompleteTextEdit> textEdit(const SuggestionSurfaceState& from, const SuggestionSurfaceState& to);

// A typed line break in a prompt that must not span lines.
bool trustedPromptProjectionRequiresFullContext(std::string_view insertedText,
                                                const WritingPromptProjectionConstraints& constraints);

// The edit a keystroke makes to the given revision and draft: plain typing or a backward
// deletion of whole characters; none for anything else.
std::optional<AutocompleteTextEdit> projectedKeystrokeEdit(const SuggestionInteraction::Keystroke& keystroke,
                                                           uint64_t currentRevisionId, const SharedText& beforeDraft);

// The adapter's projected proof when it shows exactly that edit of the current proof.
std::optional<SuggestionSurfaceState> validatedProjectedSurfaceProof(
    const std::optional<SuggestionSurfaceState>& proof, const SuggestionSurfaceState& current,
    const AutocompleteTextEdit& edit, SuggestionKeystrokeProjectionDisplayReadiness displayReadiness);

void applyProjectedSurfaceProof(const SuggestionSurfaceState& proof, ActiveSuggestion& active);

// Adopts the projected proof that follows an injected Tab acceptance; the text stays pending.
bool applyPostAcceptanceSurfaceProof(const SuggestionSurfaceState& proof, ActiveSuggestion& active);

// The proof that shows exactly the edit's result and can show a suggestion.
std::optional<SuggestionSurfaceState> acceptedSurfaceProof(const std::optional<SuggestionSurfaceState>& proof,
                                                           const AutocompleteTextEdit& edit);

std::optional<AcknowledgedAcceptance> acknowledgePendingAcceptedInsertionPrefix(std::string_view text,
                                                                                const AutocompleteTextEdit& edit,
                                                                                ActiveSuggestion& active);

// Takes typed or accepted text off the front of the visible ghost text and the ledger.
bool consumeLocalVisiblePrefix(std::string_view text, ActiveSuggestion& active);

std::optional<DisplayPlan> acceptableDisplayPlan(uint64_t displayID, const std::string& surfaceID,
                                                 uint64_t revisionId, const ActiveSuggestion& active);

std::optional<AcceptanceDelta> acceptedDelta(uint64_t displayID, const std::string& surfaceID,
                                             uint64_t revisionId, int64_t acceptedUnitCount,
                                             const std::string& acceptedText, ActiveSuggestion& active);

// Gives up the oldest Tab-accepted segments once a live proof shows their text.
bool discardProvenPendingAcceptancePrefix(std::string_view text, ActiveSuggestion& active);

// Whether the user has typed the whole text while it was being generated.
bool initialChunkWasFullyConsumed(std::string_view text, const WaitingInitial& waiting);

// Whether a refit keeps the visible text as its byte prefix and repeats its units in order.
bool fittedOutcomePreservesVisiblePrefix(const AutocompleteSuggestionFitOutcome& outcome,
                                         const AutocompleteVisibleSuggestionKey& previous);

bool restoreSuggestionPrefix(std::string_view text, RestorableConsumptionKind requiredKind,
                             ActiveSuggestion& active);

// The segments holding exactly `text`, newest first, taken off the list; none changes nothing.
std::optional<std::vector<RestorableConsumedSuggestionSegment>> takeRestorableConsumedSuffix(
    std::string_view text, RestorableConsumptionKind requiredKind, ActiveSuggestion& active);

void restore(const RestorableConsumedSuggestionSegment& segment, ActiveSuggestion& active);

void reduceCurrentChunksToRestorationSuccessor(ActiveSuggestion& active);

void restoreConsumedSegmentAsChunk0(const RestorableConsumedSuggestionSegment& segment,
                                    const Chunk0ModelState& originalChunk0ModelState, ActiveSuggestion& active);

std::optional<uint64_t> activeModelRequestID(const ActiveSuggestion& active);

RestorationOutcome restorationOutcome(RestorableConsumptionKind source,
                                      std::optional<uint64_t> requestIDBeforeRestoration,
                                      const ActiveSuggestion& active);

// Gives up the newest consumed text for good; false changes nothing.
bool discardRestorableConsumedSuffix(std::string_view text, RestorableConsumptionKind requiredKind,
                                     ActiveSuggestion& active);

bool canPreserveRenderedDisplayOnSurfaceRefresh(const ActiveSuggestion& active, bool wasDisplaySuspended,
                                                bool placementChanged, bool suggestionChanged);

// Text typed into the user part of a prompt; none when it went elsewhere or was no insertion.
std::optional<InsertionProjection> insertionProjection(std::string_view previousDraft,
                                                       std::string_view latestDraft,
                                                       std::string_view promptUserDraft);

// The units newly offered by a confirmed render (0 when re-confirmed); none refuses the render.
std::optional<int64_t> markRenderedDisplay(uint64_t displayID, std::string_view surfaceID, uint64_t revisionId,
                                           const SuggestionDisplayPlan& renderedDisplayPlan,
                                           const SuggestionPlacement& renderedPlacement,
                                           ActiveSuggestion& active);

int64_t recordNewlyOfferedAcceptanceUnits(const DisplayPlan& plan, ActiveSuggestion& active);

void retireLocallyAcceptableDisplay(uint64_t displayID, std::string_view surfaceID, uint64_t revisionId,
                                    ActiveSuggestion& active);

void updatePlanAcceptanceProgress(ActiveSuggestion& active);

int64_t acceptedUnitCountAlreadyInPrompt(const DisplayPlan& displayPlan, const AutocompletePromptText& basePrompt);

}  // namespace corvaline::sessionrules
