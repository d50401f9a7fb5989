#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "AutoComplete/Display/AutocompleteFittedSuggestion.h"
#include "AutoComplete/Display/AutocompleteSuggestionFitOutcome.h"
#include "AutoComplete/Policy/AutocompleteCandidateExtent.h"
#include "AutoComplete/Policy/AutocompleteCandidateQualityEvaluation.h"
#include "AutoComplete/Policy/AutocompleteCandidateQualityRejectionReason.h"
#include "AutoComplete/Policy/AutocompleteCandidateQualityRule.h"
#include "AutoComplete/Policy/AutocompleteScopedTokenEvidence.h"
#include "AutoComplete/Session/AutocompleteModelRequest.h"
#include "AutoComplete/Session/AutocompletePromptText.h"
#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "AutoComplete/Session/SuggestionOpportunity.h"
#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/SharedText.h"
#include "SuggestionHandoff/SuggestionAcceptanceToken.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "WritingAutocompleteContracts/WritingPromptCapacityFallback.h"
#include "WritingAutocompleteContracts/WritingPromptProjectionConstraints.h"

namespace corvaline::AutocompleteSessionRecords {

// The records of the session's state, and the names of the records of its operations
// (AutocompleteSessionOperationRecords.h defines them; AutocompleteSessionRecords.h has both). They
// are the session's nested types (`AutocompleteSession::ActiveSuggestion` and so on) and are
// declared here, outside the session, only so that each is complete where the next one uses it.

// ---------------------------------------------------------------------------------------------
// Records of the session's state.

// Where a chunk's token evidence came from.
enum class ModelChunkFactsSource {
    unavailable,
    modelChunk,
    hiddenChunk,
    inheritedFromTypedAheadChunk,
    inheritedFromHiddenChunk,
    inheritedFromAcceptedChunk,
    inheritedFromManualGhost,
    modelProvenPrefix,
    restorationAggregate,
};

// Carries nothing; every value equals every other.
struct DiagnosticRequestID {
    bool operator==(const DiagnosticRequestID&) const = default;
};

// A model answer cut and judged for display.
struct NormalizedModelChunk {
    std::string text{};
    std::optional<AutocompleteScopedTokenEvidence> facts{};
    ModelChunkFactsSource factsSource = ModelChunkFactsSource::unavailable;
    AutocompleteCandidateQualityEvaluation quality{};

    bool operator==(const NormalizedModelChunk&) const = default;
};

// The context a streamed prefix was admitted in, with the candidate made from it.
struct ProvenInitialPrefixAdmission {
    SharedText prompt{};
    SharedText promptUserDraft{};
    std::optional<std::string> promptContextFrameID{};
    std::optional<uint64_t> surroundingContextObservationRevision{};
    SharedText draft{};
    NormalizedModelChunk chunk{};

    bool operator==(const ProvenInitialPrefixAdmission&) const = default;
};

// The newest streamed prefix of an initial request, byte for byte as generated.
struct ProvenInitialPrefix {
    uint64_t requestID = 0;
    std::string rawText{};
    std::optional<ProvenInitialPrefixAdmission> admission{};

    bool operator==(const ProvenInitialPrefix&) const = default;
};

struct ProvenTopUpPrefix {
    uint64_t requestID = 0;
    std::string rawText{};
    std::optional<std::string> admittedText{};

    bool operator==(const ProvenTopUpPrefix&) const = default;
};

// What an initial request's prompt was built from: the prompt's prefix and user draft, the
// context frame and surrounding-context observation it saw, and the surface draft it assumes.
// It never changes after the request starts and follows the request when its suggestion shows.
struct InitialRequestPromptContext {
    SharedText promptPrefix{};
    SharedText promptUserDraft{};
    std::optional<std::string> promptContextFrameID{};
    std::optional<uint64_t> surroundingContextObservationRevision{};
    SharedText surfaceDraft{};

    bool operator==(const InitialRequestPromptContext&) const = default;
};

// An initial request still running while its suggestion is already active.
struct InFlightInitialChunk {
    AutocompleteModelRequest request{};
    InitialRequestPromptContext requestContext{};
    ProvenInitialPrefix provenPrefix{};

    bool operator==(const InFlightInitialChunk&) const = default;
};

// A running top-up request and what it continues.
struct InFlightTopUp {
    AutocompleteModelRequest request{};
    // The draft the request assumes.
    SharedText requestSurfaceDraft{};
    // The user draft the request's prompt was built on.
    SharedText requestPromptUserDraft{};
    std::optional<ProvenTopUpPrefix> provenPrefix{};

    bool operator==(const InFlightTopUp&) const = default;
};

struct Chunk0ModelState {
    struct InFlightInitial {
        InFlightInitialChunk chunk;
        bool operator==(const InFlightInitial&) const = default;
    };
    // A top-up promoted into chunk 0.
    struct InFlightTopUp {
        AutocompleteSessionRecords::InFlightTopUp topUp;
        bool operator==(const InFlightTopUp&) const = default;
    };
    struct Completed {
        bool operator==(const Completed&) const = default;
    };
    // The text came from proven prefixes of a request that never delivered its completed answer.
    struct ProvenPrefixWithoutCompletedAnchor {
        bool operator==(const ProvenPrefixWithoutCompletedAnchor&) const = default;
    };
    CaseVariant<InFlightInitial, InFlightTopUp, Completed, ProvenPrefixWithoutCompletedAnchor> value;

    static Chunk0ModelState inFlightInitial(InFlightInitialChunk chunk);
    static Chunk0ModelState inFlightTopUp(AutocompleteSessionRecords::InFlightTopUp topUp);
    static Chunk0ModelState completed();
    static Chunk0ModelState provenPrefixWithoutCompletedAnchor();
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    template <class Case> Case* as() { return std::get_if<Case>(&value); }

    bool operator==(const Chunk0ModelState&) const = default;
};

struct Chunk1ModelState {
    struct InFlightTopUp {
        AutocompleteSessionRecords::InFlightTopUp topUp;
        bool operator==(const InFlightTopUp&) const = default;
    };
    struct Absent {
        bool operator==(const Absent&) const = default;
    };
    struct Completed {
        bool operator==(const Completed&) const = default;
    };
    struct ProvenPrefixWithoutCompletedAnchor {
        bool operator==(const ProvenPrefixWithoutCompletedAnchor&) const = default;
    };
    CaseVariant<InFlightTopUp, Absent, Completed, ProvenPrefixWithoutCompletedAnchor> value;

    static Chunk1ModelState inFlightTopUp(AutocompleteSessionRecords::InFlightTopUp topUp);
    static Chunk1ModelState absent();
    static Chunk1ModelState completed();
    static Chunk1ModelState provenPrefixWithoutCompletedAnchor();
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    template <class Case> Case* as() { return std::get_if<Case>(&value); }

    bool operator==(const Chunk1ModelState&) const = default;
};

// One entry of the append-only authorization ledger.
struct AuthorizedAcceptanceUnit {
    // The unit as authorized; never changed.
    std::string originalText{};
    // The part consumed so far.
    std::string consumedPrefix{};

    // `originalText` without `consumedPrefix` in front; the whole text when that is not its prefix.
    std::string remainingText() const { return std::string(remainingView()); }
    std::string_view remainingView() const;

    bool operator==(const AuthorizedAcceptanceUnit&) const = default;
};

// The session's own record of one display.
struct DisplayPlan {
    uint64_t displayID = 0;
    std::string surfaceID{};
    uint64_t revisionId = 0;
    AutocompletePromptText basePrompt{};
    SharedText expectedDraft{};
    std::string suggestionText{};
    std::vector<std::string> acceptanceUnits{};
    SuggestionPlacement fittedPlacement{};
    double requiredInlineWidth = 0;
    // Units of this plan already accepted.
    int64_t acceptedUnitCount = 0;

    // The first n units joined; absent when n is negative or beyond the units.
    std::optional<std::string> acceptedText(int64_t through) const;
    // Whether a hand-off plan is exactly this plan with the token for its next unit (the
    // token's dispatch readiness does not take part).
    bool exactlyMatches(const SuggestionDisplayPlan& plan) const;

    // The surface identifier as an ordinary string, texts and units byte for byte.
    bool operator==(const DisplayPlan& other) const;
};

// The display frozen while one Tab acceptance is being typed.
struct InFlightAcceptance {
    DisplayPlan displayPlan{};
    std::optional<std::string> localVisibleSuggestionText{};
    std::optional<std::string> authorizedVisibleSuggestionText{};
    SuggestionSurfaceState surfaceProof{};

    bool operator==(const InFlightAcceptance&) const = default;
};

enum class RestorableConsumptionKind {
    tabAcceptance,
    manualGhost,
};

struct RestorableSuggestionChunk {
    std::string text{};
    std::optional<AutocompleteScopedTokenEvidence> facts{};
    ModelChunkFactsSource factsSource = ModelChunkFactsSource::unavailable;

    bool operator==(const RestorableSuggestionChunk&) const = default;
};

// What restoring a consumed piece must undo in the chunk layout.
struct RestorableChunkTransition {
    // The piece was the whole of chunk 0 and chunk 1 was promoted behind it.
    struct RestorePromotedChunk1 {
        RestorableSuggestionChunk chunk1;
        Chunk0ModelState originalChunk0ModelState;
        bool operator==(const RestorePromotedChunk1&) const = default;
    };
    // The piece was the whole of a completed chunk 0 with no chunk 1.
    struct RestoreBeforeCompletedSuccessor {
        Chunk0ModelState originalChunk0ModelState;
        bool operator==(const RestoreBeforeCompletedSuccessor&) const = default;
    };
    // The piece was the front of chunk 0, or all of a chunk 0 still in flight or proven-prefix only.
    struct PrependToCurrentChunk {
        bool operator==(const PrependToCurrentChunk&) const = default;
    };
    CaseVariant<RestorePromotedChunk1, RestoreBeforeCompletedSuccessor, PrependToCurrentChunk> value;

    static RestorableChunkTransition restorePromotedChunk1(RestorableSuggestionChunk chunk1,
                                                           Chunk0ModelState originalChunk0ModelState);
    static RestorableChunkTransition restoreBeforeCompletedSuccessor(Chunk0ModelState originalChunk0ModelState);
    static RestorableChunkTransition prependToCurrentChunk();
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const RestorableChunkTransition&) const = default;
};

// One consumed piece that a deletion can give back.
struct RestorableConsumedSuggestionSegment {
    // Never empty.
    std::string text{};
    // The evidence of exactly this piece.
    std::optional<AutocompleteScopedTokenEvidence> facts{};
    ModelChunkFactsSource factsSource = ModelChunkFactsSource::unavailable;
    RestorableConsumptionKind consumptionKind = RestorableConsumptionKind::tabAcceptance;
    RestorableChunkTransition chunkTransition = RestorableChunkTransition::prependToCurrentChunk();

    bool operator==(const RestorableConsumedSuggestionSegment&) const = default;
};

// An initial model request runs and nothing of it is shown yet. Fields marked fixed never
// change after creation; the others follow the newest accepted surface.
struct WaitingInitial {
    std::string surfaceID{};  // fixed
    uint64_t revisionId = 0;
    SharedText draft{};
    SharedText prompt{};
    SharedText promptUserDraft{};
    std::optional<WritingPromptCapacityFallback> promptCapacityFallback{};
    WritingPromptProjectionConstraints promptProjectionConstraints{};
    AutocompleteGenerationPolicy generationPolicy{};
    // The caret placement when the surface was display-ready.
    std::optional<SuggestionPlacement> placement{};
    SuggestionSurfaceState surfaceProof{};
    // Nothing may be shown until a fresh surface proof arrives.
    bool displaySuspendedUntilSurfaceProof = false;
    // Started for an empty field; shows nothing by itself.
    bool isSilent = false;                         // fixed
    AutocompleteModelRequest request{};            // fixed
    InitialRequestPromptContext requestContext{};  // fixed
    std::optional<ProvenInitialPrefix> inFlightProvenPrefix{};

    bool operator==(const WaitingInitial&) const = default;
};

// An initial answer kept hidden until the surface can show it.
struct HiddenInitialCandidate {
    std::string surfaceID{};  // fixed
    uint64_t revisionId = 0;
    SharedText draft{};
    SharedText prompt{};
    SharedText promptUserDraft{};
    std::optional<std::string> promptContextFrameID{};                // fixed
    std::optional<uint64_t> surroundingContextObservationRevision{};  // fixed
    std::optional<WritingPromptCapacityFallback> promptCapacityFallback{};
    WritingPromptProjectionConstraints promptProjectionConstraints{};
    AutocompleteGenerationPolicy generationPolicy{};
    std::optional<SuggestionPlacement> placement{};
    SuggestionSurfaceState surfaceProof{};
    // The request it answers.
    SharedText requestPromptPrefix{};
    SharedText requestPrompt{};
    uint64_t requestID = 0;
    SharedText requestPromptUserDraft{};
    // The answer, normalized against `chunkPromptUserDraft`.
    SharedText chunkPromptUserDraft{};
    std::string chunk{};
    std::optional<AutocompleteScopedTokenEvidence> chunkFacts{};
    ModelChunkFactsSource chunkFactsSource = ModelChunkFactsSource::unavailable;

    bool operator==(const HiddenInitialCandidate&) const = default;
};

// One slot of a suggestion's text: the model text, the evidence it was judged on and the
// request behind it. Chunk 0 always has a text (possibly empty); chunk 1 only once a top-up
// produced one, though its request may run before.
struct ModelChunk0 {
    std::string text{};
    std::optional<AutocompleteScopedTokenEvidence> facts{};
    ModelChunkFactsSource factsSource = ModelChunkFactsSource::unavailable;
    Chunk0ModelState modelState = Chunk0ModelState::completed();

    bool operator==(const ModelChunk0&) const = default;
};

struct ModelChunk1 {
    std::optional<std::string> text{};
    std::optional<AutocompleteScopedTokenEvidence> facts{};
    std::optional<ModelChunkFactsSource> factsSource{};
    Chunk1ModelState modelState = Chunk1ModelState::absent();

    bool operator==(const ModelChunk1&) const = default;
};

// The prompt a suggestion continues: its prefix, the user draft after it (including text accepted
// by Tab) and the prompt text itself. The text is the prefix followed by the user draft, except for
// a suggestion promoted from an answer whose own prompt was built apart (`withSeparateText`); text
// accepted into it extends both alike, and only rebuilding the user draft joins them again.
class ActiveBasePrompt final {
public:
    ActiveBasePrompt() = default;
    static ActiveBasePrompt joined(SharedText prefix, SharedText userDraft);
    static ActiveBasePrompt withSeparateText(SharedText text, SharedText prefix, SharedText userDraft);

    // The prompt joined into one text; joined on first use after a change.
    const SharedText& text() const { return text_.text(); }
    // The prompt as its parts, for holders that keep or compare it without reading it whole.
    const AutocompletePromptText& promptText() const { return text_; }
    const SharedText& prefix() const { return prefix_; }
    const SharedText& userDraft() const { return userDraft_; }
    // The text is exactly the prefix followed by the user draft.
    bool isJoined() const;

    // Accepted text extends the user draft and the text alike. `extendedDraft`, a text the
    // caller holds that may already be the user draft followed by the accepted text, becomes the
    // user draft when it is, instead of a copy of the draft being made.
    void append(std::string_view accepted, const SharedText* extendedDraft = nullptr);
    // The user draft becomes `userDraft` and the text the prefix followed by it.
    void setUserDraftJoined(SharedText userDraft);

    bool operator==(const ActiveBasePrompt&) const = default;

private:
    AutocompletePromptText text_;
    SharedText prefix_;
    SharedText userDraft_;
};

// A text derived from two others, kept while both are the same texts, so that a text read on
// every keystroke is not built again each time. Copies keep it; it takes no part in equality.
class DerivedTextCache final {
public:
    // `derive(a, b)`, derived again only when `a` is no longer the same buffer or `b` changed.
    template <class Derive>
    const SharedText& get(const SharedText& a, std::string_view b, Derive&& derive) const {
        if (!value_ || !(a.sharesBufferWith(a_) || (a.empty() && a_.empty())) || b != b_) {
            value_ = derive(a, b);
            a_ = a;
            b_ = std::string(b);
        }
        return *value_;
    }
    // Keeps `value` as what `derive(a, b)` gives; the caller knows it is.
    void set(const SharedText& a, std::string_view b, SharedText value) const {
        value_ = std::move(value);
        a_ = a;
        b_ = std::string(b);
    }
    bool operator==(const DerivedTextCache&) const { return true; }

private:
    mutable SharedText a_;
    mutable std::string b_;
    mutable std::optional<SharedText> value_;
};

// A suggestion, shown or ready to be shown.
// The visible suggestion text Tab may take: always the ledger's remaining text, or absent when
// nothing remains. Only the suggestion's own ledger operations set it.
class AuthorizedVisibleSuggestionText final {
public:
    AuthorizedVisibleSuggestionText() = default;
    const std::optional<std::string>& value() const { return text_; }
    bool operator==(const AuthorizedVisibleSuggestionText&) const = default;

private:
    friend struct ActiveSuggestion;
    std::optional<std::string> text_;
};

struct ActiveSuggestion {
    AutocompleteOpportunityID opportunityID = AutocompleteOpportunityID::sessionGenerated(0);  // fixed
    DiagnosticRequestID originatingRequestID{};                                                // fixed
    std::string surfaceID{};                                                                   // fixed
    // Newest surface revision the suggestion is proven against.
    uint64_t revisionId = 0;
    ActiveBasePrompt basePrompt{};
    std::optional<std::string> promptContextFrameID{};                // fixed
    std::optional<uint64_t> surroundingContextObservationRevision{};  // fixed
    std::optional<WritingPromptCapacityFallback> promptCapacityFallback{};
    WritingPromptProjectionConstraints promptProjectionConstraints{};
    AutocompleteGenerationPolicy generationPolicy{};
    // The surface draft of the newest proof.
    SharedText lastProvenDraft{};
    // Accepted by Tab, not yet seen in a surface proof.
    std::string pendingAcceptedText{};
    uint64_t displayID = 0;
    SuggestionPlacement placement{};
    SuggestionSurfaceState surfaceProof{};
    bool displaySuspendedUntilSurfaceProof = false;
    // The text still ahead of the caret: chunk 0 first, then the top-up continuation.
    ModelChunk0 chunk0{};
    // A top-up proved that chunk 0 ends on a lexical boundary.
    bool chunk0TerminalBoundaryProvenByTopUp = false;
    ModelChunk1 chunk1{};
    SharedText modelContinuationOriginPrompt{};  // fixed
    // Everything consumed from the model candidate so far.
    std::string logicalCandidateConsumedPrefix{};
    // Newest plan handed out for display.
    std::optional<DisplayPlan> latestDisplayPlan{};
    // Plan whose render the surface confirmed, or the plan frozen by an acceptance in flight.
    std::optional<DisplayPlan> renderedDisplayPlan{};
    // Earlier plans, kept to recognise late render results; at most 4, oldest first.
    std::vector<DisplayPlan> retiredDisplayPlans{};
    std::optional<SharedText> furthestOfferedPrompt{};
    // Suggestion text the user typed by hand.
    std::string manuallyConsumedText{};
    // Consumed pieces in consumption order.
    std::vector<RestorableConsumedSuggestionSegment> restorableConsumedSegments{};
    std::optional<std::string> localVisibleSuggestionText{};
    std::vector<AuthorizedAcceptanceUnit> authorizationLedger{};
    bool isReconcilingAuthorizationText = false;
    // Set through setAuthorizedVisibleSuggestionText and the ledger operations only.
    AuthorizedVisibleSuggestionText authorizedVisibleSuggestionText{};
    std::optional<uint64_t> locallyAcceptableDisplayID{};
    std::optional<DisplayPlan> locallyAcceptableDisplayPlan{};
    std::optional<InFlightAcceptance> inFlightAcceptance{};
    // Tab capture stays armed until the top-up is displayed.
    bool preserveTabCaptureUntilTopUpDisplay = false;
    DerivedTextCache expectedDraftCache{};
    DerivedTextCache originUserDraftCache{};

    // The draft a proof of the field is expected to show: `lastProvenDraft` + `pendingAcceptedText`.
    SharedText expectedDraft() const;
    // Whether `draft` is the expected draft, compared in place; a match is kept as the expectation.
    bool isExpectedDraft(const SharedText& draft) const;
    // The user draft of `modelContinuationOriginPrompt`: the origin without the prompt's prefix, or
    // the prompt's own user draft when the origin does not start with it.
    const SharedText& modelContinuationOriginUserDraft() const;

    // The ledger. It only ever grows by extension; what Tab may inject is always read from it.
    std::string remainingAuthorizedText() const;
    void appendRemainingAuthorizedText(std::string& text) const;
    // Whether the remaining authorized text begins with `text`, without joining it.
    bool remainingAuthorizedTextBeginsWith(std::string_view text) const;
    std::vector<std::string> remainingAuthorizedAcceptanceUnits() const;
    std::optional<std::string> nextAuthorizedAcceptanceUnit() const;
    // Consumes text from the front of the remaining authorized text; false changes nothing.
    bool consumeAuthorizedPrefix(std::string_view text);
    // Gives consumed text back, from the end; false changes nothing.
    bool restoreAuthorizedSuffix(std::string_view text);
    // Appends the units; nothing when the list is empty or holds an empty unit. The kind and
    // display are not kept.
    void appendAuthorizedUnits(const std::vector<std::string>& units, std::string_view kind, uint64_t displayID);
    // Authorizes the units of a rendered plan when they extend what is authorized (or repeat a
    // prefix of it); a contradicting plan is refused and nothing changes.
    bool authorizeRenderedUnits(const std::vector<std::string>& units, uint64_t displayID);
    // Stores the value, then replaces it by the ledger's remaining text (absent when empty).
    void setAuthorizedVisibleSuggestionText(std::optional<std::string> text);
    // The suggestion ran out of proven text that no completed answer anchors.
    bool exhaustedProgressivePrefixWithoutAnchor() const;
    // Chunk 1 goes, with its facts and model state.
    void clearChunk1();

    bool operator==(const ActiveSuggestion&) const = default;

private:
    void reconcileAuthorizedVisibleSuggestionText();
};

struct State {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    CaseVariant<WaitingInitial, HiddenInitialCandidate, ActiveSuggestion, Idle> value;

    static State waitingInitial(WaitingInitial waiting);
    static State hiddenInitial(HiddenInitialCandidate hidden);
    static State active(ActiveSuggestion active);
    static State idle();
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    template <class Case> Case* as() { return std::get_if<Case>(&value); }

    bool operator==(const State&) const = default;
};

// How a new initial request is started: what to clear, the cache policy of the replaced request,
// the waiting record's display flags, and the update's decisions.
struct InitialRequestStart {
    AutocompleteCancellationCachePolicy cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache;
    std::optional<std::string> clearSurfaceID{};
    std::optional<SuggestionPlacement> placement{};
    bool displaySuspendedUntilSurfaceProof = false;
    bool isSilent = false;
    std::vector<AutocompleteSessionDecision> decisions{};
};

// ---------------------------------------------------------------------------------------------
// Records of the session's operations, defined in AutocompleteSessionOperationRecords.h.

struct ProgressiveHoldReason;
struct InitialProgressEvaluation;
struct InitialChunkReconciliation;
struct InitialCandidatePromotion;
struct InFlightChunkReconciliation;
struct TopUpPolicyEvaluation;
struct TopUpPolicyResult;
struct DisplayResolutionOutcome;
struct DisplayResolution;
struct DisplayCandidate;
struct DisplayCandidateOutcome;
struct FinishArguments;
struct ActiveSurfaceDisplayReadiness;
struct ActiveSurfaceProofReconciliation;
struct ActiveSurfaceProofReconciliationResult;

// ---------------------------------------------------------------------------------------------
// Records of the initial candidate while waiting.

enum class ProgressiveEvidenceHoldReason {
    invalidProvenPrefixInvariant,
    exactScopeLostDuringBoundaryProjection,
};

enum class ProgressiveLifecycleHoldReason {
    silentInitial,
    surfaceDisplayNotReady,
    typedAheadAwaitingMoreBytes,
    boundaryProjectionProducedNoText,
    requestOwnedChunkAwaitingConsumedPrefix,
    requestOwnedChunkNoLongerExtendsPrompt,
    requestOwnedChunkDivergedFromConsumedPrefix,
};

// ---------------------------------------------------------------------------------------------
// Records of the chunk hand-over and top-ups.

enum class ModelChunkSlot {
    chunk0,
    chunk1,
};

// Why a top-up is or is not requested; the first five are triggers.
enum class TopUpPolicyReason {
    fittedInlineExhausted,
    unprovenFinalLexicalBoundary,
    progressiveSafetyLimit,
    widthLimitedNearExhausted,
    visibleUnitLimitedNearExhausted,
    noFittedSuggestion,
    bufferedInlineRemainderAvailable,
    fitStopReasonNotEligible,
    chunk1AlreadyAvailable,
    topUpAlreadyInFlight,
    chunk0Incomplete,
};

// A fit with at most this many characters of inline text left may still call for a top-up.
inline constexpr int64_t topUpRemainingInlineTextThreshold = 12;

// ---------------------------------------------------------------------------------------------
// Records of display resolution.

enum class DisplayCandidateUnavailableReason {
    noFittedSuggestion,
    invalidDisplayPlan,
};

// ---------------------------------------------------------------------------------------------
// Records of surface-proof matching.

enum class ProofResult {
    failed,               // the read contradicts the suggestion
    waitingForFullProof,  // consistent so far, but accepted text is still missing
    proven,
};

enum class ActiveWritingProofMatch {
    exact,
    boundaryWhitespaceProjection,
    continuationPromptReframe,
    mismatch,
};

// ---------------------------------------------------------------------------------------------
// Records of interaction handling.

// Whether an interaction was handled, and the update it gave.
struct InteractionUpdate {
    bool wasHandled = false;
    AutocompleteSessionUpdate update{};

    bool operator==(const InteractionUpdate&) const = default;
};

std::string_view name(ModelChunkFactsSource source);
std::string_view name(TopUpPolicyReason reason);

}  // namespace corvaline::AutocompleteSessionRecords

namespace corvaline {

extern template class CaseVariant<
    AutocompleteSessionRecords::Chunk0ModelState::InFlightInitial,
    AutocompleteSessionRecords::Chunk0ModelState::InFlightTopUp,
    AutocompleteSessionRecords::Chunk0ModelState::Completed,
    AutocompleteSessionRecords::Chunk0ModelState::ProvenPrefixWithoutCompletedAnchor>;
extern template class CaseVariant<
    AutocompleteSessionRecords::Chunk1ModelState::InFlightTopUp,
    AutocompleteSessionRecords::Chunk1ModelState::Absent,
    AutocompleteSessionRecords::Chunk1ModelState::Completed,
    AutocompleteSessionRecords::Chunk1ModelState::ProvenPrefixWithoutCompletedAnchor>;
extern template class CaseVariant<
    AutocompleteSessionRecords::RestorableChunkTransition::RestorePromotedChunk1,
    AutocompleteSessionRecords::RestorableChunkTransition::RestoreBeforeCompletedSuccessor,
    AutocompleteSessionRecords::RestorableChunkTransition::PrependToCurrentChunk>;
extern template class CaseVariant<
    AutocompleteSessionRecords::WaitingInitial, AutocompleteSessionRecords::HiddenInitialCandidate,
    AutocompleteSessionRecords::ActiveSuggestion, AutocompleteSessionRecords::State::Idle>;
}  // namespace corvaline
