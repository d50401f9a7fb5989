// The writing projection lease in the form it takes while no expiration handler can be installed:
// no anchor is kept, no revalidation requirement is retained, and acceptance is always allowed.

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"

namespace corvaline {

bool AutocompletePipeline::writingProjectionLeaseAllowsAcceptance(std::string_view /*surfaceID*/) const {
    return !hasWritingProjectionLeaseExpirationHandler() || !hasContextSensitiveWritingProjectionLeaseWork();
}

void AutocompletePipeline::updateWritingProjectionAnchor(const WritingAutocompleteContract& /*writing*/,
                                                         const SuggestionSurfaceState& /*surface*/,
                                                         const std::optional<RuntimeHostTextMutationCommitFence>& /*fence*/) {}

void AutocompletePipeline::invalidateWritingProjectionAnchorIfNeeded(const SuggestionSurfaceState& /*proof*/) {}

void AutocompletePipeline::clearWritingProjectionAnchor() {}

void AutocompletePipeline::publishRetainedWritingProjectionLeaseRevalidationIfNeeded() {}

bool AutocompletePipeline::hasContextSensitiveWritingProjectionLeaseWork() const {
    return session_.hasContextSensitiveWork() || activeModelRequest_.has_value() || queuedModelRequest_.has_value() ||
           suggestionHandoff_->currentDisplayPlan().has_value() || hasAcceptanceStartWaiters() ||
           hasAcceptanceStartLease() || hasActiveAcceptanceTransaction();
}

}  // namespace corvaline
