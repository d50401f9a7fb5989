#include "Apps/Gmail/Product/GmailEmailProductAdapter.h"

#include <cassert>

#include "Apps/Gmail/Product/GmailEmailContextPolicy.h"
#include "ProductAdapters/EmailContextRules.h"

namespace corvaline {

GmailEmailContextBuilder::GmailEmailContextBuilder(
    std::shared_ptr<const EmailPromptSerializationMeasuring> promptSerializationMeasurer)
    : evidenceResolver_(std::make_shared<ProductContextEvidenceResolver<std::vector<ContextTextBlock>>>("gmail-email")),
      promptSerializationMeasurer_(std::move(promptSerializationMeasurer)) {
    assert(promptSerializationMeasurer_ && "an e-mail adapter measures with the pipeline's writing adapter");
}

EmailProductWritingContract GmailEmailContextBuilder::contract(const GmailSurfaceProductContract& surface) {
    const auto resolution = evidenceResolver_->resolve(surface.surfaceID, surface.priorMessageContextEvidence);
    const auto selected = GmailEmailContextPolicy::selectedMessage(resolution.value.value_or(std::vector<ContextTextBlock>{}));
    const auto [context, message] = GmailEmailContextPolicy::writingContext(surface, selected);
    auto [fittedContext, fittedMessage] =
        GmailEmailContextPolicy::fittedPromptPrefix(context, message, *promptSerializationMeasurer_);
    std::string frameID = GmailEmailContextPolicy::contextFrameID(resolution.frameScopeID, fittedContext, fittedMessage);
    std::string userContext =
        EmailContextRules::userContext(surface.userDraft, fittedContext, fittedMessage, *promptSerializationMeasurer_);
    return EmailProductWritingContract{.surfaceID = surface.surfaceID,
                                       .revisionId = surface.revisionId,
                                       .surroundingContextObservationRevision = surface.surroundingContextObservationRevision,
                                       .writingContext = std::move(fittedContext),
                                       .contextMessage = std::move(fittedMessage),
                                       .contextFrameID = std::move(frameID),
                                       .maximumPromptWordCount = EmailContextRules::maximumPromptWordCount,
                                       .capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly,
                                       .userContext = std::move(userContext),
                                       .userDraft = surface.userDraft};
}

GmailEmailProductAdapter::GmailEmailProductAdapter(
    std::shared_ptr<const EmailPromptSerializationMeasuring> promptSerializationMeasurer)
    : contextBuilder(std::make_shared<GmailEmailContextBuilder>(std::move(promptSerializationMeasurer))) {}

EmailProductWritingContract GmailEmailProductAdapter::emailContract(const GmailSurfaceProductContract& contract) const {
    return contextBuilder->contract(contract);
}

}  // namespace corvaline
