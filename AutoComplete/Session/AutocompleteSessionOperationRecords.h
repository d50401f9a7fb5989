#pragma once

// The records of the session's operations: what judging a streamed prefix, reconciling a chunk,
// choosing a top-up, resolving the display and matching a surface proof return on their way to
// the session's update. Only the session's own sources and its tests take them apart; the
// session's class (AutocompleteSessionCore.h) only declares them, so that the sources that merely
// drive a session do not compile their cases.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AutoComplete/Session/AutocompleteSessionStateRecords.h"

namespace corvaline::AutocompleteSessionRecords {

// ---------------------------------------------------------------------------------------------
// Records of the initial candidate while waiting.

// Why a streamed prefix is held (diagnostic).
struct ProgressiveHoldReason {
    struct CandidateQuality {
        AutocompleteCandidateQualityRejectionReason reason;
        bool operator==(const CandidateQuality&) const = default;
    };
    struct OpenQualityRule {
        AutocompleteCandidateQualityRule rule;
        bool operator==(const OpenQualityRule&) const = default;
    };
    struct Evidence {
        ProgressiveEvidenceHoldReason reason;
        bool operator==(const Evidence&) const = default;
    };
    struct Fit {
        bool operator==(const Fit&) const = default;
    };
    struct Lifecycle {
        ProgressiveLifecycleHoldReason reason;
        bool operator==(const Lifecycle&) const = default;
    };
    CaseVariant<CandidateQuality, OpenQualityRule, Evidence, Fit, Lifecycle> value;

    static ProgressiveHoldReason candidateQuality(AutocompleteCandidateQualityRejectionReason reason);
    static ProgressiveHoldReason openQualityRule(AutocompleteCandidateQualityRule rule);
    static ProgressiveHoldReason evidence(ProgressiveEvidenceHoldReason reason);
    static ProgressiveHoldReason fit();
    static ProgressiveHoldReason lifecycle(ProgressiveLifecycleHoldReason reason);
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const ProgressiveHoldReason&) const = default;
};

// How one streamed prefix of the waiting request is judged.
struct InitialProgressEvaluation {
    // Retain the prefix (absent: keep the retained one as it is).
    struct Held {
        std::optional<ProvenInitialPrefix> prefix;
        ProgressiveHoldReason reason;
        bool operator==(const Held&) const = default;
    };
    // The request must be issued again for the current prompt.
    struct Restart {
        std::string reason;
        std::vector<AutocompleteSessionDecision> decisions;
        bool operator==(const Restart&) const = default;
    };
    // The text to show, with the prefix and its admission.
    struct Candidate {
        NormalizedModelChunk chunk;
        ProvenInitialPrefix prefix;
        std::vector<AutocompleteSessionDecision> decisions;
        bool operator==(const Candidate&) const = default;
    };
    CaseVariant<Held, Restart, Candidate> value;

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const InitialProgressEvaluation&) const = default;
};

// A model text cut down by what was typed since the request, or refused.
struct InitialChunkReconciliation {
    struct Reconciled {
        NormalizedModelChunk chunk;
        std::vector<AutocompleteSessionDecision> decisions;
        bool operator==(const Reconciled&) const = default;
    };
    struct Dropped {
        std::string reason;
        std::vector<AutocompleteSessionDecision> decisions;
        bool operator==(const Dropped&) const = default;
    };
    CaseVariant<Reconciled, Dropped> value;

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const InitialChunkReconciliation&) const = default;
};

// A new active suggestion built from a waiting record and a candidate, with its fit.
struct InitialCandidatePromotion {
    ActiveSuggestion active;
    AutocompleteSuggestionFitOutcome fittedOutcome;
};

// ---------------------------------------------------------------------------------------------
// Records of the chunk hand-over and top-ups.

// A chunk reconciled with text typed since its request.
struct InFlightChunkReconciliation {
    // The typed text is a prefix of the chunk; what follows it, absent when nothing does.
    struct Remaining {
        std::optional<NormalizedModelChunk> chunk;
        bool operator==(const Remaining&) const = default;
    };
    struct TypedPastChunk {
        bool operator==(const TypedPastChunk&) const = default;
    };
    struct Diverged {
        bool operator==(const Diverged&) const = default;
    };
    CaseVariant<Remaining, TypedPastChunk, Diverged> value;

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const InFlightChunkReconciliation&) const = default;
};

struct TopUpPolicyEvaluation {
    bool shouldRequest = false;
    TopUpPolicyReason decisionReason = TopUpPolicyReason::noFittedSuggestion;
    // Present whenever the fit alone would call for more text.
    std::optional<TopUpPolicyReason> triggerReason{};
    std::optional<AutocompleteSuggestionFitStopReason> fitStopReason{};
    std::optional<AutocompleteSuggestionFitUnavailableReason> fitUnavailableReason{};
    // Characters of the inline source the fitted text leaves out, of the source, and units fitted.
    std::optional<int64_t> remainingInlineTextLength{};
    std::optional<int64_t> sourceInlineTextLength{};
    std::optional<int64_t> acceptanceUnitCount{};
    bool hadChunk1 = false;
    bool hadInFlightTopUp = false;
    int64_t remainingInlineTextThreshold = topUpRemainingInlineTextThreshold;

    bool operator==(const TopUpPolicyEvaluation&) const = default;
};

struct TopUpPolicyResult {
    std::optional<AutocompleteModelRequest> request{};
    TopUpPolicyEvaluation evaluation{};

    bool operator==(const TopUpPolicyResult&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Records of display resolution.

struct DisplayResolutionOutcome {
    struct CandidateUnavailable {
        DisplayCandidateUnavailableReason reason;
        bool operator==(const CandidateUnavailable&) const = default;
    };
    struct InFlightAcceptance {
        bool operator==(const InFlightAcceptance&) const = default;
    };
    struct SurfaceProofNotRenderable {
        bool operator==(const SurfaceProofNotRenderable&) const = default;
    };
    struct Displayable {
        bool operator==(const Displayable&) const = default;
    };
    CaseVariant<CandidateUnavailable, InFlightAcceptance, SurfaceProofNotRenderable, Displayable> value;

    static DisplayResolutionOutcome candidateUnavailable(DisplayCandidateUnavailableReason reason);
    static DisplayResolutionOutcome inFlightAcceptance();
    static DisplayResolutionOutcome surfaceProofNotRenderable();
    static DisplayResolutionOutcome displayable();
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool isCandidateUnavailable(DisplayCandidateUnavailableReason reason) const {
        const CandidateUnavailable* unavailable = as<CandidateUnavailable>();
        return unavailable && unavailable->reason == reason;
    }

    bool operator==(const DisplayResolutionOutcome&) const = default;
};

struct DisplayResolution {
    AutocompleteDisplayUpdate display;
    std::vector<AutocompleteSessionDecision> decisions;
    DisplayResolutionOutcome outcome;

    bool operator==(const DisplayResolution&) const = default;
};

struct DisplayCandidate {
    SuggestionDisplayPlan contract;
    int64_t acceptedUnitCount = 0;
    AutocompleteFittedSuggestion fittedSuggestion;
    // Empty as built.
    std::map<std::string, std::string> fields{};

    bool operator==(const DisplayCandidate&) const = default;
};

struct DisplayCandidateOutcome {
    struct Candidate {
        DisplayCandidate candidate;
        bool operator==(const Candidate&) const = default;
    };
    struct Unavailable {
        DisplayCandidateUnavailableReason reason;
        std::vector<AutocompleteSessionDecision> decisions;
        bool operator==(const Unavailable&) const = default;
    };
    CaseVariant<Candidate, Unavailable> value;

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const DisplayCandidateOutcome&) const = default;
};

// What the common finishing step is told besides the suggestion itself.
struct FinishArguments {
    std::optional<AutocompleteModelRequest> modelRequest{};
    AutocompleteModelSchedulingPolicy modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest;
    AutocompleteCancellationCachePolicy cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache;
    std::optional<std::string> clearSurfaceID{};
    // Absent: the suggestion is fitted afresh from its chunks.
    std::optional<AutocompleteSuggestionFitOutcome> fittedOutcome{};
    // Counts as a set preservation flag for this one update.
    bool preserveTabCaptureDuringTopUpGap = false;
    std::optional<AutocompleteReadScope> requiredReadScopeOverride{};
    std::optional<AutocompleteTabCaptureUpdate> tabCaptureOverride{};
    AutocompleteExactPhysicalAcceptanceSettlement exactPhysicalAcceptanceSettlement =
        AutocompleteExactPhysicalAcceptanceSettlement::unchanged();
    // Come first in the update.
    std::vector<AutocompleteSessionDecision> decisions{};
};

// ---------------------------------------------------------------------------------------------
// Records of surface-proof matching.

// Where the suggestion may be shown: a ready placement on a surface that can inject, or nowhere.
struct ActiveSurfaceDisplayReadiness {
    struct Ready {
        SuggestionPlacement placement;
        bool operator==(const Ready&) const = default;
    };
    struct NotReady {
        bool operator==(const NotReady&) const = default;
    };
    CaseVariant<Ready, NotReady> value;

    static ActiveSurfaceDisplayReadiness ready(SuggestionPlacement placement);
    static ActiveSurfaceDisplayReadiness notReady();
    // Ready with the surface's placement when it is ready and the surface can inject.
    static ActiveSurfaceDisplayReadiness of(const SuggestionSurfaceState& surface);
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const ActiveSurfaceDisplayReadiness&) const = default;
};

struct ActiveSurfaceProofReconciliation {
    // The suggestion after proving and before the read was folded in.
    ActiveSuggestion displayComparisonBaseline;
    SuggestionSurfaceState resolvedSurfaceProof;
    std::vector<AutocompleteSessionDecision> writingMatchDecisions;
    bool revisionChanged = false;
    bool placementChanged = false;
    bool wasDisplaySuspended = false;

    bool operator==(const ActiveSurfaceProofReconciliation&) const = default;
};

struct ActiveSurfaceProofReconciliationResult {
    struct DifferentSurface {
        std::string clearSurfaceID;
        bool operator==(const DifferentSurface&) const = default;
    };
    struct Proven {
        ActiveSurfaceProofReconciliation reconciliation;
        bool operator==(const Proven&) const = default;
    };
    struct StaleRevision {
        bool operator==(const StaleRevision&) const = default;
    };
    struct ProofFailed {
        bool operator==(const ProofFailed&) const = default;
    };
    struct WaitingForFullProof {
        bool operator==(const WaitingForFullProof&) const = default;
    };
    struct WritingMismatch {
        bool operator==(const WritingMismatch&) const = default;
    };
    CaseVariant<DifferentSurface, Proven, StaleRevision, ProofFailed, WaitingForFullProof, WritingMismatch> value;

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const ActiveSurfaceProofReconciliationResult&) const = default;
};

}  // namespace corvaline::AutocompleteSessionRecords

namespace corvaline {

extern template class CaseVariant<
    AutocompleteSessionRecords::ProgressiveHoldReason::CandidateQuality,
    AutocompleteSessionRecords::ProgressiveHoldReason::OpenQualityRule,
    AutocompleteSessionRecords::ProgressiveHoldReason::Evidence,
    AutocompleteSessionRecords::ProgressiveHoldReason::Fit,
    AutocompleteSessionRecords::ProgressiveHoldReason::Lifecycle>;
extern template class CaseVariant<
    AutocompleteSessionRecords::InitialProgressEvaluation::Held,
    AutocompleteSessionRecords::InitialProgressEvaluation::Restart,
    AutocompleteSessionRecords::InitialProgressEvaluation::Candidate>;
extern template class CaseVariant<
    AutocompleteSessionRecords::InitialChunkReconciliation::Reconciled,
    AutocompleteSessionRecords::InitialChunkReconciliation::Dropped>;
extern template class CaseVariant<
    AutocompleteSessionRecords::InFlightChunkReconciliation::Remaining,
    AutocompleteSessionRecords::InFlightChunkReconciliation::TypedPastChunk,
    AutocompleteSessionRecords::InFlightChunkReconciliation::Diverged>;
extern template class CaseVariant<
    AutocompleteSessionRecords::DisplayResolutionOutcome::CandidateUnavailable,
    AutocompleteSessionRecords::DisplayResolutionOutcome::InFlightAcceptance,
    AutocompleteSessionRecords::DisplayResolutionOutcome::SurfaceProofNotRenderable,
    AutocompleteSessionRecords::DisplayResolutionOutcome::Displayable>;
extern template class CaseVariant<
    AutocompleteSessionRecords::DisplayCandidateOutcome::Candidate,
    AutocompleteSessionRecords::DisplayCandidateOutcome::Unavailable>;
extern template class CaseVariant<
    AutocompleteSessionRecords::ActiveSurfaceDisplayReadiness::Ready,
    AutocompleteSessionRecords::ActiveSurfaceDisplayReadiness::NotReady>;
extern template class CaseVariant<
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::DifferentSurface,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::Proven,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::StaleRevision,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::ProofFailed,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::WaitingForFullProof,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::WritingMismatch>;

}  // namespace corvaline
