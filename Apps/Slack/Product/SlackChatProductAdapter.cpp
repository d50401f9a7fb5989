#include "Apps/Slack/Product/SlackChatProductAdapter.h"

#include "Apps/Slack/Product/SlackChatContextPolicy.h"
#include "Apps/Slack/Product/SlackChatProductSemantics.h"
#include "ProductAdapters/ChatContextBlockCleanup.h"
#include "ProductAdapters/MessagingChatContextRules.h"

namespace corvaline {

SlackChatContextBuildResult SlackChatContextBuilder::writingContext(const SlackSurfaceProductContract& contract) const {
    const SlackComposeProductKind kind = SlackChatProductSemantics::composeKind(contract);
    const ChatContextConfiguration configuration = SlackChatContextPolicy::configuration(kind);
    const auto resolution = contextResolver->resolve(contract.surfaceID, contract.contextEvidence);
    const auto blocks = ChatContextBlockCleanup::cleanedContextTexts(
        SlackChatProductSemantics::contextBlocks(resolution.value).value_or(std::vector<ContextTextBlock>{}));
    const auto selection = SlackChatContextPolicy::selectedContextBlocks(blocks, kind, contract.compose.draft);
    auto role = MessagingChatContextRules::ongoingRoleBoundary();
    return {.window = ChatContextWindow::build(selection, contract.compose.draft, configuration, role,
                                               resolution.frameScopeID),
            .ongoingRoleBoundary = role};
}

SlackChatProductAdapter::SlackChatProductAdapter()
    : contextBuilder{std::make_shared<ProductContextEvidenceResolver<SlackContextObservationEvidence>>("slack")} {}

ChatProductWritingContract SlackChatProductAdapter::chatContract(const SlackSurfaceProductContract& contract) const {
    auto result = contextBuilder.writingContext(contract);
    return MessagingChatContextRules::chatContract(contract.surfaceID, contract.revisionId, std::move(result.window),
                                                   std::move(result.ongoingRoleBoundary), contract.compose.draft);
}

}  // namespace corvaline
