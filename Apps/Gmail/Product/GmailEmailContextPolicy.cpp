#include "Apps/Gmail/Product/GmailEmailContextPolicy.h"

#include "ProductAdapters/ChatTextCleanup.h"
#include "ProductAdapters/ContextFrameHash.h"
#include "ProductAdapters/EmailContextRules.h"
#include "ProductAdapters/LineEnds.h"

namespace corvaline {

namespace {

// The same kind of context with another subject.
EmailProductWritingContext withSubject(const EmailProductWritingContext& context, std::string subject) {
    if (context.is<EmailProductWritingContext::NewMessage>()) return EmailProductWritingContext::newMessage(std::move(subject));
    if (context.is<EmailProductWritingContext::Response>()) return EmailProductWritingContext::response(std::move(subject));
    if (context.is<EmailProductWritingContext::Reply>()) return EmailProductWritingContext::reply(std::move(subject));
    if (context.is<EmailProductWritingContext::Forward>()) return EmailProductWritingContext::forward(std::move(subject));
    return EmailProductWritingContext::none();
}

}  // namespace

std::optional<EmailProductContextMessage> GmailEmailContextPolicy::selectedMessage(
    const std::vector<ContextTextBlock>& blocks) {
    const ContextTextBlock* block = EmailContextRules::nearestBlock(blocks);
    if (block == nullptr) return std::nullopt;
    std::string body = EmailContextWindow::cappedBody(block->text, contextWindowStrategy());
    if (body.empty()) return std::nullopt;
    std::optional<std::string> senderLabel;
    if (block->speakerLabel) {
        std::string label = EmailContextWindow::prefixWhitespaceWords(
            ChatTextCleanup::normalizedWhitespace(normalizedLineEnds(*block->speakerLabel)), 12);
        if (!label.empty()) senderLabel = std::move(label);
    }
    return EmailProductContextMessage{.senderLabel = std::move(senderLabel), .body = std::move(body)};
}

std::string GmailEmailContextPolicy::subject(std::string_view rawSubject) {
    return EmailContextWindow::prefixWhitespaceWords(ChatTextCleanup::normalizedWhitespace(normalizedLineEnds(rawSubject)),
                                                     24);
}

std::pair<EmailProductWritingContext, std::optional<EmailProductContextMessage>> GmailEmailContextPolicy::writingContext(
    const GmailSurfaceProductContract& contract, const std::optional<EmailProductContextMessage>& selectedMessage) {
    std::string subjectText = subject(contract.subject);
    auto answer = [&]() -> std::pair<EmailProductWritingContext, std::optional<EmailProductContextMessage>> {
        if (contract.responseModeProof == GmailResponseModeProof::forward) {
            return {EmailProductWritingContext::forward(subjectText), selectedMessage};
        }
        return {EmailProductWritingContext::response(subjectText), selectedMessage};
    };
    switch (contract.composerPresentation) {
        case GmailComposerPresentation::unknown: return {EmailProductWritingContext::none(), std::nullopt};
        case GmailComposerPresentation::inlineResponse: return answer();
        case GmailComposerPresentation::standalone:
            switch (contract.composerOwnershipProof) {
                case GmailComposerOwnershipProof::unknown: return {EmailProductWritingContext::none(), std::nullopt};
                case GmailComposerOwnershipProof::standaloneNewMessage:
                    if (subjectText.empty()) return {EmailProductWritingContext::none(), std::nullopt};
                    return {EmailProductWritingContext::newMessage(subjectText), std::nullopt};
                case GmailComposerOwnershipProof::response: return answer();
            }
    }
    return {EmailProductWritingContext::none(), std::nullopt};
}

std::pair<EmailProductWritingContext, std::optional<EmailProductContextMessage>> GmailEmailContextPolicy::fittedPromptPrefix(
    const EmailProductWritingContext& writingContext, const std::optional<EmailProductContextMessage>& contextMessage,
    const EmailPromptSerializationMeasuring& measurer) {
    const auto fits = [&](const EmailProductWritingContext& context, const std::optional<EmailProductContextMessage>& message) {
        return measurer.serializationMeasurement(context, message, "").serializedPromptWordCount() <=
               EmailContextRules::maximumPromptWordCount;
    };
    if (fits(writingContext, contextMessage)) return {writingContext, contextMessage};
    if (fits(writingContext, std::nullopt)) return {writingContext, std::nullopt};
    EmailProductWritingContext withoutSubject = withSubject(writingContext, "");
    if (fits(withoutSubject, std::nullopt)) return {std::move(withoutSubject), std::nullopt};
    return {EmailProductWritingContext::none(), std::nullopt};
}

std::string GmailEmailContextPolicy::contextFrameID(std::string_view frameScopeID,
                                                    const EmailProductWritingContext& writingContext,
                                                    const std::optional<EmailProductContextMessage>& contextMessage) {
    const std::string subjectText = writingContext.subject();
    const std::string senderLabel = contextMessage ? contextMessage->senderLabel.value_or("") : std::string();
    const std::string body = contextMessage ? contextMessage->body : std::string();
    return ContextFrameHash::identifierOfParts(
        "gmail-email:", {frameScopeID, EmailContextRules::kindName(writingContext), subjectText, senderLabel, body});
}

}  // namespace corvaline
