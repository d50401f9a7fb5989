#include "Apps/Outlook/Product/OutlookEmailContextPolicy.h"

#include "ProductAdapters/ChatTextCleanup.h"
#include "ProductAdapters/ContextFrameHash.h"
#include "ProductAdapters/EmailContextRules.h"
#include "ProductAdapters/LineEnds.h"

namespace corvaline {

std::optional<EmailProductContextMessage> OutlookEmailContextPolicy::selectedMessage(
    const std::vector<ContextTextBlock>& blocks) {
    const ContextTextBlock* block = EmailContextRules::nearestBlock(blocks);
    if (block == nullptr) return std::nullopt;
    std::string body = EmailContextWindow::cappedBody(block->text, contextWindowStrategy());
    if (body.empty()) return std::nullopt;
    return EmailProductContextMessage{.senderLabel = std::nullopt, .body = std::move(body)};
}

std::string OutlookEmailContextPolicy::subject(std::string_view rawSubject) {
    const std::string normalized = normalizedLineEnds(rawSubject);
    return EmailContextWindow::prefixWhitespaceWords(ChatTextCleanup::trimmed(normalized), 24);
}

std::pair<EmailProductWritingContext, std::optional<EmailProductContextMessage>> OutlookEmailContextPolicy::writingContext(
    const OutlookSurfaceProductContract& contract, const std::optional<EmailProductContextMessage>& selectedMessage) {
    std::string subjectText = subject(contract.subjectFieldEvidence.text);
    switch (contract.composerOwnershipProof) {
        case OutlookComposerOwnershipProof::response:
            return {EmailProductWritingContext::response(std::move(subjectText)), selectedMessage};
        case OutlookComposerOwnershipProof::standaloneNewMessage:
            if (subjectText.empty()) return {EmailProductWritingContext::none(), std::nullopt};
            return {EmailProductWritingContext::newMessage(std::move(subjectText)), std::nullopt};
    }
    return {EmailProductWritingContext::none(), std::nullopt};
}

std::string OutlookEmailContextPolicy::contextFrameID(std::string_view frameScopeID,
                                                      const EmailProductWritingContext& writingContext,
                                                      const std::optional<EmailProductContextMessage>& contextMessage) {
    const std::string subjectText = writingContext.subject();
    const std::string body = contextMessage ? contextMessage->body : std::string();
    return ContextFrameHash::identifierOfParts(
        "outlook-email:", {frameScopeID, EmailContextRules::kindName(writingContext), subjectText, body});
}

}  // namespace corvaline
