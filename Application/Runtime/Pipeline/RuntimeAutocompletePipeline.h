#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Application/Runtime/Pipeline/RuntimeAutocompletePipelineMutationResult.h"
#include "Application/Runtime/Pipeline/RuntimeHostTextMutationCommitFence.h"
#include "Application/Runtime/Pipeline/RuntimeSurfaceContracts.h"
#include "Application/Runtime/Pipeline/StableWritingProjectionRefreshPolicy.h"
#include "Application/Runtime/Pipeline/WritingProjectionLeaseRevalidationRequirement.h"
#include "AutoComplete/Session/AutocompleteFullContextRecoveryObligation.h"
#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "AutoComplete/Session/AutocompleteSurfaceRefreshCommand.h"
#include "Platform/Core/Concurrency/Async.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// What the runtime coordinator drives a product pipeline through, without knowing the product:
// a full read reaches it as RuntimeSurfaceContracts, the app's product read behind its interface.
//
// Main thread only. Every `shouldApply` is a main-thread closure the implementation may ask
// several times whether its caller still wants the result applied.
class RuntimeAutocompletePipeline {
public:
    using Contracts = RuntimeSurfaceContracts;
    using ShouldApply = std::function<bool()>;
    using WritingProjectionLeaseExpirationHandler =
        std::function<void(const WritingProjectionLeaseRevalidationRequirement& requirement)>;

    virtual ~RuntimeAutocompletePipeline() = default;

    virtual AutocompleteReadScope preferredReadScope() const = 0;
    // Grows each time the pipeline asks for a new full-context read.
    virtual uint64_t fullContextReadRequestGeneration() const = 0;
    virtual std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation() const = 0;
    virtual std::optional<SuggestionSurfaceState> currentSurfaceProof() const = 0;
    virtual void setWritingProjectionLeaseExpirationHandler(WritingProjectionLeaseExpirationHandler handler) = 0;
    // Whether the pipeline still waits for this very requirement.
    virtual bool writingProjectionLeaseRevalidationIsRequired(
        const WritingProjectionLeaseRevalidationRequirement& requirement) = 0;

    // A full read.
    virtual Async<RuntimeAutocompletePipelineMutationResult> update(
        Contracts contracts, std::optional<SuggestionInteraction> interaction,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) = 0;
    // A surface-only read.
    virtual Async<RuntimeAutocompletePipelineMutationResult> refreshSurface(
        SuggestionSurfaceState surface, StableWritingProjectionRefreshPolicy stableWritingProjectionPolicy,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) = 0;

    // Whether a surface-proof refresh must wait for the text-mutation read the session expects.
    virtual bool shouldDeferSurfaceProofRefreshForPendingTextMutation() = 0;
    virtual Async<void> beginSurfaceProofRefresh(ShouldApply shouldApply) = 0;

    // The surface-read decisions: nothing when the commit fence no longer held.
    virtual Async<std::optional<AutocompleteSurfaceRefreshCommand>> textMutationSurfaceReadDecision(
        SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) = 0;
    virtual Async<std::optional<AutocompleteSurfaceRefreshCommand>> surfaceReadMissingDecision(
        std::optional<std::string> clearSurfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) = 0;
    virtual Async<std::optional<AutocompleteSurfaceRefreshCommand>> placementReadinessDecision(
        SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) = 0;
    virtual Async<std::optional<AutocompleteSurfaceRefreshCommand>> geometryStabilityDecision(
        std::optional<SuggestionSurfaceState> previous, SuggestionSurfaceState current,
        std::optional<std::string> clearSurfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) = 0;
};

}  // namespace corvaline
