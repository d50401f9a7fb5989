#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Application/Runtime/Pipeline/RuntimeHostTextMutationCommitFence.h"
#include "Application/Runtime/Pipeline/WritingProjectionLeaseRevalidationRequirement.h"
#include "AutoComplete/Session/AutocompleteFullContextRecoveryObligation.h"
#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "AutoComplete/Session/AutocompleteSurfaceRefreshCommand.h"
#include "Platform/Core/Concurrency/Async.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// What the runtime coordinator reads and asks of a runtime's autocomplete engine itself, with no
// product in between: the session's read state, the writing projection's lease and the
// surface-read decisions. AutocompletePipeline is the engine; the coordinator's tests stand a
// scripted engine in its place. A full or surface-only read goes through the product
// (RuntimeAutocompletePipeline), which makes the writing contract.
//
// Main thread only. Every `shouldApply` is a main-thread closure the engine may ask several
// times whether its caller still wants the result applied.
class RuntimeAutocompleteEngine {
public:
    using ShouldApply = std::function<bool()>;
    using WritingProjectionLeaseExpirationHandler =
        std::function<void(const WritingProjectionLeaseRevalidationRequirement& requirement)>;

    virtual ~RuntimeAutocompleteEngine() = default;

    virtual AutocompleteReadScope preferredReadScope() const = 0;
    // Grows each time the engine asks for a new full-context read.
    virtual uint64_t fullContextReadRequestGeneration() const = 0;
    virtual const std::optional<AutocompleteFullContextRecoveryObligation>& fullContextRecoveryObligation() const = 0;
    virtual const std::optional<SuggestionSurfaceState>& currentSurfaceProof() const = 0;
    // Replaces the handler, publishes a retained requirement if needed and restarts the lease timer.
    virtual void setWritingProjectionLeaseExpirationHandler(WritingProjectionLeaseExpirationHandler handler) = 0;
    // Whether the engine still waits for this very requirement.
    virtual bool writingProjectionLeaseRevalidationIsRequired(
        const WritingProjectionLeaseRevalidationRequirement& requirement) = 0;

    // Whether a surface-proof refresh must wait for the text-mutation read the session expects.
    virtual bool shouldDeferSurfaceProofRefreshForPendingTextMutation() const = 0;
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
