#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AutoComplete/Display/AutocompletePhysicalDisplayLedger.h"
#include "AutoComplete/Display/AutocompleteSuggestionFitOutcome.h"
#include "AutoComplete/Policy/AutocompleteCandidateExtent.h"
#include "AutoComplete/Policy/AutocompleteSurfaceRefreshPolicy.h"
#include "AutoComplete/Session/AutocompleteFullContextRecoveryObligation.h"
#include "AutoComplete/Session/AutocompleteModelChunk.h"
#include "AutoComplete/Session/AutocompleteModelRequest.h"
#include "AutoComplete/Session/AutocompleteSessionConfiguration.h"
#include "AutoComplete/Session/AutocompleteSessionRecords.h"
#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "AutoComplete/Session/AutocompleteTextEdit.h"
#include "AutoComplete/Session/AutocompleteTextMeasuring.h"
#include "AutoComplete/Session/SuggestionOpportunity.h"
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
// and so on).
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
    using ActiveSuggestion = AutocompleteSessionRecords::ActiveSuggestion;
    using State = AutocompleteSessionRecords::State;
    using ProgressiveEvidenceHoldReason = AutocompleteSessionRecords::ProgressiveEvidenceHoldReason;
    using ProgressiveLifecycleHoldReason = AutocompleteSessionRecords::ProgressiveLifecycleHoldReason;
    using ProgressiveHoldReason = AutocompleteSessionRecords::ProgressiveHoldReason;
    using InitialProgressEvaluation = AutocompleteSessionRecords::InitialProgressEvaluation;
    using InitialChunkReconciliation = AutocompleteSessionRecords::InitialChunkReconciliation;
    using InitialCandidatePromotion = AutocompleteSessionRecords::InitialCandidatePromotion;
    using ModelChunkSlot = AutocompleteSessionRecords::ModelChunkSlot;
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
};

}  // namespace corvaline
