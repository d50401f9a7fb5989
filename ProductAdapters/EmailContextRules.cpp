#include "ProductAdapters/EmailContextRules.h"

#include <algorithm>

#include "ProductAdapters/ChatTextCleanup.h"
#include "ProductAdapters/EmailContextWindow.h"

namespace corvaline {

const ContextTextBlock* EmailContextRules::nearestBlock(const std::vector<ContextTextBlock>& blocks) {
    const ContextTextBlock* nearest = nullptr;
    for (const auto& block : blocks) {
        if (nearest == nullptr ||
            std::max<int64_t>(block.proximityRank, 1) < std::max<int64_t>(nearest->proximityRank, 1)) {
            nearest = &block;
        }
    }
    return nearest;
}

std::string_view EmailContextRules::kindName(const EmailProductWritingContext& writingContext) {
    if (writingContext.is<EmailProductWritingContext::NewMessage>()) return "new";
    if (writingContext.is<EmailProductWritingContext::Response>()) return "response";
    if (writingContext.is<EmailProductWritingContext::Reply>()) return "reply";
    if (writingContext.is<EmailProductWritingContext::Forward>()) return "forward";
    return "none";
}

std::string EmailContextRules::userContext(std::string_view userDraft, const EmailProductWritingContext& writingContext,
                                           const std::optional<EmailProductContextMessage>& contextMessage,
                                           const EmailPromptSerializationMeasuring& measurer) {
    const int64_t measured = measurer.serializationMeasurement(writingContext, contextMessage, "").serializedPromptWordCount();
    const int64_t budget = measured <= maximumPromptWordCount ? maximumPromptWordCount - std::max<int64_t>(0, measured) : 0;
    const int64_t draftWords = ChatTextCleanup::wordCount(userDraft);
    if (draftWords > budget) return EmailContextWindow::exactSuffix(userDraft, draftWords - budget);
    return std::string(userDraft);
}

}  // namespace corvaline
