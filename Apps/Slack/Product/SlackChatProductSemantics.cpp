#include "Apps/Slack/Product/SlackChatProductSemantics.h"

#include <set>

#include "ProductAdapters/ChatTextCleanup.h"
#include "ProductAdapters/InlineFragmentJoining.h"

namespace corvaline {

std::string_view name(SlackComposeProductKind kind) {
    switch (kind) {
        case SlackComposeProductKind::channel: return "channel";
        case SlackComposeProductKind::directMessage: return "directMessage";
        case SlackComposeProductKind::groupDirectMessage: return "groupDirectMessage";
        case SlackComposeProductKind::threadReply: return "threadReply";
        case SlackComposeProductKind::messageEdit: return "messageEdit";
        case SlackComposeProductKind::newMessageModal: return "newMessageModal";
        case SlackComposeProductKind::unknown: return "unknown";
    }
    return "unknown";
}

SlackComposeProductKind SlackChatProductSemantics::composeKind(const SlackSurfaceProductContract& contract) {
    const std::string_view description = ChatTextCleanup::trimmed(contract.compose.hostEvidence.description);
    const std::string_view title = ChatTextCleanup::trimmed(contract.compose.hostEvidence.windowTitle);
    if (description == "Edit message") return SlackComposeProductKind::messageEdit;
    if (description.starts_with("Reply to thread in ")) return SlackComposeProductKind::threadReply;
    if (!description.starts_with("Message ")) return SlackComposeProductKind::unknown;
    if (title.starts_with("New message ") || title == "New message") {
        return description.starts_with("Message to ") ? SlackComposeProductKind::newMessageModal
                                                      : SlackComposeProductKind::unknown;
    }
    if (title.find("(Channel)") != std::string_view::npos) return SlackComposeProductKind::channel;
    if (title.find("(DM)") != std::string_view::npos) {
        return isGroupDirectMessage(description, title) ? SlackComposeProductKind::groupDirectMessage
                                                        : SlackComposeProductKind::directMessage;
    }
    return SlackComposeProductKind::unknown;
}

bool SlackChatProductSemantics::isGroupDirectMessage(std::string_view description, std::string_view windowTitle) {
    for (const std::string_view text : {description, windowTitle}) {
        std::string_view namePart = text;
        if (const auto to = text.find("Message to "); to != std::string_view::npos) {
            namePart = text.substr(to + std::string_view("Message to ").size());
        } else if (const auto dm = text.find(" (DM)"); dm != std::string_view::npos) {
            namePart = text.substr(0, dm);
        }
        if (namePart.find(',') != std::string_view::npos) return true;
    }
    return false;
}

std::string SlackChatProductSemantics::joinedInlineFragments(const std::vector<std::string>& fragments) {
    return InlineFragmentJoining::joined(fragments, false);
}

std::optional<std::vector<ContextTextBlock>> SlackChatProductSemantics::contextBlocks(
    const std::optional<SlackContextObservationEvidence>& observation) {
    if (!observation) return std::vector<ContextTextBlock>{};
    std::set<int64_t> ranks;
    for (const auto& block : observation->blocks) {
        if (block.proximityRank <= 0 || !ranks.insert(block.proximityRank).second) return std::nullopt;
    }
    std::vector<ContextTextBlock> blocks;
    blocks.reserve(observation->blocks.size());
    for (const auto& block : observation->blocks) {
        std::string text = joinedInlineFragments(block.rawTextFragments);
        const std::vector<std::string>* authorFragments = nullptr;
        if (const auto* explicitAuthor = block.authorEvidence.as<SlackContextAuthorEvidence::Explicit>()) {
            authorFragments = &explicitAuthor->rawAuthorFragments;
        } else if (const auto* continuation = block.authorEvidence.as<SlackContextAuthorEvidence::CompactContinuation>()) {
            authorFragments = &continuation->rawAuthorFragments;
        }
        if (text.empty() || authorFragments == nullptr) return std::nullopt;
        const std::string joinedAuthor = joinedInlineFragments(*authorFragments);
        const auto begin = joinedAuthor.find_first_not_of(": ");
        if (begin == std::string::npos) return std::nullopt;
        std::string author = joinedAuthor.substr(begin, joinedAuthor.find_last_not_of(": ") - begin + 1);
        std::string displayText = author + ": " + text;
        blocks.push_back(ContextTextBlock{.text = std::move(text),
                                          .speakerLabel = std::move(author),
                                          .displayText = std::move(displayText),
                                          .proximityRank = block.proximityRank});
    }
    return blocks;
}

}  // namespace corvaline
