#include "WritingAdapters/PlainTextWritingAdapter.h"

#include "WritingAdapters/PromptCapacityFallback.h"

namespace corvaline {

WritingAutocompleteContract PlainTextWritingAdapter::autocompleteContract(
    const PlainTextProductWritingContract& contract) const {
    return WritingAutocompleteContract({
        .surfaceID = contract.surfaceID,
        .revisionId = contract.revisionId,
        .surroundingContextObservationRevision = contract.surroundingContextObservationRevision,
        .promptPrefix = contract.context.empty() ? std::string() : contract.context + contract.contextBoundary,
        .promptContextFrameID = contract.contextFrameID,
        .promptCapacityFallback = promptCapacityFallback(contract.capacityFallbackPolicy),
        .promptProjectionConstraints = WritingPromptProjectionConstraints::withMaximumPromptWordCount(
            contract.maximumPromptWordCount, contract.invalidatesPromptProjectionOnNewline),
        .promptUserDraft = contract.userContext,
        .userDraft = contract.userDraft,
    });
}

}  // namespace corvaline
