#include "Apps/Messages/Product/MessagesChatProductAdapter.h"

#include "Apps/Messages/Product/MessagesChatContextPolicy.h"
#include "Apps/Messages/Product/MessagesChatProductSemantics.h"
#include "ProductAdapters/ChatContextBlockCleanup.h"
#include "ProductAdapters/MessagingChatContextRules.h"

namespace corvaline {

ChatContextWindow MessagesChatContextBuilder::writingContext(const MessagesSurfaceProductContract& contract) const {
    // The kind depends on the transcript, so the evidence is resolved first.
    const auto resolution = contextResolver->resolve(contract.surfaceID, contract.transcriptEvidence);
    const MessagesComposeProductKind kind = MessagesChatProductSemantics::composeKind(contract, resolution.value);
    const ChatContextConfiguration configuration = MessagesChatContextPolicy::configuration(kind);
    const auto provenance = MessagesChatProductSemantics::transcriptProvenance(resolution.value);
    const auto blocks = ChatContextBlockCleanup::cleanedContextTexts(
        MessagesChatProductSemantics::contextBlocks(resolution.value).value_or(std::vector<ContextTextBlock>{}));
    const auto selection =
        MessagesChatContextPolicy::selectedContextBlocks(blocks, provenance, kind, contract.compose.draft);
    return ChatContextWindow::build(selection, contract.compose.draft, configuration,
                                    MessagingChatContextRules::ongoingRoleBoundary(), resolution.frameScopeID);
}

MessagesChatProductAdapter::MessagesChatProductAdapter()
    : contextBuilder{std::make_shared<ProductContextEvidenceResolver<MessagesTranscriptSnapshot>>("messages")} {}

ChatProductWritingContract MessagesChatProductAdapter::chatContract(const MessagesSurfaceProductContract& contract) const {
    return MessagingChatContextRules::chatContract(contract.surfaceID, contract.revisionId,
                                                   contextBuilder.writingContext(contract),
                                                   MessagingChatContextRules::ongoingRoleBoundary(),
                                                   contract.compose.draft);
}

}  // namespace corvaline
