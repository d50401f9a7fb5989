#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AutoComplete/Display/AutocompletePhysicalDisplayLedger.h"
#include "AutoComplete/Display/AutocompleteSuggestionFitOutcome.h"
#include "AutoComplete/Display/AutocompleteVisibleSuggestionKey.h"
#include "AutoComplete/Policy/AutocompleteCandidateExtent.h"
#include "AutoComplete/Policy/AutocompleteSurfaceRefreshPolicy.h"
#include "AutoComplete/Session/AutocompleteFullContextRecoveryObligation.h"
#include "AutoComplete/Session/AutocompleteModelChunk.h"
#include "AutoComplete/Session/AutocompleteModelRequest.h"
#include "AutoComplete/Session/AutocompletePreparedAcceptance.h"
#include "AutoComplete/Session/AutocompleteSessionConfiguration.h"
#include "AutoComplete/Session/AutocompleteSessionStateRecords.h"
#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "AutoComplete/Session/AutocompleteSurfaceRefreshDecision.h"
#include "AutoComplete/Session/AutocompleteTextEdit.h"
#include "AutoComplete/Session/AutocompleteTextMeasuring.h"
#include "AutoComplete/Session/SuggestionOpportunity.h"
#include "InferenceContracts/InferenceTokenDistributionFacts.h"
#include "SuggestionHandoff/SuggestionAcceptanceToken.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"
#include "WritingAutocompleteContracts/WritingPromptCapacityFallback.h"

namespace corvaline {

// The engine's whole state for one product runtime: a plain value, mutated only through its
// operations, each of which returns the update its owner carries out before the next mutation.
// Copies are independent (only the text measurer is shared). The operations are grouped by role;
// each group lives in its own source file, named after the group (AutocompleteSession+Display.cpp
// and so on). The records of the operations' own results are only declared here: a source that
// drives a session includes this header, one that takes those results apart AutocompleteSession.h.
struct AutocompleteSession {
    // The records, nested as the session's own types.
    using ModelChunkFactsSource = AutocompleteSessionRecords::ModelChunkFactsSource;
    using DiagnosticRequestID = AutocompleteSessionRecords::DiagnosticRequestID;
    using NormalizedModelChunk = AutocompleteSessionRecords::NormalizedModelChunk;
    using ProvenInitialPrefixAdmission = AutocompleteSessionRecords::ProvenInitialPrefixAdmission;
    using ProvenInitialPrefix = AutocompleteSessionRecords::ProvenInitialPrefix;
    using ProvenTopUpPrefix = AutocompleteSessionRecords::ProvenTopUpPrefix;
    using InFlightInitialChunk = AutocompleteSessionRecords::InFlightInitialChunk;
    using InFlightTopUp = AutocompleteSessionRecords::InFlightTopUp;
    using Chunk0ModelState = AutocompleteSessionRecords::Chunk0ModelState;
    using Chunk1ModelState = AutocompleteSessionRecords::Chunk1ModelState;
    using AuthorizedAcceptanceUnit = AutocompleteSessionRecords::AuthorizedAcceptanceUnit;
    using DisplayPlan = AutocompleteSessionRecords::DisplayPlan;
    using InFlightAcceptance = AutocompleteSessionRecords::InFlightAcceptance;
    using RestorableConsumptionKind = AutocompleteSessionRecords::RestorableConsumptionKind;
    using RestorableSuggestionChunk = AutocompleteSessionRecords::RestorableSuggestionChunk;
    using RestorableChunkTransition = AutocompleteSessionRecords::RestorableChunkTransition;
    using RestorableConsumedSuggestionSegment = AutocompleteSessionRecords::RestorableConsumedSuggestionSegment;
    using WaitingInitial = AutocompleteSessionRecords::WaitingInitial;
    using HiddenInitialCandidate = AutocompleteSessionRecords::HiddenInitialCandidate;
    using ActiveBasePrompt = AutocompleteSessionRecords::ActiveBasePrompt;
    using ActiveSuggestion = AutocompleteSessionRecords::ActiveSuggestion;
    using State = AutocompleteSessionRecords::State;
    using InitialRequestStart = AutocompleteSessionRecords::InitialRequestStart;
    using ProgressiveEvidenceHoldReason = AutocompleteSessionRecords::ProgressiveEvidenceHoldReason;
    using ProgressiveLifecycleHoldReason = AutocompleteSessionRecords::ProgressiveLifecycleHoldReason;
    using ProgressiveHoldReason = AutocompleteSessionRecords::ProgressiveHoldReason;
    using InitialProgressEvaluation = AutocompleteSessionRecords::InitialProgressEvaluation;
    using InitialChunkReconciliation = AutocompleteSessionRecords::InitialChunkReconciliation;
    using InitialCandidatePromotion = AutocompleteSessionRecords::InitialCandidatePromotion;
    using ModelChunkSlot = AutocompleteSessionRecords::ModelChunkSlot;
    using ModelChunk0 = AutocompleteSessionRecords::ModelChunk0;
    using ModelChunk1 = AutocompleteSessionRecords::ModelChunk1;
    using InFlightChunkReconciliation = AutocompleteSessionRecords::InFlightChunkReconciliation;
    using TopUpPolicyReason = AutocompleteSessionRecords::TopUpPolicyReason;
    using TopUpPolicyEvaluation = AutocompleteSessionRecords::TopUpPolicyEvaluation;
    using TopUpPolicyResult = AutocompleteSessionRecords::TopUpPolicyResult;
    using DisplayCandidateUnavailableReason = AutocompleteSessionRecords::DisplayCandidateUnavailableReason;
    using DisplayResolutionOutcome = AutocompleteSessionRecords::DisplayResolutionOutcome;
    using DisplayResolution = AutocompleteSessionRecords::DisplayResolution;
    using DisplayCandidate = AutocompleteSessionRecords::DisplayCandidate;
    using DisplayCandidateOutcome = AutocompleteSessionRecords::DisplayCandidateOutcome;
    using FinishArguments = AutocompleteSessionRecords::FinishArguments;
    using ProofResult = AutocompleteSessionRecords::ProofResult;
    using ActiveSurfaceDisplayReadiness = AutocompleteSessionRecords::ActiveSurfaceDisplayReadiness;
    using ActiveSurfaceProofReconciliation = AutocompleteSessionRecords::ActiveSurfaceProofReconciliation;
    using ActiveSurfaceProofReconciliationResult = AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult;
    using ActiveWritingProofMatch = AutocompleteSessionRecords::ActiveWritingProofMatch;
    using InteractionUpdate = AutocompleteSessionRecords::InteractionUpdate;
    static constexpr int64_t topUpRemainingInlineTextThreshold = AutocompleteSessionRecords::topUpRemainingInlineTextThreshold;

    // ---------------------------------------------------------------------------------------------
    // Lifecycle, identifiers and physical display hooks (AutocompleteSession.cpp).

    // Idle, every counter at 1, nothing noted, an empty ledger, the refresh coordinator built from
    // the configuration's settlement policy.
    AutocompleteSession(std::shared_ptr<AutocompleteTextMeasuring> textMeasurer,
                        AutocompleteSessionConfiguration configuration);

    // The current value of the request or display counter, which then grows by one.
    uint64_t takeRequestID() { return nextRequestID++; }
    uint64_t takeDisplayID() { return nextDisplayID++; }

    // `physical` for the noted opportunity (which stays noted), else the next session-generated value.
    AutocompleteOpportunityID makeOpportunityID();
    void noteSuggestionOpportunity(SuggestionOpportunity opportunity);
    const std::optional<SuggestionOpportunity>& currentSuggestionOpportunity() const { return suggestionOpportunity; }
    bool hasContextSensitiveWork() const { return !state.is<State::Idle>(); }

    // The open obligation for that surface, or a new one in place of any other.
    AutocompleteFullContextRecoveryObligation requireFullContextRecovery(const std::string& surfaceID);
    void fulfillFullContextRecovery(const std::string& surfaceID);
    void cancelFullContextRecovery() { fullContextRecoveryObligation.reset(); }

    AutocompletePhysicalDisplayLedgerSnapshot physicalDisplayLedgerSnapshot() const {
        return physicalDisplayLedger.snapshot();
    }

    // Called on the copy kept from when the display was rendered, with the current session: a copy
    // that can accept the display on screen, with the newest identifiers, obligation and ledger;
    // absent when this session shows nothing.
    std::optional<AutocompleteSession> physicalAcceptanceSession(const AutocompleteSession& preservingIdentifierHighWaterMarksFrom) const;
    // Becomes the other session (after an acceptance prepared on it was injected), keeping its own
    // ledger and never handing out an identifier twice.
    void adoptCommittedPhysicalAcceptanceState(const AutocompleteSession& other);

    // Forgets everything but the counters and the ledger. The reason is not recorded.
    AutocompleteSessionUpdate reset(const std::optional<std::string>& clearSurfaceID, std::string_view reason);

    AutocompleteDisplayOperationID beginPhysicalDisplayShow(const SuggestionDisplayPlan& plan,
                                                            const SuggestionSurfaceState& surfaceProof,
                                                            const std::optional<SuggestionOpportunity>& opportunity);
    AutocompleteDisplayOperationID beginPhysicalDisplayClear(const std::optional<std::string>& surfaceID);
    void receivePhysicalDisplayEvent(const AutocompletePhysicalDisplayEvent& event) { physicalDisplayLedger.receive(event); }
    // A new owner adopts a display already on screen; nothing is recorded as a resolution.
    void bootstrapCommittedPhysicalDisplay(const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& surfaceProof);

    // ---------------------------------------------------------------------------------------------
    // Update entry (AutocompleteSession+Update.cpp).

    // A fresh read of the focused field with its writing contract, and the interaction behind it.
    AutocompleteSessionUpdate update(const WritingAutocompleteContract& writing, const SuggestionSurfaceState& surface,
                                     const std::optional<SuggestionInteraction>& interaction);
    AutocompleteSessionUpdate update(const WritingAutocompleteContract& writing, const SuggestionSurfaceState& surface);

    // ---------------------------------------------------------------------------------------------
    // The initial candidate while waiting (AutocompleteSession+InitialSuggestion.cpp).

    // Judges one streamed prefix of the waiting request: hold it, restart the request, or offer it.
    std::optional<InitialProgressEvaluation> evaluateInitialProgress(const AutocompleteProvenModelPrefix& prefix,
                                                                     const WaitingInitial& waiting) const;
    // Cuts a model text down by what was typed since the request was made, or drops it.
    InitialChunkReconciliation reconcileInitialChunk(const NormalizedModelChunk& chunk, const WaitingInitial& waiting) const;

    // ---------------------------------------------------------------------------------------------
    // The active suggestion's own initial request (AutocompleteSession+ModelAnswers.cpp).

    // Drops the suggestion and issues a fresh initial request for its current prompt.
    AutocompleteSessionUpdate restartActiveInitial(const ActiveSuggestion& active, std::string_view reason);

    // ---------------------------------------------------------------------------------------------
    // Chunks: hand-over, consumption and normalization (AutocompleteSession+TopUp.cpp).

    struct BoundaryWhitespaceNormalization {
        std::optional<NormalizedModelChunk> chunk;
        std::vector<AutocompleteSessionDecision> decisions;
    };

    // ---------------------------------------------------------------------------------------------
    // Top-ups (AutocompleteSession+TopUp.cpp).

    // The top-up request, when chunk 0 is completed and no chunk 1 exists or runs; takes the next
    // request identifier.
    std::optional<AutocompleteModelRequest> ensureTopUp(ActiveSuggestion& active);
    TopUpPolicyResult ensureTopUpIfPolicyRequests(ActiveSuggestion& active, const AutocompleteSuggestionFitOutcome& fittedOutcome);

    // ---------------------------------------------------------------------------------------------
    // Model requests and prompts (AutocompleteSession+ModelAnswers.cpp).

    // Releases the request with that identifier; true when the session owned it.
    bool cancelInFlightModelRequest(uint64_t requestID);
    // The one way a model request is made: it takes the next request identifier, and its prompt
    // (and required suffix) is the prompt (user draft) followed by the model text it continues.
    struct ModelRequestPrompt {
        std::string_view surfaceID;
        uint64_t revisionId = 0;
        std::optional<uint64_t> surroundingContextObservationRevision;
        std::string_view prompt;
        std::string_view promptUserDraft;
        const std::optional<WritingPromptCapacityFallback>& promptCapacityFallback;
        AutocompleteGenerationPolicy generationPolicy;
        std::string_view modelContinuation = {};
    };

    // ---------------------------------------------------------------------------------------------
    // Display resolution and the finishing step (AutocompleteSession+Display.cpp).

    // Resolves what to show for the suggestion and keeps its plan slots consistent with it.
    DisplayResolution display(ActiveSuggestion& active, const std::optional<AutocompleteSuggestionFitOutcome>& fittedOutcome) const;
    AutocompleteSuggestionFitOutcome fittedSuggestion(const ActiveSuggestion& active) const;
    // The common ending of every change to an active suggestion: resolves its display, stores it as
    // the session's state and builds the update.
    // `active` is the caller's own working copy (never the stored record): it becomes the state.
    AutocompleteSessionUpdate finish(ActiveSuggestion&& active, FinishArguments arguments);
    AutocompleteSessionUpdate finish(const ActiveSuggestion& active, FinishArguments arguments);
    // Settles a display change whose physical commit was deferred.
    AutocompleteSessionUpdate retryDeferredDisplayCommit();

    // ---------------------------------------------------------------------------------------------
    // Session accessors (AutocompleteSession.cpp).

    // The surface of the waiting, hidden or active record; none when idle.
    std::optional<std::string> currentSurfaceID() const;
    std::optional<SuggestionSurfaceState> currentSurfaceProof() const;
    // Keeps the cache for a clear of the surface the session still works on.
    AutocompleteCancellationCachePolicy cancellationCachePolicyForClear(const std::optional<std::string>& surfaceID) const;
    // Active, not suspended, with a rendered plan.
    bool hasVisibleRenderedDisplay() const;

    // ---------------------------------------------------------------------------------------------
    // Proving surface reads against the state (AutocompleteSession+SurfaceReads.cpp).

    ProofResult prove(const SharedText& surfaceDraft, SuggestionSurfaceProofKind proofKind, ActiveSuggestion& active) const;
    ActiveSurfaceProofReconciliationResult reconcileActiveSurfaceOnlyProof(const SuggestionSurfaceState& surface,
                                                                           ActiveSuggestion& active,
                                                                           const ActiveSurfaceDisplayReadiness& displayReadiness) const;
    ActiveSurfaceProofReconciliationResult reconcileActiveSurfaceProofState(
        const std::optional<WritingAutocompleteContract>& writing, const SuggestionSurfaceState& surface,
        ActiveSuggestion& active, const ActiveSurfaceDisplayReadiness& displayReadiness) const;
    // The same with a present contract, which is not copied into an optional.
    ActiveSurfaceProofReconciliationResult reconcileActiveSurfaceProofState(
        const WritingAutocompleteContract& writing, const SuggestionSurfaceState& surface,
        ActiveSuggestion& active, const ActiveSurfaceDisplayReadiness& displayReadiness) const;
    ActiveWritingProofMatch activeWritingProofMatch(const WritingAutocompleteContract& writing,
                                                    const SuggestionSurfaceState& surface, const ActiveSuggestion& active) const;
    // Whether the state already agrees with this contract and read.
    bool currentStateMatches(const WritingAutocompleteContract& writing, const SuggestionSurfaceState& surface) const;
    // The update that ends the session's work when the contract does not belong to the read or
    // was built for another draft; none when it is usable.
    std::optional<AutocompleteSessionUpdate> invalidWritingSurfaceUpdate(const WritingAutocompleteContract& writing,
                                                                         const SuggestionSurfaceState& surface);

    // ---------------------------------------------------------------------------------------------
    // Initial requests from a writing contract (AutocompleteSession+InitialSuggestion.cpp).

    // A field whose draft is blank: drop the work, keep a matching silent request, or start one.
    AutocompleteSessionUpdate updateEmptyDraft(const WritingAutocompleteContract& writing, const SuggestionSurfaceState& surface);
    // A draft on a surface that cannot show a suggestion: keep the model work aligned, show nothing.
    AutocompleteSessionUpdate updateNonDisplayReadyDraft(const WritingAutocompleteContract& writing,
                                                         const SuggestionSurfaceState& surface);
    // Keeps a silent request or held answer in step with an empty field; none when it does not apply.
    std::optional<AutocompleteSessionUpdate> updateEmptySurfaceProof(const SuggestionSurfaceState& surface);

    // ---------------------------------------------------------------------------------------------
    // Hidden initial candidates (AutocompleteSession+InitialSuggestion.cpp).

    bool hiddenInitialCanPromoteLater(const HiddenInitialCandidate& hidden, std::string_view promptUserDraft,
                                      const std::optional<std::string>& promptContextFrameID,
                                      const SuggestionSurfaceState& surface,
                                      const AutocompleteGenerationPolicy& generationPolicy) const;

    // ---------------------------------------------------------------------------------------------
    // The surface update (AutocompleteSession+SurfaceReads.cpp; the branches of a pending initial
    // request in AutocompleteSession+Update.cpp).

    // Re-checks the session against a fresh read that comes without a writing contract. Trusted
    // appended text is what the system knows was typed onto the state's draft (a projected keystroke).
    AutocompleteSessionUpdate updateSurface(const SuggestionSurfaceState& surface);
    AutocompleteSessionUpdate updateSurface(const SuggestionSurfaceState& surface,
                                            const std::optional<std::string>& trustedAppendedText);

    // ---------------------------------------------------------------------------------------------
    // Interactions (AutocompleteSession+Display.cpp).

    // Applies one interaction with the given proof.
    AutocompleteSessionUpdate handle(const SuggestionInteraction& interaction,
                                     const std::optional<SuggestionSurfaceState>& surfaceProof);

    // ---------------------------------------------------------------------------------------------
    // Keystrokes (AutocompleteSession+Keystrokes.cpp).

    // Remembers the mutation, then projects the key onto the state it concerns.
    AutocompleteSessionUpdate handleKeystroke(const SuggestionInteraction::Keystroke& keystroke,
                                              const std::optional<SuggestionSurfaceState>& surfaceProof);
    // The proof a keystroke's text mutation is remembered against: only one of the keystroke's own field.
    std::optional<SuggestionSurfaceState> keystrokeMutationSurface(
        const SuggestionInteraction::Keystroke& keystroke, const std::optional<SuggestionSurfaceState>& surfaceProof) const;
    // The constraints of the pending or active work on that surface; none when idle or elsewhere.
    std::optional<WritingPromptProjectionConstraints> promptProjectionConstraints(std::string_view surfaceID) const;

    // ---------------------------------------------------------------------------------------------
    // Ghost-text edits and manual edits (AutocompleteSession+Keystrokes.cpp).

    using TextEditUpdate = InteractionUpdate;
    struct AcknowledgedAcceptance {
        std::string pendingAcceptedText;
        std::string manualSuffix;
        bool operator==(const AcknowledgedAcceptance&) const = default;
    };

    // ---------------------------------------------------------------------------------------------
    // Tab acceptance (AutocompleteSession+TabAcceptance.cpp).

    // The text an acceptance report adds to what the suggestion already took as accepted.
    struct AcceptanceDelta {
        std::string text;
        bool operator==(const AcceptanceDelta&) const = default;
    };
    std::optional<AutocompletePreparedAcceptance> prepareAcceptance(const SuggestionSurfaceState& surfaceProof,
                                                                    const SuggestionAcceptanceToken& expectedToken);
    bool canPrepareAcceptance(const SuggestionSurfaceState& surfaceProof,
                              const SuggestionAcceptanceToken& expectedToken) const;
    AutocompleteSessionUpdate handleAcceptanceInjectionFailed(const std::optional<SuggestionSurfaceState>& surfaceProof,
                                                              std::string_view reason, bool afterVisualCommit);
    AutocompleteSessionUpdate handleAcceptancePreparationFailed(const std::optional<SuggestionSurfaceState>& surfaceProof,
                                                                std::string_view reason);
    AutocompleteSessionUpdate handleAcceptanceInjectionNotAttempted(
        const std::optional<SuggestionSurfaceState>& surfaceProof, std::string_view reason);

    // ---------------------------------------------------------------------------------------------
    // Model streaming: streamed prefixes, completed chunks and failures of the initial request and
    // of top-ups (AutocompleteSession+ModelAnswers.cpp, the top-up's in AutocompleteSession+TopUp.cpp).

    // Whether the owner should keep delivering streamed prefixes of this request.
    bool shouldObserveModelProgress(uint64_t requestID) const;
    // A streamed proven prefix, dispatched by state.
    AutocompleteSessionUpdate receive(const AutocompleteProvenModelPrefix& prefix);
    // A completed model answer, dispatched by state.
    AutocompleteSessionUpdate receive(const AutocompleteModelChunk& chunk);
    // A request that ended without an answer: released, never retried; proven text stays.
    AutocompleteSessionUpdate fail(const AutocompleteModelRequest& request);

    // Fits the suggestion and gives it the next display identifier when its visible key changed.
    AutocompleteSuggestionFitOutcome rotateDisplayIdentityIfVisibleSuggestionChanged(
        const std::optional<AutocompleteVisibleSuggestionKey>& previous, ActiveSuggestion& active);

    // ---------------------------------------------------------------------------------------------
    // Surface reads and their settlement (AutocompleteSession+SurfaceReads.cpp). The reasons are
    // the caller's diagnostics; no returned value carries them.

    // The draft a read of the surface should show; none when idle or working on another surface.
    std::optional<SharedText> expectedDraftForSurfaceRefresh(std::string_view surfaceID) const;
    bool hasPendingSurfaceTextMutationRead() const;
    // While the system's own text change awaits its read, a plain refresh waits too.
    bool shouldDeferSurfaceProofRefreshForPendingTextMutation() const;
    // Starts a new settlement episode for placement and geometry.
    void beginSurfaceProofRefresh();
    AutocompleteSurfaceRefreshDecision textMutationSurfaceReadDecision(const SuggestionSurfaceState& surface,
                                                                       const std::optional<std::string>& clearSurfaceID,
                                                                       std::string_view reason);
    // A read that found no surface: retried while the system's own change of it is pending,
    // otherwise the surface is given up at once.
    AutocompleteSurfaceRefreshDecision surfaceReadMissingDecision(const std::optional<std::string>& clearSurfaceID,
                                                                  std::string_view reason);
    AutocompleteSurfaceRefreshDecision placementReadinessDecision(const SuggestionSurfaceState& surface,
                                                                  const std::optional<std::string>& clearSurfaceID,
                                                                  std::string_view reason);
    AutocompleteSurfaceRefreshDecision geometryStabilityDecision(const std::optional<SuggestionSurfaceState>& previous,
                                                                 const SuggestionSurfaceState& current,
                                                                 const std::optional<std::string>& clearSurfaceID,
                                                                 std::string_view reason);
    // Clears, forgets all settlement, and keeps an active suggestion suspended until a proof.
    AutocompleteSessionUpdate handleSurfaceProofUnavailable(const std::optional<std::string>& clearSurfaceID,
                                                            std::string_view reason);

    // ---------------------------------------------------------------------------------------------
    // Restoration of consumed suggestion text (AutocompleteSession+TabAcceptance.cpp).

    struct RestorationOutcome {
        RestorableConsumptionKind source = RestorableConsumptionKind::manualGhost;
        // The request the restoration took out of the chunk model states.
        std::optional<uint64_t> invalidatedModelRequestID{};

        bool operator==(const RestorationOutcome&) const = default;
    };
    // A backward deletion of exactly the newest consumed text puts it back; takes a display
    // identifier. None: not a restoration, and `active` may be partly rewritten.
    std::optional<RestorationOutcome> restoreDeletedBackwardText(std::string_view text, const AutocompleteTextEdit& edit,
                                                                 ActiveSuggestion& active);

    // ---------------------------------------------------------------------------------------------
    // Proof matching (AutocompleteSession+SurfaceReads.cpp; render bookkeeping, in
    // AutocompleteSession+TabAcceptance.cpp, is all in the session rules).

    // A read of another observation of the field's surroundings than the pending or active work's.
    bool currentCandidateObservationMatches(const SuggestionSurfaceState& surface) const;
    struct InsertionProjection {
        std::string promptUserDraft;
        std::string insertedText;

        bool operator==(const InsertionProjection&) const = default;
    };

    // ---------------------------------------------------------------------------------------------
    // Stored fields.

    AutocompleteSessionConfiguration configuration;
    // Shared by every copy of the session; never null.
    std::shared_ptr<AutocompleteTextMeasuring> textMeasurer;
    State state = State::idle();
    uint64_t nextRequestID = 1;
    uint64_t nextDisplayID = 1;
    uint64_t nextSessionGeneratedOpportunityID = 1;
    uint64_t nextPhysicalDisplayOperationID = 1;
    uint64_t nextFullContextRecoveryObligationID = 1;
    std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation{};
    std::optional<SuggestionOpportunity> suggestionOpportunity{};
    AutocompletePhysicalDisplayLedger physicalDisplayLedger{};
    AutocompleteSurfaceRefreshCoordinator surfaceRefreshCoordinator;

    bool operator==(const AutocompleteSession&) const = default;

private:
    // The roads behind the entry points, reached only from the session's own sources.

    // Replaces whatever the session held by a new initial request for the contract and the surface.
    AutocompleteSessionUpdate startInitialRequest(const WritingAutocompleteContract& writing,
                                                  const SuggestionSurfaceState& surface, InitialRequestStart start);
    // A new, visible initial request: the given decisions, then "model.initialRequest".
    AutocompleteSessionUpdate startNewInitialRequest(const WritingAutocompleteContract& writing,
                                                     const SuggestionSurfaceState& surface,
                                                     AutocompleteCancellationCachePolicy cancellationCachePolicy,
                                                     std::string clearSurfaceID, std::optional<SuggestionPlacement> placement,
                                                     bool displaySuspendedUntilSurfaceProof,
                                                     std::vector<AutocompleteSessionDecision> decisions = {});
    // The update road of a waiting request and of an active suggestion, for a display-ready surface.
    AutocompleteSessionUpdate updateWaitingInitial(const WritingAutocompleteContract& writing,
                                                   const SuggestionSurfaceState& surface, const WaitingInitial& waiting,
                                                   const SuggestionPlacement& placement);
    AutocompleteSessionUpdate updateActive(const WritingAutocompleteContract& writing, const SuggestionSurfaceState& surface,
                                           ActiveSuggestion active, const SuggestionPlacement& placement);
    // The new active suggestion for a candidate of the waiting request, fitted; takes the next
    // opportunity and display identifiers.
    InitialCandidatePromotion promoteInitialCandidate(const WaitingInitial& waiting, const NormalizedModelChunk& chunk,
                                                      Chunk0ModelState modelState);
    // Shows the retained admitted prefix of a waiting request once display is possible.
    std::optional<AutocompleteSessionUpdate> promoteRetainedInitialPrefixIfReady(
        const WaitingInitial& waiting, std::vector<AutocompleteSessionDecision> decisions);
    AutocompleteModelRequest makeModelRequest(const ModelRequestPrompt& prompt);
    DisplayCandidateOutcome displayCandidateOutcome(const ActiveSuggestion& active, const AutocompleteSuggestionFitOutcome& fit) const;
    AutocompleteSessionUpdate invalidWritingContractUpdate(const WritingAutocompleteContract& writing,
                                                           const SuggestionSurfaceState& surface, std::string_view reason);
    AutocompleteSessionUpdate startSilentInitialRequest(const WritingAutocompleteContract& writing,
                                                        const SuggestionSurfaceState& surface,
                                                        const std::optional<std::string>& clearSurfaceID);
    // Whether a pending record's request still extends the contract: the same prompt prefix, a user
    // draft that begins with the request's, the same frame, context revision, fallback and policy.
    bool promptContextMatches(const WritingAutocompleteContract& writing, const WaitingInitial& waiting) const;
    bool promptContextMatches(const WritingAutocompleteContract& writing, const HiddenInitialCandidate& hidden) const;
    AutocompleteSessionUpdate updateActiveNonDisplayReadyDraft(const WritingAutocompleteContract& writing,
                                                               const SuggestionSurfaceState& surface, ActiveSuggestion active);
    AutocompleteSessionUpdate promoteOrRestartHiddenInitial(const HiddenInitialCandidate& hidden,
                                                            const WritingAutocompleteContract& writing,
                                                            const SuggestionSurfaceState& surface,
                                                            const SuggestionPlacement& placement);
    std::optional<AutocompleteSessionUpdate> promoteHiddenInitialIfReady(
        const HiddenInitialCandidate& hidden, std::string_view prompt, std::string_view promptUserDraft,
        const std::optional<std::string>& promptContextFrameID, const AutocompleteGenerationPolicy& generationPolicy,
        const SuggestionSurfaceState& surface, const SuggestionPlacement& placement);
    // Replaces a held answer the typed text no longer supports by a request for the given prompt,
    // keeping the candidate's prompt context. A missing placement suspends the new request's display.
    AutocompleteSessionUpdate restartDivergedHiddenInitial(const HiddenInitialCandidate& hidden, std::string_view prompt,
                                                           std::string_view promptUserDraft,
                                                           const SuggestionSurfaceState& surface,
                                                           const std::optional<SuggestionPlacement>& placement);
    // Issues the anchored record's request in place of the running one, keeping the cache, and
    // clears the replaced state's surface.
    AutocompleteSessionUpdate startReanchoredInitialRequest(const WaitingInitial& anchored, std::string clearSurfaceID,
                                                            std::vector<AutocompleteSessionDecision> decisions);
    // The branches for a waiting request and a held answer; the record is a copy of the state's.
    AutocompleteSessionUpdate updateWaitingInitialSurface(WaitingInitial waiting, const SuggestionSurfaceState& surface,
                                                          const std::optional<std::string>& trustedAppendedText);
    AutocompleteSessionUpdate updateHiddenInitialSurface(HiddenInitialCandidate hidden, const SuggestionSurfaceState& surface,
                                                         const std::optional<std::string>& trustedAppendedText);
    // The branch for an active suggestion: the read is reconciled on a copy of the state's record.
    AutocompleteSessionUpdate updateActiveSurface(const ActiveSuggestion& stored, const SuggestionSurfaceState& surface);
    // The terminal end of an active suggestion. The reason and outcome are not recorded.
    AutocompleteSessionUpdate terminalHardClear(const ActiveSuggestion& active, std::string_view reason,
                                                std::string_view outcome);
    // Marks a confirmed render, or confirms the plan frozen by an acceptance in flight.
    AutocompleteSessionUpdate handleDisplayRendered(const SuggestionInteraction::DisplayRendered& rendered);
    // Ends the suggestion during an acceptance; otherwise hides the plan until a proof or drops it.
    AutocompleteSessionUpdate handleDisplayRenderRejected(const SuggestionInteraction::DisplayRenderRejected& rejected);
    AutocompleteSessionUpdate handleWaitingInitialKeystroke(const SuggestionInteraction::Keystroke& keystroke,
                                                            const WaitingInitial& waiting);
    AutocompleteSessionUpdate handleActiveKeystroke(const SuggestionInteraction::Keystroke& keystroke, ActiveSuggestion active);
    // A keystroke on the field of a hidden initial candidate; none when it cannot be projected and
    // the surface is to be preserved.
    std::optional<AutocompleteSessionUpdate> handleProjectedInitialKeystroke(const SuggestionInteraction::Keystroke& keystroke,
                                                                             uint64_t currentRevisionId,
                                                                             std::string_view beforeDraft,
                                                                             const SuggestionSurfaceState& currentSurfaceProof);
    // Forgets the refresh coordinator's pending state and goes idle, asking for a full-context read.
    AutocompleteSessionUpdate unsupportedProjectionReset(const std::string& surfaceID);
    // The typed text and count are not recorded.
    AutocompleteSessionUpdate cancelUnprojectableInitialKeystroke(const std::string& surfaceID,
                                                                  const std::optional<std::string>& insertedText,
                                                                  int64_t deletedCount);
    // The reason is not recorded.
    AutocompleteSessionUpdate clearAfterDeleteCatchUp(const std::string& surfaceID, const SuggestionSurfaceState& surfaceProof,
                                                      std::string_view reason);
    std::optional<AutocompleteSessionUpdate> idleKeystrokeCatchUp(const SuggestionInteraction::Keystroke& keystroke,
                                                                  const std::optional<SuggestionSurfaceState>& surfaceProof);
    std::optional<AutocompleteSessionUpdate> startProjectedInitialRequestAfterInvisibleSuggestionTyping(
        std::string_view insertedText, const AutocompleteTextEdit& edit, const ActiveSuggestion& active,
        const std::optional<SuggestionSurfaceState>& surfaceProof);
    InteractionUpdate handleTextEditInteraction(const AutocompleteTextEdit& edit,
                                                const std::optional<SuggestionSurfaceState>& surfaceProof);
    TextEditUpdate handleTextEdit(const AutocompleteTextEdit& edit, ActiveSuggestion& active, bool allowsReversibleGhostEdit);
    // Typed text taken off the front of the ghost text; takes a display identifier. False may leave
    // `active` partly rewritten.
    bool consumeManualInsertion(std::string_view text, const AutocompleteTextEdit& edit, ActiveSuggestion& active);
    std::optional<InteractionUpdate> handleBoundaryWhitespaceCollapsedSurfaceTextChange(const SuggestionSurfaceState& before,
                                                                                        const SuggestionSurfaceState& after);
    // A new initial request from the suggestion's own prompt and surface proof, with the waiting
    // record holding it; takes a request identifier.
    WaitingInitial waitingOnSuggestionPrompt(const ActiveSuggestion& active);
    // Restarts from the suggestion's prompt when nothing is left of it, else refits it (with a top-up
    // when the policy asks). The text and restoration source are not recorded.
    AutocompleteSessionUpdate finishManualEdit(ActiveSuggestion&& active, std::string decisionName, std::string_view text,
                                               std::optional<RestorableConsumptionKind> restorationSource,
                                               std::optional<uint64_t> invalidatedModelRequestID);
    bool applyAcceptanceSurfaceProof(const SuggestionSurfaceState& proof, ActiveSuggestion& active,
                                     bool allowsPreparedOlderRevision) const;
    bool canAccept(const SuggestionInteraction& interaction, const SuggestionSurfaceState& surfaceProof) const;
    AutocompleteSessionUpdate handleAcceptedRenderedPrefix(const SuggestionInteraction::AcceptedRenderedPrefix& accepted,
                                                           const std::optional<SuggestionSurfaceState>& surfaceProof);
    // Issues the waiting request again for the waiting record's current prompt.
    AutocompleteSessionUpdate reanchorWaitingInitial(const WaitingInitial& waiting,
                                                     AutocompleteModelSchedulingPolicy schedulingPolicy,
                                                     AutocompleteCancellationCachePolicy cachePolicy,
                                                     std::vector<AutocompleteSessionDecision> decisions);
    AutocompleteSessionUpdate receiveWaitingInitial(const AutocompleteModelChunk& chunk, const WaitingInitial& waiting);
    // The active suggestion's own initial request. The suggestion is a working copy: the operations
    // store it themselves when they keep a change.
    AutocompleteSessionUpdate receiveActiveInitialProgress(const AutocompleteProvenModelPrefix& prefix, ActiveSuggestion active);
    AutocompleteSessionUpdate receiveActiveInitial(const AutocompleteModelChunk& chunk, ActiveSuggestion active);
    // The active suggestion's top-up (working copies, as above).
    AutocompleteSessionUpdate receiveActiveTopUpProgress(const AutocompleteProvenModelPrefix& prefix, ActiveSuggestion active);
    AutocompleteSessionUpdate receiveActiveTopUp(const AutocompleteModelChunk& chunk, ActiveSuggestion active);
    AutocompleteSurfaceRefreshDecision surfaceRefreshDecision(const AutocompleteSurfaceRefreshCommand& command,
                                                              const std::optional<std::string>& clearSurfaceID,
                                                              std::string_view reason);
    void invalidateModelOwnershipAndSuspendDisplayUntilSurfaceProof();
};

}  // namespace corvaline
