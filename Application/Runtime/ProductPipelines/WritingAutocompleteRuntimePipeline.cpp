#include "Application/Runtime/ProductPipelines/WritingAutocompleteRuntimePipeline.h"

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"
#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

WritingAutocompleteRuntimePipeline::WritingAutocompleteRuntimePipeline(std::shared_ptr<AutocompletePipeline> autocomplete,
                                                                       std::optional<std::string> appBundleId,
                                                                       std::string diagnosticNamespace,
                                                                       MakeWritingContract makeWritingContract,
                                                                       UpdateDiagnostic updateDiagnostic)
    : autocomplete_(std::move(autocomplete)),
      defaultAppBundleId_(std::move(appBundleId)),
      diagnosticNamespace_(std::move(diagnosticNamespace)),
      makeWritingContract_(std::move(makeWritingContract)),
      updateDiagnostic_(updateDiagnostic ? std::move(updateDiagnostic) : noUpdateDiagnostic()) {}

WritingAutocompleteRuntimePipeline::~WritingAutocompleteRuntimePipeline() = default;

WritingAutocompleteRuntimePipeline::UpdateDiagnostic WritingAutocompleteRuntimePipeline::noUpdateDiagnostic() {
    return [](const Contracts&, const WritingAutocompleteContract&, const std::optional<SuggestionInteraction>&)
               -> std::optional<std::pair<std::string, Fields>> { return std::nullopt; };
}

void WritingAutocompleteRuntimePipeline::setDiagnosticAppBundleId(std::optional<std::string> appBundleId) {
    diagnosticAppBundleIdOverride_ = appBundleId;
    autocomplete_->setDiagnosticAppBundleId(std::move(appBundleId));
}

Async<RuntimeAutocompletePipelineMutationResult> WritingAutocompleteRuntimePipeline::update(
    Contracts contracts, std::optional<SuggestionInteraction> interaction,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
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

Async<RuntimeAutocompletePipelineMutationResult> WritingAutocompleteRuntimePipeline::refreshSurface(
    SuggestionSurfaceState surface, StableWritingProjectionRefreshPolicy stableWritingProjectionPolicy,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    record("surfaceRefresh");
    return autocomplete_->refreshSurface(std::move(surface), stableWritingProjectionPolicy, std::move(commitFence),
                                         std::move(shouldApply));
}

Async<std::optional<SuggestionSurfaceState>> WritingAutocompleteRuntimePipeline::handleSurfaceInteraction(
    SuggestionInteraction interaction, SuggestionSurfaceState surfaceProof) {
    record("surfaceInteraction");
    return autocomplete_->handleSurfaceInteraction(std::move(interaction), std::move(surfaceProof));
}

Async<std::optional<SuggestionSurfaceState>> WritingAutocompleteRuntimePipeline::handleKeystroke(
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

Async<AutocompleteAcceptanceResult> WritingAutocompleteRuntimePipeline::acceptNext(
    SuggestionSurfaceState suggestionSurface, SuggestionAcceptanceToken expectedToken,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
    std::optional<AutocompleteAcceptanceStartLease> acceptanceStartLease, CurrentnessInvalidation currentnessInvalidation,
    ShouldContinue shouldContinue) {
    std::weak_ptr<WritingAutocompleteRuntimePipeline> self = weak_from_this();
    std::shared_ptr<AutocompletePipeline> autocomplete = autocomplete_;
    AutocompleteAcceptanceResult result =
        co_await autocomplete->acceptNext(std::move(suggestionSurface), std::move(expectedToken), std::move(postAuthorization),
                                          acceptanceStartLease, std::move(currentnessInvalidation), std::move(shouldContinue));
    if (std::shared_ptr<WritingAutocompleteRuntimePipeline> alive = self.lock()) alive->record("acceptNextCompleted");
    co_return result;
}

Async<bool> WritingAutocompleteRuntimePipeline::reset(std::optional<std::string> surfaceID, std::string reason,
                                                      ShouldContinue shouldContinue) {
    return resetOperation(std::move(surfaceID), std::move(reason), std::move(shouldContinue), std::nullopt, "reset");
}

Async<bool> WritingAutocompleteRuntimePipeline::resetForWritingContextBoundary(std::optional<std::string> surfaceID,
                                                                               std::string reason,
                                                                               ShouldContinue shouldContinue) {
    return resetOperation(std::move(surfaceID), std::move(reason), std::move(shouldContinue),
                          AutocompleteCancellationCachePolicy::invalidateCache, "writingContextBoundaryReset");
}

Async<bool> WritingAutocompleteRuntimePipeline::handleSurfaceProofUnavailable(
    std::optional<std::string> surfaceID, std::string reason, bool isTextMutation,
    std::optional<AutocompleteAcceptanceStartLease> acceptanceStartLease, bool retainAcceptanceStartLeaseDuringRecovery) {
    std::weak_ptr<WritingAutocompleteRuntimePipeline> self = weak_from_this();
    std::shared_ptr<AutocompletePipeline> autocomplete = autocomplete_;
    co_await autocomplete->handleSurfaceProofUnavailable(std::move(surfaceID), std::move(reason), isTextMutation,
                                                         acceptanceStartLease, retainAcceptanceStartLeaseDuringRecovery);
    if (std::shared_ptr<WritingAutocompleteRuntimePipeline> alive = self.lock()) alive->record("surfaceProofUnavailable");
    co_return true;
}

void WritingAutocompleteRuntimePipeline::record(std::string_view event, const Fields& fields) {
    (void)eventName(event);
    (void)fields;
}

std::string WritingAutocompleteRuntimePipeline::eventName(std::string_view event) const {
    std::string name = "runtimePipeline.";
    name += diagnosticNamespace_;
    name += "Pipeline.";
    name += event;
    return name;
}

Async<bool> WritingAutocompleteRuntimePipeline::resetOperation(std::optional<std::string> surfaceID, std::string reason,
                                                               ShouldContinue shouldContinue,
                                                               std::optional<AutocompleteCancellationCachePolicy> cachePolicyOverride,
                                                               std::string_view event) {
    std::weak_ptr<WritingAutocompleteRuntimePipeline> self = weak_from_this();
    std::shared_ptr<AutocompletePipeline> autocomplete = autocomplete_;
    const bool reset =
        co_await autocomplete->reset(std::move(surfaceID), std::move(reason), std::move(shouldContinue), cachePolicyOverride);
    if (std::shared_ptr<WritingAutocompleteRuntimePipeline> alive = self.lock()) alive->record(event);
    co_return reset;
}

}  // namespace corvaline
