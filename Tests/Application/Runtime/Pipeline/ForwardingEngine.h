#pragma once

// A real autocomplete pipeline behind the engine interface, for tests that watch or hold some of
// the runtime's calls into it: a test derives, overrides the calls it records and calls the base.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteEngine.h"

namespace corvaline::testing {

class ForwardingEngine : public RuntimeAutocompleteEngine {
public:
    explicit ForwardingEngine(std::shared_ptr<AutocompletePipeline> inner) : inner_(std::move(inner)) {}

    const std::shared_ptr<AutocompletePipeline>& inner() const { return inner_; }

    AutocompleteReadScope preferredReadScope() const override { return inner_->preferredReadScope(); }
    uint64_t fullContextReadRequestGeneration() const override { return inner_->fullContextReadRequestGeneration(); }
    const std::optional<AutocompleteFullContextRecoveryObligation>& fullContextRecoveryObligation() const override {
        return inner_->fullContextRecoveryObligation();
    }
    const std::optional<SuggestionSurfaceState>& currentSurfaceProof() const override { return inner_->currentSurfaceProof(); }
    void setWritingProjectionLeaseExpirationHandler(WritingProjectionLeaseExpirationHandler handler) override {
        inner_->setWritingProjectionLeaseExpirationHandler(std::move(handler));
    }
    bool writingProjectionLeaseRevalidationIsRequired(const WritingProjectionLeaseRevalidationRequirement& requirement) override {
        return inner_->writingProjectionLeaseRevalidationIsRequired(requirement);
    }
    bool writingProjectionLeaseAllowsAcceptance(std::string_view surfaceID) override {
        return inner_->writingProjectionLeaseAllowsAcceptance(surfaceID);
    }
    Async<RuntimeAutocompletePipelineMutationResult> update(WritingAutocompleteContract writing, SuggestionSurfaceState surface,
                                                            std::optional<SuggestionInteraction> interaction,
                                                            std::optional<RuntimeHostTextMutationCommitFence> commitFence,
                                                            ShouldApply shouldApply) override {
        return inner_->update(std::move(writing), std::move(surface), std::move(interaction), std::move(commitFence),
                              std::move(shouldApply));
    }
    Async<RuntimeAutocompletePipelineMutationResult> handleProductWritingContractUnavailable(
        std::optional<std::string> surfaceID, std::string reason, std::optional<RuntimeHostTextMutationCommitFence> commitFence,
        ShouldApply shouldApply) override {
        return inner_->handleProductWritingContractUnavailable(std::move(surfaceID), std::move(reason), std::move(commitFence),
                                                               std::move(shouldApply));
    }
    Async<RuntimeAutocompletePipelineMutationResult> refreshSurface(SuggestionSurfaceState surface,
                                                                    StableWritingProjectionRefreshPolicy policy,
                                                                    std::optional<RuntimeHostTextMutationCommitFence> commitFence,
                                                                    ShouldApply shouldApply) override {
        return inner_->refreshSurface(std::move(surface), policy, std::move(commitFence), std::move(shouldApply));
    }
    bool shouldDeferSurfaceProofRefreshForPendingTextMutation() const override {
        return inner_->shouldDeferSurfaceProofRefreshForPendingTextMutation();
    }
    Async<void> beginSurfaceProofRefresh(ShouldApply shouldApply) override {
        return inner_->beginSurfaceProofRefresh(std::move(shouldApply));
    }
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> textMutationSurfaceReadDecision(
        SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override {
        return inner_->textMutationSurfaceReadDecision(std::move(surface), std::move(clearSurfaceID), std::move(reason),
                                                       std::move(commitFence), std::move(shouldApply));
    }
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> surfaceReadMissingDecision(
        std::optional<std::string> clearSurfaceID, std::string reason, std::optional<RuntimeHostTextMutationCommitFence> commitFence,
        ShouldApply shouldApply) override {
        return inner_->surfaceReadMissingDecision(std::move(clearSurfaceID), std::move(reason), std::move(commitFence),
                                                  std::move(shouldApply));
    }
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> placementReadinessDecision(
        SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override {
        return inner_->placementReadinessDecision(std::move(surface), std::move(clearSurfaceID), std::move(reason),
                                                  std::move(commitFence), std::move(shouldApply));
    }
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> geometryStabilityDecision(
        std::optional<SuggestionSurfaceState> previous, SuggestionSurfaceState current, std::optional<std::string> clearSurfaceID,
        std::string reason, std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override {
        return inner_->geometryStabilityDecision(std::move(previous), std::move(current), std::move(clearSurfaceID),
                                                 std::move(reason), std::move(commitFence), std::move(shouldApply));
    }
    Async<std::optional<SuggestionSurfaceState>> handleSurfaceInteraction(SuggestionInteraction interaction,
                                                                          std::optional<SuggestionSurfaceState> surfaceProof) override {
        return inner_->handleSurfaceInteraction(std::move(interaction), std::move(surfaceProof));
    }
    Async<bool> handleSurfaceProofUnavailable(std::optional<std::string> surfaceID, std::string reason, bool isTextMutation,
                                              std::optional<AutocompleteAcceptanceStartLease> lease, bool retain) override {
        return inner_->handleSurfaceProofUnavailable(std::move(surfaceID), std::move(reason), isTextMutation, lease, retain);
    }
    void noteSuggestionOpportunity(SuggestionOpportunity opportunity) override {
        inner_->noteSuggestionOpportunity(std::move(opportunity));
    }
    void noteProvenSupportedSurfaceFocus(const AutocompleteIdleModelPreparationToken& token) override {
        inner_->noteProvenSupportedSurfaceFocus(token);
    }
    void setDiagnosticAppBundleId(std::optional<std::string> appBundleId) override {
        inner_->setDiagnosticAppBundleId(std::move(appBundleId));
    }
    Async<std::optional<AutocompleteAcceptanceStartLeaseGuard>> waitUntilAcceptanceCanStart(
        std::string expectedSurfaceID, CurrentnessInvalidation invalidation, ShouldContinue shouldContinue) override {
        return inner_->waitUntilAcceptanceCanStart(std::move(expectedSurfaceID), std::move(invalidation), std::move(shouldContinue));
    }
    void cancelAcceptanceStartReservation(const AutocompleteAcceptanceStartLease& lease) override {
        inner_->cancelAcceptanceStartReservation(lease);
    }
    Async<AutocompleteAcceptanceResult> acceptNext(SuggestionSurfaceState surface, SuggestionAcceptanceToken expectedToken,
                                                   std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                                   std::optional<AutocompleteAcceptanceStartLease> lease,
                                                   CurrentnessInvalidation invalidation, ShouldContinue shouldContinue) override {
        return inner_->acceptNext(std::move(surface), std::move(expectedToken), std::move(postAuthorization), lease,
                                  std::move(invalidation), std::move(shouldContinue));
    }
    bool canAcceptNext(const SuggestionSurfaceState& surface, const SuggestionAcceptanceToken& expectedToken) override {
        return inner_->canAcceptNext(surface, expectedToken);
    }
    void appendTabCaptureUpdateObserver(TabCaptureUpdateHandler observer) override {
        inner_->appendTabCaptureUpdateObserver(std::move(observer));
    }
    Async<bool> reset(std::optional<std::string> surfaceID, std::string reason, ShouldContinue shouldContinue,
                      std::optional<AutocompleteCancellationCachePolicy> cachePolicyOverride) override {
        return inner_->reset(std::move(surfaceID), std::move(reason), std::move(shouldContinue), cachePolicyOverride);
    }
    Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay() override {
        return inner_->clearPhysicalSuggestionDisplay();
    }
    Async<bool> retryDeferredDisplayCommit() override { return inner_->retryDeferredDisplayCommit(); }

private:
    std::shared_ptr<AutocompletePipeline> inner_;
};

}  // namespace corvaline::testing
