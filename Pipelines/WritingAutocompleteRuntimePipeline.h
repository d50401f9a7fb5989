#pragma once

// A product runtime's pipeline: it turns what the app's surface adapter read (the app's surface
// product contract and the engine's view of the field) into the prompt contract the session
// needs, and hands everything else to the runtime's AutocompletePipeline. Product pipelines
// derive from it, supply their writing-contract closure, bundle identifier and namespace, and
// may override any operation.
//
// Main thread only. Create it with std::make_shared: an operation that records after it waited
// holds the pipeline weakly.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Application/Runtime/Pipeline/AutocompleteAcceptanceResult.h"
#include "Application/Runtime/Pipeline/AutocompleteAcceptanceStartLease.h"
#include "Application/Runtime/Pipeline/AutocompleteIdleModelPreparationToken.h"
#include "Application/Runtime/Pipeline/AutocompletePipeline.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompletePipeline.h"
#include "Application/Runtime/Pipeline/RuntimePhysicalSuggestionClearSettlement.h"
#include "AutoComplete/Session/SuggestionOpportunity.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "SuggestionHandoff/SuggestionAcceptanceCurrentnessInvalidation.h"
#include "SuggestionHandoff/SuggestionAcceptanceToken.h"
#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline {

template <class Contract>
class WritingAutocompleteRuntimePipeline
    : public RuntimeAutocompletePipeline<Contract>,
      public std::enable_shared_from_this<WritingAutocompleteRuntimePipeline<Contract>> {
public:
    using ProductContract = Contract;
    using Interface = RuntimeAutocompletePipeline<Contract>;
    using Contracts = typename Interface::Contracts;
    using ShouldApply = typename Interface::ShouldApply;
    using ShouldContinue = std::function<bool()>;
    using WritingProjectionLeaseExpirationHandler = typename Interface::WritingProjectionLeaseExpirationHandler;
    using Fields = std::map<std::string, std::string>;
    // Always makes a contract; a product that can fail to overrides update().
    using MakeWritingContract =
        std::function<WritingAutocompleteContract(const Contracts& contracts, const std::optional<SuggestionInteraction>& interaction)>;
    // An event suffix and its fields, or nothing to record.
    using UpdateDiagnostic = std::function<std::optional<std::pair<std::string, Fields>>(
        const Contracts& contracts, const WritingAutocompleteContract& writing,
        const std::optional<SuggestionInteraction>& interaction)>;
    using CurrentnessInvalidation = std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation>;

    WritingAutocompleteRuntimePipeline(std::shared_ptr<AutocompletePipeline> autocomplete,
                                       std::optional<std::string> appBundleId, std::string diagnosticNamespace,
                                       MakeWritingContract makeWritingContract,
                                       UpdateDiagnostic updateDiagnostic = noUpdateDiagnostic())
        : autocomplete_(std::move(autocomplete)),
          defaultAppBundleId_(std::move(appBundleId)),
          diagnosticNamespace_(std::move(diagnosticNamespace)),
          makeWritingContract_(std::move(makeWritingContract)),
          updateDiagnostic_(updateDiagnostic ? std::move(updateDiagnostic) : noUpdateDiagnostic()) {}

    ~WritingAutocompleteRuntimePipeline() override = default;
    WritingAutocompleteRuntimePipeline(const WritingAutocompleteRuntimePipeline&) = delete;
    WritingAutocompleteRuntimePipeline& operator=(const WritingAutocompleteRuntimePipeline&) = delete;

    static UpdateDiagnostic noUpdateDiagnostic() {
        return [](const Contracts&, const WritingAutocompleteContract&, const std::optional<SuggestionInteraction>&)
                   -> std::optional<std::pair<std::string, Fields>> { return std::nullopt; };
    }

    const std::shared_ptr<AutocompletePipeline>& autocomplete() const { return autocomplete_; }
    const std::optional<std::string>& defaultAppBundleId() const { return defaultAppBundleId_; }
    const std::optional<std::string>& diagnosticAppBundleIdOverride() const { return diagnosticAppBundleIdOverride_; }
    const std::string& diagnosticNamespace() const { return diagnosticNamespace_; }

    // ---------------------------------------------------------------------------------------------
    // What the coordinator reads and asks.

    AutocompleteReadScope preferredReadScope() const override { return autocomplete_->preferredReadScope(); }
    uint64_t fullContextReadRequestGeneration() const override { return autocomplete_->fullContextReadRequestGeneration(); }
    std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation() const override {
        return autocomplete_->fullContextRecoveryObligation();
    }
    std::optional<SuggestionSurfaceState> currentSurfaceProof() const override { return autocomplete_->currentSurfaceProof(); }

    virtual Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay() {
        return autocomplete_->clearPhysicalSuggestionDisplay();
    }

    virtual void noteSuggestionOpportunity(SuggestionOpportunity opportunity) {
        autocomplete_->noteSuggestionOpportunity(std::move(opportunity));
    }

    void setWritingProjectionLeaseExpirationHandler(WritingProjectionLeaseExpirationHandler handler) override {
        autocomplete_->setWritingProjectionLeaseExpirationHandler(std::move(handler));
    }
    bool writingProjectionLeaseRevalidationIsRequired(
        const WritingProjectionLeaseRevalidationRequirement& requirement) override {
        return autocomplete_->writingProjectionLeaseRevalidationIsRequired(requirement);
    }
    virtual bool writingProjectionLeaseAllowsAcceptance(std::string_view surfaceID) {
        return autocomplete_->writingProjectionLeaseAllowsAcceptance(surfaceID);
    }

    // Browser products, whose app varies, name the browser in diagnostics.
    virtual void setDiagnosticAppBundleId(std::optional<std::string> appBundleId) {
        diagnosticAppBundleIdOverride_ = appBundleId;
        autocomplete_->setDiagnosticAppBundleId(std::move(appBundleId));
    }

    // ---------------------------------------------------------------------------------------------
    // Reads handed to the session.

    // A full read: the writing contract is made from it (once, whatever comes after) and the
    // session updated with it.
    Async<RuntimeAutocompletePipelineMutationResult> update(Contracts contracts,
                                                            std::optional<SuggestionInteraction> interaction,
                                                            std::optional<RuntimeHostTextMutationCommitFence> commitFence,
                                                            ShouldApply shouldApply) override {
        CORVALINE_ASSERT_MAIN_THREAD();
        std::shared_ptr<AutocompletePipeline> autocomplete = autocomplete_;
        WritingAutocompleteContract writing = makeWritingContract_(contracts, interaction);
        if (std::optional<std::pair<std::string, Fields>> diagnostic = updateDiagnostic_(contracts, writing, interaction)) {
            record(diagnostic->first, diagnostic->second);
        }
        SuggestionSurfaceState surface = std::move(contracts.suggestionSurface);
        co_return co_await autocomplete->update(std::move(writing), std::move(surface), std::move(interaction),
                                                std::move(commitFence), std::move(shouldApply));
    }

    Async<RuntimeAutocompletePipelineMutationResult> refreshSurface(
        SuggestionSurfaceState surface, StableWritingProjectionRefreshPolicy stableWritingProjectionPolicy,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override {
        record("surfaceRefresh");
        return autocomplete_->refreshSurface(std::move(surface), stableWritingProjectionPolicy, std::move(commitFence),
                                             std::move(shouldApply));
    }

    virtual void noteProvenSupportedSurfaceFocus(const AutocompleteIdleModelPreparationToken& token) {
        autocomplete_->noteProvenSupportedSurfaceFocus(token);
    }

    bool shouldDeferSurfaceProofRefreshForPendingTextMutation() override {
        return autocomplete_->shouldDeferSurfaceProofRefreshForPendingTextMutation();
    }

    virtual Async<bool> retryDeferredDisplayCommit() { return autocomplete_->retryDeferredDisplayCommit(); }

    Async<void> beginSurfaceProofRefresh(ShouldApply shouldApply) override {
        return autocomplete_->beginSurfaceProofRefresh(std::move(shouldApply));
    }

    Async<std::optional<AutocompleteSurfaceRefreshCommand>> textMutationSurfaceReadDecision(
        SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override {
        return autocomplete_->textMutationSurfaceReadDecision(std::move(surface), std::move(clearSurfaceID),
                                                              std::move(reason), std::move(commitFence),
                                                              std::move(shouldApply));
    }
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> surfaceReadMissingDecision(
        std::optional<std::string> clearSurfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override {
        return autocomplete_->surfaceReadMissingDecision(std::move(clearSurfaceID), std::move(reason),
                                                         std::move(commitFence), std::move(shouldApply));
    }
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> placementReadinessDecision(
        SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override {
        return autocomplete_->placementReadinessDecision(std::move(surface), std::move(clearSurfaceID), std::move(reason),
                                                         std::move(commitFence), std::move(shouldApply));
    }
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> geometryStabilityDecision(
        std::optional<SuggestionSurfaceState> previous, SuggestionSurfaceState current,
        std::optional<std::string> clearSurfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override {
        return autocomplete_->geometryStabilityDecision(std::move(previous), std::move(current), std::move(clearSurfaceID),
                                                        std::move(reason), std::move(commitFence), std::move(shouldApply));
    }

    // ---------------------------------------------------------------------------------------------
    // What the runtime adapter calls directly.

    virtual Async<std::optional<SuggestionSurfaceState>> handleSurfaceInteraction(SuggestionInteraction interaction,
                                                                                 SuggestionSurfaceState surfaceProof) {
        record("surfaceInteraction");
        return autocomplete_->handleSurfaceInteraction(std::move(interaction), std::move(surfaceProof));
    }

    // One typed key, with the field as the adapter predicts it afterwards; the prediction is
    // absent when the adapter could not make one, and the session is told so.
    virtual Async<std::optional<SuggestionSurfaceState>> handleKeystroke(
        std::string surfaceID, uint64_t fromRevisionId, uint64_t toRevisionId, std::optional<std::string> insertedText,
        int64_t deletedCount, std::optional<uint64_t> capturedUptimeNanoseconds, SuggestionKeystrokeModifiers modifiers,
        std::optional<SuggestionSurfaceState> projectedSurfaceProof,
        SuggestionKeystrokeProjectionDisplayReadiness projectedDisplayReadiness,
        SuggestionKeystrokeUnsupportedProjectionBehavior unsupportedProjectionBehavior,
        std::optional<SuggestionSurfaceState> surfaceProof) {
        SuggestionInteraction interaction = SuggestionInteraction::keystroke(SuggestionInteraction::Keystroke{
            .surfaceID = std::move(surfaceID),
            .fromRevisionId = fromRevisionId,
            .toRevisionId = toRevisionId,
            .insertedText = std::move(insertedText),
            .deletedCount = deletedCount,
            .capturedUptimeNanoseconds = capturedUptimeNanoseconds,
            .modifiers = modifiers,
            .projectedSurfaceProof = std::move(projectedSurfaceProof),
            .projectedDisplayReadiness = projectedDisplayReadiness,
            .unsupportedProjectionBehavior = unsupportedProjectionBehavior,
        });
        record("surfaceInteraction");
        return autocomplete_->handleSurfaceInteraction(std::move(interaction), std::move(surfaceProof));
    }

    virtual Async<AutocompleteAcceptanceResult> acceptNext(
        SuggestionSurfaceState suggestionSurface, SuggestionAcceptanceToken expectedToken,
        std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
        std::optional<AutocompleteAcceptanceStartLease> acceptanceStartLease,
        CurrentnessInvalidation currentnessInvalidation, ShouldContinue shouldContinue) {
        std::weak_ptr<WritingAutocompleteRuntimePipeline> self = this->weak_from_this();
        std::shared_ptr<AutocompletePipeline> autocomplete = autocomplete_;
        AutocompleteAcceptanceResult result = co_await autocomplete->acceptNext(
            std::move(suggestionSurface), std::move(expectedToken), std::move(postAuthorization), acceptanceStartLease,
            std::move(currentnessInvalidation), std::move(shouldContinue));
        if (std::shared_ptr<WritingAutocompleteRuntimePipeline> alive = self.lock()) alive->record("acceptNextCompleted");
        co_return result;
    }

    virtual bool canAcceptNext(const SuggestionSurfaceState& suggestionSurface, const SuggestionAcceptanceToken& expectedToken) {
        return autocomplete_->canAcceptNext(suggestionSurface, expectedToken);
    }

    // The start lease comes in a guard that returns it when dropped unused.
    virtual Async<std::optional<AutocompleteAcceptanceStartLeaseGuard>> waitUntilAcceptanceCanStart(
        std::string expectedSurfaceID, CurrentnessInvalidation currentnessInvalidation, ShouldContinue shouldContinue) {
        return autocomplete_->waitUntilAcceptanceCanStart(std::move(expectedSurfaceID), std::move(currentnessInvalidation),
                                                          std::move(shouldContinue));
    }

    virtual void cancelAcceptanceStartReservation(const AutocompleteAcceptanceStartLease& lease) {
        autocomplete_->cancelAcceptanceStartReservation(lease);
    }

    virtual Async<bool> reset(std::optional<std::string> surfaceID, std::string reason, ShouldContinue shouldContinue) {
        return resetOperation(std::move(surfaceID), std::move(reason), std::move(shouldContinue), std::nullopt, "reset");
    }

    // A reset at a change of writing context: a model request it cancels also drops the model's
    // cached context.
    virtual Async<bool> resetForWritingContextBoundary(std::optional<std::string> surfaceID, std::string reason,
                                                       ShouldContinue shouldContinue) {
        return resetOperation(std::move(surfaceID), std::move(reason), std::move(shouldContinue),
                              AutocompleteCancellationCachePolicy::invalidateCache, "writingContextBoundaryReset");
    }

    // Always true.
    virtual Async<bool> handleSurfaceProofUnavailable(std::optional<std::string> surfaceID, std::string reason,
                                                      bool isTextMutation,
                                                      std::optional<AutocompleteAcceptanceStartLease> acceptanceStartLease,
                                                      bool retainAcceptanceStartLeaseDuringRecovery) {
        std::weak_ptr<WritingAutocompleteRuntimePipeline> self = this->weak_from_this();
        std::shared_ptr<AutocompletePipeline> autocomplete = autocomplete_;
        co_await autocomplete->handleSurfaceProofUnavailable(std::move(surfaceID), std::move(reason), isTextMutation,
                                                             acceptanceStartLease,
                                                             retainAcceptanceStartLeaseDuringRecovery);
        if (std::shared_ptr<WritingAutocompleteRuntimePipeline> alive = self.lock()) alive->record("surfaceProofUnavailable");
        co_return true;
    }

    // The event is named "runtimePipeline." + namespace + "Pipeline." + event and goes no
    // further: neither the name nor the fields reach a log or a sink. Should fields ever be
    // recorded, user text goes in as its length only.
    virtual void record(std::string_view event, const Fields& fields = {}) {
        (void)eventName(event);
        (void)fields;
    }

    std::string eventName(std::string_view event) const {
        std::string name = "runtimePipeline.";
        name += diagnosticNamespace_;
        name += "Pipeline.";
        name += event;
        return name;
    }

private:
    Async<bool> resetOperation(std::optional<std::string> surfaceID, std::string reason, ShouldContinue shouldContinue,
                               std::optional<AutocompleteCancellationCachePolicy> cachePolicyOverride,
                               std::string_view event) {
        std::weak_ptr<WritingAutocompleteRuntimePipeline> self = this->weak_from_this();
        std::shared_ptr<AutocompletePipeline> autocomplete = autocomplete_;
        const bool reset = co_await autocomplete->reset(std::move(surfaceID), std::move(reason), std::move(shouldContinue),
                                                        cachePolicyOverride);
        if (std::shared_ptr<WritingAutocompleteRuntimePipeline> alive = self.lock()) alive->record(event);
        co_return reset;
    }

    std::shared_ptr<AutocompletePipeline> autocomplete_;
    std::optional<std::string> defaultAppBundleId_;
    std::optional<std::string> diagnosticAppBundleIdOverride_;
    std::string diagnosticNamespace_;
    MakeWritingContract makeWritingContract_;
    UpdateDiagnostic updateDiagnostic_;
};

}  // namespace corvaline
