#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Apps/Outlook/Contract/OutlookSurfaceProductContract.h"
#include "ProductAdapters/EmailContextWindow.h"
#include "ProductWritingContracts/EmailProductWritingContract.h"
#include "SurfaceProductContracts/ContextTextBlock.h"

namespace corvaline {

struct OutlookEmailContextPolicy {
    static const EmailContextWindow::Strategy& contextWindowStrategy() { return EmailContextWindow::standardStrategy(); }

    // The nearest block, its body capped; Outlook never names the sender.
    static std::optional<EmailProductContextMessage> selectedMessage(const std::vector<ContextTextBlock>& blocks);
    // Line ends normalized and trimmed, the first 24 words (inner spacing kept).
    static std::string subject(std::string_view rawSubject);
    static std::pair<EmailProductWritingContext, std::optional<EmailProductContextMessage>> writingContext(
        const OutlookSurfaceProductContract& contract, const std::optional<EmailProductContextMessage>& selectedMessage);
    static std::string contextFrameID(std::string_view frameScopeID, const EmailProductWritingContext& writingContext,
                                      const std::optional<EmailProductContextMessage>& contextMessage);
};

}  // namespace corvaline
