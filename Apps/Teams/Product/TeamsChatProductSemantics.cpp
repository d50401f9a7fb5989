#include "Apps/Teams/Product/TeamsChatProductSemantics.h"

#include "ProductAdapters/ChatTextCleanup.h"
#include "ProductAdapters/InlineFragmentJoining.h"
#include "ProductAdapters/LineEnds.h"

namespace corvaline {

namespace {

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto found = text.find(separator, start);
        if (found == std::string_view::npos) break;
        parts.emplace_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

bool isBlank(std::string_view text) { return ChatTextCleanup::trimmed(text).empty(); }

}  // namespace

std::string_view name(TeamsQuotedReplyBaseProductKind kind) {
    switch (kind) {
        case TeamsQuotedReplyBaseProductKind::directChat: return "directChat";
        case TeamsQuotedReplyBaseProductKind::groupChat: return "groupChat";
        case TeamsQuotedReplyBaseProductKind::channel: return "channel";
        case TeamsQuotedReplyBaseProductKind::unknown: return "unknown";
    }
    return "unknown";
}

std::string name(const TeamsComposeProductKind& kind) {
    if (const auto* quoted = kind.as<TeamsComposeProductKind::QuotedReply>()) {
        return "quotedReply:" + std::string(name(quoted->base));
    }
    if (kind.is<TeamsComposeProductKind::DirectChat>()) return "directChat";
    if (kind.is<TeamsComposeProductKind::GroupChat>()) return "groupChat";
    if (kind.is<TeamsComposeProductKind::Channel>()) return "channel";
    return "unknown";
}

TeamsComposeProductKind TeamsChatProductSemantics::baseKind(std::string_view windowTitle) {
    std::vector<std::string> parts = split(windowTitle, " | ");
    for (auto& part : parts) part = std::string(ChatTextCleanup::trimmed(part));
    if (parts.size() <= 2 || parts.back() != "Microsoft Teams") return TeamsComposeProductKind::unknown();
    if (parts.front() != "Chat") {
        return parts.front() == "Community" ? TeamsComposeProductKind::channel() : TeamsComposeProductKind::unknown();
    }
    std::string chatName;
    for (std::size_t index = 1; index + 1 < parts.size(); ++index) {
        if (index > 1) chatName += " | ";
        chatName += parts[index];
    }
    if (chatName.empty() || chatName == "New Message") return TeamsComposeProductKind::unknown();
    if (chatName.find_first_of(",+") != std::string::npos) return TeamsComposeProductKind::groupChat();
    return TeamsComposeProductKind::directChat();
}

TeamsComposeProductKind TeamsChatProductSemantics::composeKind(const TeamsSurfaceProductContract& contract) {
    const TeamsComposeProductKind base = baseKind(contract.compose.windowTitle);
    if (!contract.compose.quotedPrefixEvidence) return base;
    if (base.is<TeamsComposeProductKind::DirectChat>()) {
        return TeamsComposeProductKind::quotedReply(TeamsQuotedReplyBaseProductKind::directChat);
    }
    if (base.is<TeamsComposeProductKind::GroupChat>()) {
        return TeamsComposeProductKind::quotedReply(TeamsQuotedReplyBaseProductKind::groupChat);
    }
    if (base.is<TeamsComposeProductKind::Channel>()) {
        return TeamsComposeProductKind::quotedReply(TeamsQuotedReplyBaseProductKind::channel);
    }
    return TeamsComposeProductKind::quotedReply(TeamsQuotedReplyBaseProductKind::unknown);
}

std::string TeamsChatProductSemantics::joinedInlineFragments(const std::vector<std::string>& fragments) {
    return InlineFragmentJoining::joined(fragments, true);
}

std::optional<std::vector<ContextTextBlock>> TeamsChatProductSemantics::contextBlocks(
    const std::optional<std::vector<TeamsTranscriptMessageEvidence>>& transcript) {
    std::vector<ContextTextBlock> blocks;
    if (!transcript) return blocks;
    for (const auto& message : *transcript) {
        if (message.kind == TeamsTranscriptMessageKind::hostControl) continue;
        std::string text = joinedInlineFragments(message.rawContentFragments);
        if (text.empty()) return std::nullopt;
        std::string author = joinedInlineFragments(message.rawAuthorFragments);
        ContextTextBlock block{.text = text, .proximityRank = message.proximityRank};
        if (author.empty()) {
            block.displayText = std::move(text);
        } else {
            block.displayText = author + ": " + text;
            block.speakerLabel = std::move(author);
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::optional<ContextTextBlock> TeamsChatProductSemantics::quotedReplyContextBlock(std::string_view rawText) {
    const std::vector<std::string> lines = split(normalizedLineEnds(rawText), "\n");
    if (lines.size() < 4) return std::nullopt;
    std::string author(ChatTextCleanup::trimmed(lines[0]));
    const std::string_view dateLine = ChatTextCleanup::trimmed(lines[1]);
    if (author.empty() || dateLine.find('/') == std::string_view::npos ||
        dateLine.find(':') == std::string_view::npos) {
        return std::nullopt;
    }
    if (!isBlank(lines[2])) return std::nullopt;
    std::size_t end = lines.size();
    while (end > 3 && isBlank(lines[end - 1])) --end;
    std::vector<std::string> bodyLines;
    for (std::size_t index = 3; index < end; ++index) {
        bodyLines.push_back(ChatTextCleanup::normalizedWhitespace(ChatTextCleanup::replacingNonBreakingSpaces(lines[index])));
    }
    std::string body(ChatTextCleanup::trimmed(ChatTextCleanup::joinedContext(bodyLines)));
    if (body.empty()) return std::nullopt;
    std::string displayText = author + ": " + body;
    return ContextTextBlock{.text = std::move(body),
                            .speakerLabel = std::move(author),
                            .displayText = std::move(displayText),
                            .proximityRank = 0};
}

TeamsComposeProductKind TeamsComposeProductKind::quotedReply(TeamsQuotedReplyBaseProductKind base) {
    return {QuotedReply{base}};
}

TeamsComposeProductKind TeamsComposeProductKind::directChat() { return {DirectChat{}}; }

TeamsComposeProductKind TeamsComposeProductKind::groupChat() { return {GroupChat{}}; }

TeamsComposeProductKind TeamsComposeProductKind::channel() { return {Channel{}}; }

TeamsComposeProductKind TeamsComposeProductKind::unknown() { return {Unknown{}}; }

template class CaseVariant<
    TeamsComposeProductKind::QuotedReply, TeamsComposeProductKind::DirectChat,
    TeamsComposeProductKind::GroupChat, TeamsComposeProductKind::Channel, TeamsComposeProductKind::Unknown>;

}  // namespace corvaline
