#include "Apps/Outlook/Product/OutlookEmailProductAdapter.h"

#include <cassert>

#include "Apps/Outlook/Product/OutlookEmailContextPolicy.h"
#include "ProductAdapters/EmailContextRules.h"

namespace corvaline {

OutlookEmailContextBuilder::OutlookEmailContextBuilder(
    std::shared_ptr<const EmailPromptSerializationMeasuring> promptSerializationMeasurer)
    : evidenceResolver_(std::make_shared<ProductContextEvidenceResolver<std::vector<ContextTextBlock>>>("outlook-email")),
      promptSerializationMeasurer_(std::move(promptSerializationMeasurer)) {
    assert(promptSerializationMeasurer_ && "an e-mail adapter measures with the pipeline's writing adapter");
}

EmailProductWritingContract OutlookEmailContextBuilder::contract(const OutlookSurfaceProductContract& surface) {
    const auto resolution = evidenceResolver_->resolve(surface.surfaceID, surface.priorMessageContextEvidence);
    const auto selected =
        OutlookEmailContextPolicy::selectedMessage(resolution.value.value_or(std::vector<ContextTextBlock>{}));
    auto [context, message] = OutlookEmailContextPolicy::writingContext(surface, selected);
    std::string frameID = OutlookEmailContextPolicy::contextFrameID(resolution.frameScopeID, context, message);
    std::string userContext = EmailContextRules::userContext(surface.userDraft, context, message, *promptSerializationMeasurer_);
    return EmailProductWritingContract{.surfaceID = surface.surfaceID,
                                       .revisionId = surface.revisionId,
                                       .surroundingContextObservationRevision = std::nullopt,
                                       .writingContext = std::move(context),
                                       .contextMessage = std::move(message),
                                       .contextFrameID = std::move(frameID),
                                       .maximumPromptWordCount = EmailContextRules::maximumPromptWordCount,
                                       .capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly,
                                       .userContext = std::move(userContext),
                                       .userDraft = surface.userDraft};
}

OutlookEmailProductAdapter::OutlookEmailProductAdapter(
    std::shared_ptr<const EmailPromptSerializationMeasuring> promptSerializationMeasurer)
    : contextBuilder(std::make_shared<OutlookEmailContextBuilder>(std::move(promptSerializationMeasurer))) {}

EmailProductWritingContract OutlookEmailProductAdapter::emailContract(const OutlookSurfaceProductContract& contract) const {
    return contextBuilder->contract(contract);
}

}  // namespace corvaline
