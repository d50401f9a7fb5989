#pragma once

// A product runtime's pipeline: it turns what the app's surface adapter read (the app's product
// read and the engine's view of the field) into the prompt contract the session needs, and names
// the runtime's calls into the session in its diagnostics. Everything the product adds nothing to,
// the runtime and its coordinator ask the runtime's AutocompletePipeline themselves
// (autocomplete()). An app gives it its writing-contract closure, bundle identifier and
// namespace; a product whose reads can fail to yield a contract derives from it and overrides
// update().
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
#include "Application/Runtime/Pipeline/RuntimeAutocompletePipeline.h"
#include "Application/Runtime/Pipeline/RuntimePhysicalSuggestionClearSettlement.h"
#include "Application/Runtime/ProductPipelines/WritingContractMaker.h"
#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "AutoComplete/Session/SuggestionOpportunity.h"
#include "SuggestionHandoff/SuggestionAcceptanceCurrentnessInvalidation.h"
#include "SuggestionHandoff/SuggestionAcceptanceToken.h"
#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline {

class AutocompletePipeline;

class WritingAutocompleteRuntimePipeline : public RuntimeAutocompletePipeline,
                                           public std::enable_shared_from_this<WritingAutocompleteRuntimePipeline> {
public:
    using ShouldContinue = std::function<bool()>;
    using Fields = std::map<std::string, std::string>;
    // Always makes a contract; a product that can fail to overrides update().
    using MakeWritingContract = WritingContractMaker;
    // An event suffix and its fields, or nothing to record.
    using UpdateDiagnostic = std::function<std::optional<std::pair<std::string, Fields>>(
        const Contracts& contracts, const WritingAutocompleteContract& writing,
        const std::optional<SuggestionInteraction>& interaction)>;
    using CurrentnessInvalidation = std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation>;

    WritingAutocompleteRuntimePipeline(std::shared_ptr<AutocompletePipeline> autocomplete,
                                       std::optional<std::string> appBundleId, std::string diagnosticNamespace,
                                       MakeWritingContract makeWritingContract,
                                       UpdateDiagnostic updateDiagnostic = noUpdateDiagnostic());

    ~WritingAutocompleteRuntimePipeline() override;
    WritingAutocompleteRuntimePipeline(const WritingAutocompleteRuntimePipeline&) = delete;
    WritingAutocompleteRuntimePipeline& operator=(const WritingAutocompleteRuntimePipeline&) = delete;

    static UpdateDiagnostic noUpdateDiagnostic();

    const std::shared_ptr<AutocompletePipeline>& autocomplete() const { return autocomplete_; }
    const std::optional<std::string>& defaultAppBundleId() const { return defaultAppBundleId_; }
    const std::optional<std::string>& diagnosticAppBundleIdOverride() const { return diagnosticAppBundleIdOverride_; }
    const std::string& diagnosticNamespace() const { return diagnosticNamespace_; }

    // Browser products, whose app varies, name the browser in diagnostics.
    virtual void setDiagnosticAppBundleId(std::optional<std::string> appBundleId);

    // ---------------------------------------------------------------------------------------------
    // Reads handed to the session.

    // A full read: the writing contract is made from it (once, whatever comes after) and the
    // session updated with it.
    Async<RuntimeAutocompletePipelineMutationResult> update(Contracts contracts,
                                                            std::optional<SuggestionInteraction> interaction,
                                                            std::optional<RuntimeHostTextMutationCommitFence> commitFence,
                                                            ShouldApply shouldApply) override;
    Async<RuntimeAutocompletePipelineMutationResult> refreshSurface(
        SuggestionSurfaceState surface, StableWritingProjectionRefreshPolicy stableWritingProjectionPolicy,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override;

    // ---------------------------------------------------------------------------------------------
    // What the runtime adapter calls directly.

    virtual Async<std::optional<SuggestionSurfaceState>> handleSurfaceInteraction(SuggestionInteraction interaction,
                                                                                  SuggestionSurfaceState surfaceProof);

    // One typed key, with the field as the adapter predicts it afterwards; the prediction is
    // absent when the adapter could not make one, and the session is told so.
    virtual Async<std::optional<SuggestionSurfaceState>> handleKeystroke(
        std::string surfaceID, uint64_t fromRevisionId, uint64_t toRevisionId, std::optional<std::string> insertedText,
        int64_t deletedCount, std::optional<uint64_t> capturedUptimeNanoseconds, SuggestionKeystrokeModifiers modifiers,
        std::optional<SuggestionSurfaceState> projectedSurfaceProof,
        SuggestionKeystrokeProjectionDisplayReadiness projectedDisplayReadiness,
        SuggestionKeystrokeUnsupportedProjectionBehavior unsupportedProjectionBehavior,
        std::optional<SuggestionSurfaceState> surfaceProof);

    virtual Async<AutocompleteAcceptanceResult> acceptNext(
        SuggestionSurfaceState suggestionSurface, SuggestionAcceptanceToken expectedToken,
        std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
        std::optional<AutocompleteAcceptanceStartLease> acceptanceStartLease,
        CurrentnessInvalidation currentnessInvalidation, ShouldContinue shouldContinue);

    virtual Async<bool> reset(std::optional<std::string> surfaceID, std::string reason, ShouldContinue shouldContinue);
    // A reset at a change of writing context: a model request it cancels also drops the model's
    // cached context.
    virtual Async<bool> resetForWritingContextBoundary(std::optional<std::string> surfaceID, std::string reason,
                                                       ShouldContinue shouldContinue);

    // Always true.
    virtual Async<bool> handleSurfaceProofUnavailable(std::optional<std::string> surfaceID, std::string reason,
                                                      bool isTextMutation,
                                                      std::optional<AutocompleteAcceptanceStartLease> acceptanceStartLease,
                                                      bool retainAcceptanceStartLeaseDuringRecovery);

    // The event is named "runtimePipeline." + namespace + "Pipeline." + event and goes no
    // further: neither the name nor the fields reach a log or a sink. Should fields ever be
    // recorded, user text goes in as its length only.
    virtual void record(std::string_view event, const Fields& fields = {});
    std::string eventName(std::string_view event) const;

private:
    Async<bool> resetOperation(std::optional<std::string> surfaceID, std::string reason, ShouldContinue shouldContinue,
                               std::optional<AutocompleteCancellationCachePolicy> cachePolicyOverride,
                               std::string_view event);

    std::shared_ptr<AutocompletePipeline> autocomplete_;
    std::optional<std::string> defaultAppBundleId_;
    std::optional<std::string> diagnosticAppBundleIdOverride_;
    std::string diagnosticNamespace_;
    MakeWritingContract makeWritingContract_;
    UpdateDiagnostic updateDiagnostic_;
};

}  // namespace corvaline
