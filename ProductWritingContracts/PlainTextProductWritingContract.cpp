#include "ProductWritingContracts/PlainTextProductWritingContract.h"

#include "ProductWritingContracts/ProductContractText.h"

namespace corvaline {

bool PlainTextProductWritingContract::operator==(const PlainTextProductWritingContract& other) const {
    using product_contract_text::equal;
    return equal(surfaceID, other.surfaceID) && revisionId == other.revisionId &&
           surroundingContextObservationRevision == other.surroundingContextObservationRevision &&
           equal(context, other.context) && equal(contextBoundary, other.contextBoundary) &&
           equal(contextFrameID, other.contextFrameID) && maximumPromptWordCount == other.maximumPromptWordCount &&
           capacityFallbackPolicy == other.capacityFallbackPolicy &&
           invalidatesPromptProjectionOnNewline == other.invalidatesPromptProjectionOnNewline &&
           equal(userContext, other.userContext) && equal(userDraft, other.userDraft);
}

}  // namespace corvaline
