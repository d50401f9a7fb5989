#include "Apps/WhatsApp/Product/WhatsAppChatProductAdapter.h"

#include "Apps/WhatsApp/Product/WhatsAppChatContextPolicy.h"
#include "Apps/WhatsApp/Product/WhatsAppChatProductSemantics.h"
#include "ProductAdapters/ChatContextBlockCleanup.h"
#include "ProductAdapters/MessagingChatContextRules.h"

namespace corvaline {

ChatContextWindow WhatsAppChatContextBuilder::writingContext(const WhatsAppSurfaceProductContract& contract) const {
    const auto resolution = contextResolver->resolve(contract.surfaceID, contract.contextEvidence);
    // The kind comes from the compose field's own transcript identity, not from the transcript.
    const WhatsAppComposeProductKind kind = WhatsAppChatProductSemantics::composeKind(contract);
    const ChatContextConfiguration configuration = WhatsAppChatContextPolicy::configuration(kind);
    const auto blocks = ChatContextBlockCleanup::cleanedContextTexts(
        WhatsAppChatProductSemantics::contextBlocks(resolution.value).value_or(std::vector<ContextTextBlock>{}));
    const auto selection = WhatsAppChatContextPolicy::selectedContextBlocks(blocks, kind, contract.compose.draft);
    return ChatContextWindow::build(selection, contract.compose.draft, configuration,
                                    MessagingChatContextRules::ongoingRoleBoundary(), resolution.frameScopeID);
}

WhatsAppChatProductAdapter::WhatsAppChatProductAdapter()
    : contextBuilder{std::make_shared<ProductContextEvidenceResolver<WhatsAppTranscriptSnapshot>>("whatsapp")} {}

ChatProductWritingContract WhatsAppChatProductAdapter::chatContract(const WhatsAppSurfaceProductContract& contract) const {
    return MessagingChatContextRules::chatContract(contract.surfaceID, contract.revisionId,
                                                   contextBuilder.writingContext(contract),
                                                   MessagingChatContextRules::ongoingRoleBoundary(),
                                                   contract.compose.draft);
}

}  // namespace corvaline
