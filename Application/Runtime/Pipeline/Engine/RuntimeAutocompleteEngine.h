#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Application/Runtime/Pipeline/Engine/AutocompleteAcceptanceResult.h"
#include "Application/Runtime/Pipeline/Engine/AutocompleteAcceptanceStartLease.h"
#include "Application/Runtime/Pipeline/Engine/AutocompleteIdleModelPreparationToken.h"
#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompletePipelineMutationResult.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeHostTextMutationCommitFence.h"
#include "Application/Runtime/Pipeline/Engine/RuntimePhysicalSuggestionClearSettlement.h"
#include "Application/Runtime/Pipeline/Engine/StableWritingProjectionRefreshPolicy.h"
#include "Application/Runtime/Pipeline/Engine/WritingProjectionLeaseRevalidationRequirement.h"
#include "AutoComplete/Session/AutocompleteFullContextRecoveryObligation.h"
#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "AutoComplete/Session/AutocompleteSurfaceRefreshCommand.h"
#include "AutoComplete/Session/SuggestionOpportunity.h"
#include "Platform/Core/Concurrency/Async.h"
#include "SuggestionHandoff/SuggestionAcceptanceCurrentnessInvalidation.h"
#include "SuggestionHandoff/SuggestionAcceptanceToken.h"
#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline {

// The one door from the runtime to an app's autocomplete engine: everything the native runtime
// and its coordinator ask of the session, with no product in between. The app's product only
// turns a full read into the writing contract (RuntimeApp::writingContract) that update() takes.
// AutocompletePipeline is the engine; tests stand a scripted or recording engine in its place.
//
// Main thread only. Every `shouldApply` and `shouldContinue` is a main-thread closure the engine
// may ask several times whether its caller still wants the result applied.
class RuntimeAutocompleteEngine {
public:
    using ShouldApply = std::function<bool()>;
    using ShouldContinue = std::function<bool()>;
    using CurrentnessInvalidation = std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation>;
    using WritingProjectionLeaseExpirationHandler =
        std::function<void(const WritingProjectionLeaseRevalidationRequirement& requirement)>;
    using TabCaptureUpdateHandler = std::function<void(const AutocompleteTabCaptureUpdate& update)>;

    virtual ~RuntimeAutocompleteEngine() = default;

    // ---------------------------------------------------------------------------------------------
    // Read state.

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
    // Whether Tab acceptance on that surface may rely on the current projection.
    virtual bool writingProjectionLeaseAllowsAcceptance(std::string_view surfaceID) = 0;

    // ---------------------------------------------------------------------------------------------
    // Reads handed to the session.

    // A full read's writing contract with the surface it was read with.
    virtual Async<RuntimeAutocompletePipelineMutationResult> update(
        WritingAutocompleteContract writing, SuggestionSurfaceState surface, std::optional<SuggestionInteraction> interaction,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) = 0;
    // A full read the product could make no writing contract of: the session lets go of the field.
    virtual Async<RuntimeAutocompletePipelineMutationResult> handleProductWritingContractUnavailable(
        std::optional<std::string> surfaceID, std::string reason, std::optional<RuntimeHostTextMutationCommitFence> commitFence,
        ShouldApply shouldApply) = 0;
    // A surface-only read.
    virtual Async<RuntimeAutocompletePipelineMutationResult> refreshSurface(
        SuggestionSurfaceState surface, StableWritingProjectionRefreshPolicy stableWritingProjectionPolicy,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) = 0;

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

    // ---------------------------------------------------------------------------------------------
    // Keys, dismissals and the field's loss.

    // Feeds one interaction into the session and commits the result; the committed update's proof.
    virtual Async<std::optional<SuggestionSurfaceState>> handleSurfaceInteraction(
        SuggestionInteraction interaction, std::optional<SuggestionSurfaceState> surfaceProof) = 0;
    // Clears the session for that surface, also on behalf of the holder of the given start lease.
    virtual Async<bool> handleSurfaceProofUnavailable(std::optional<std::string> surfaceID, std::string reason,
                                                      bool isTextMutation,
                                                      std::optional<AutocompleteAcceptanceStartLease> acceptanceStartLease,
                                                      bool retainAcceptanceStartLeaseDuringRecovery) = 0;
    // The session's current opportunity from now on, counted as writing activity.
    virtual void noteSuggestionOpportunity(SuggestionOpportunity opportunity) = 0;
    // A focus proven by a read: the model's idle preparation may begin.
    virtual void noteProvenSupportedSurfaceFocus(const AutocompleteIdleModelPreparationToken& token) = 0;
    // Kept for diagnostics only.
    virtual void setDiagnosticAppBundleId(std::optional<std::string> appBundleId) = 0;

    // ---------------------------------------------------------------------------------------------
    // Tab acceptance.

    virtual Async<std::optional<AutocompleteAcceptanceStartLeaseGuard>> waitUntilAcceptanceCanStart(
        std::string expectedSurfaceID, CurrentnessInvalidation currentnessInvalidation, ShouldContinue shouldContinue) = 0;
    virtual void cancelAcceptanceStartReservation(const AutocompleteAcceptanceStartLease& lease) = 0;
    virtual Async<AutocompleteAcceptanceResult> acceptNext(SuggestionSurfaceState surface, SuggestionAcceptanceToken expectedToken,
                                                           std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                                           std::optional<AutocompleteAcceptanceStartLease> acceptanceStartLease,
                                                           CurrentnessInvalidation currentnessInvalidation,
                                                           ShouldContinue shouldContinue) = 0;
    virtual bool canAcceptNext(const SuggestionSurfaceState& surface, const SuggestionAcceptanceToken& expectedToken) = 0;
    // Observers are called in the order they were added and are never removed.
    virtual void appendTabCaptureUpdateObserver(TabCaptureUpdateHandler observer) = 0;

    // ---------------------------------------------------------------------------------------------
    // Reset and the display.

    // A reset with a cache policy of its own (invalidateCache at a writing-context boundary, so
    // that a model request it cancels also drops the model's cached context).
    virtual Async<bool> reset(std::optional<std::string> surfaceID, std::string reason, ShouldContinue shouldContinue,
                              std::optional<AutocompleteCancellationCachePolicy> cancellationCachePolicyOverride) = 0;
    virtual Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay() = 0;
    virtual Async<bool> retryDeferredDisplayCommit() = 0;
};

}  // namespace corvaline
