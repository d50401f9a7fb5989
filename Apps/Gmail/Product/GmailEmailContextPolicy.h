#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Apps/Gmail/Contract/GmailSurfaceProductContract.h"
#include "ProductAdapters/EmailContextWindow.h"
#include "ProductWritingContracts/EmailProductWritingContract.h"
#include "ProductWritingContracts/EmailPromptSerializationMeasuring.h"
#include "SurfaceProductContracts/ContextTextBlock.h"

namespace corvaline {

struct GmailEmailContextPolicy {
    static const EmailContextWindow::Strategy& contextWindowStrategy() { return EmailContextWindow::standardStrategy(); }

    // The nearest block, its body capped, with its sender's first 12 words.
    static std::optional<EmailProductContextMessage> selectedMessage(const std::vector<ContextTextBlock>& blocks);
    // Line ends normalized, whitespace collapsed, the first 24 words.
    static std::string subject(std::string_view rawSubject);
    // What the composer is for, and the message it shows, from what the surface proved.
    static std::pair<EmailProductWritingContext, std::optional<EmailProductContextMessage>> writingContext(
        const GmailSurfaceProductContract& contract, const std::optional<EmailProductContextMessage>& selectedMessage);
    // The context and message cut until the prompt prefix fits 190 words: the message goes
    // first, then the subject, then the context itself.
    static std::pair<EmailProductWritingContext, std::optional<EmailProductContextMessage>> fittedPromptPrefix(
        const EmailProductWritingContext& writingContext, const std::optional<EmailProductContextMessage>& contextMessage,
        const EmailPromptSerializationMeasuring& measurer);
    static std::string contextFrameID(std::string_view frameScopeID, const EmailProductWritingContext& writingContext,
                                      const std::optional<EmailProductContextMessage>& contextMessage);
};

}  // namespace corvaline
