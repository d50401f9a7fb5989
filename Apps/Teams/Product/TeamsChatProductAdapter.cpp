#include "Apps/Teams/Product/TeamsChatProductAdapter.h"

#include "Apps/Teams/Product/TeamsChatContextPolicy.h"
#include "Apps/Teams/Product/TeamsChatProductSemantics.h"
#include "ProductAdapters/ChatContextBlockCleanup.h"
#include "ProductAdapters/MessagingChatContextRules.h"

namespace corvaline {

ChatContextWindow TeamsChatContextBuilder::writingContext(const TeamsSurfaceProductContract& contract) const {
    const TeamsComposeProductKind kind = TeamsChatProductSemantics::composeKind(contract);
    const ChatContextConfiguration configuration = TeamsChatContextPolicy::configuration(kind);
    const auto resolution = contextResolver->resolve(contract.surfaceID, contract.contextEvidence);
    const auto blocks = ChatContextBlockCleanup::cleanedContextTexts(
        TeamsChatProductSemantics::contextBlocks(resolution.value).value_or(std::vector<ContextTextBlock>{}));

    std::optional<ChatContextBlock> quotedReply;
    if (const auto& prefix = contract.compose.quotedPrefixEvidence) {
        const auto base = TeamsChatProductSemantics::baseKind(contract.compose.windowTitle);
        if (base.is<TeamsComposeProductKind::DirectChat>() || base.is<TeamsComposeProductKind::GroupChat>()) {
            if (auto block = TeamsChatProductSemantics::quotedReplyContextBlock(prefix->rawText)) {
                quotedReply = ChatContextBlockCleanup::cleanedContextText(*block);
            }
        }
    }
    const auto selection =
        TeamsChatContextPolicy::selectedContextBlocks(blocks, quotedReply, kind, contract.compose.draft);
    return ChatContextWindow::build(selection, contract.compose.draft, configuration,
                                    MessagingChatContextRules::ongoingRoleBoundary(), resolution.frameScopeID);
}

TeamsChatProductAdapter::TeamsChatProductAdapter()
    : contextBuilder{
          std::make_shared<ProductContextEvidenceResolver<std::vector<TeamsTranscriptMessageEvidence>>>("teams")} {}

ChatProductWritingContract TeamsChatProductAdapter::chatContract(const TeamsSurfaceProductContract& contract) const {
    return MessagingChatContextRules::chatContract(contract.surfaceID, contract.revisionId,
                                                   contextBuilder.writingContext(contract),
                                                   MessagingChatContextRules::ongoingRoleBoundary(),
                                                   contract.compose.draft);
}

}  // namespace corvaline
