#include "Apps/Messages/Product/MessagesChatProductSemantics.h"

#include "Platform/Core/Regex.h"
#include "Platform/Core/UnicodeText.h"
#include "ProductAdapters/ChatTextCleanup.h"

namespace corvaline {

namespace {

// Bubble descriptions come from another app: ICU's matcher, never a backtracking std::regex.
const text::Regex& timeExpression() {
    static const text::Regex expression =
        *text::Regex::make(R"(^\d{1,2}:\d{2}\s*(?:AM|PM)$)", text::RegexOptions{.caseInsensitive = true});
    return expression;
}

bool isTime(std::string_view part) { return timeExpression().fullMatch(part).has_value(); }

bool isDayWord(std::string_view part) {
    const std::string lowered = text::lowercased(part);
    return lowered == "today" || lowered == "yesterday";
}

std::string normalizedPart(std::string_view part) {
    return std::string(
        ChatTextCleanup::trimmed(ChatTextCleanup::normalizedWhitespace(ChatTextCleanup::replacingNonBreakingSpaces(part))));
}

}  // namespace

std::string_view name(MessagesComposeProductKind kind) {
    switch (kind) {
        case MessagesComposeProductKind::conversation: return "conversation";
        case MessagesComposeProductKind::reply: return "reply";
        case MessagesComposeProductKind::unknown: return "unknown";
    }
    return "unknown";
}

std::string_view name(MessagesTranscriptProductProvenance provenance) {
    switch (provenance) {
        case MessagesTranscriptProductProvenance::conversation: return "conversation";
        case MessagesTranscriptProductProvenance::reply: return "reply";
        case MessagesTranscriptProductProvenance::unknown: return "unknown";
    }
    return "unknown";
}

MessagesComposeProductKind MessagesChatProductSemantics::composeKind(
    const MessagesSurfaceProductContract& contract, const std::optional<MessagesTranscriptSnapshot>& transcript) {
    const std::string_view placeholder = ChatTextCleanup::trimmed(contract.compose.placeholder);
    std::optional<std::string_view> container;
    if (transcript && transcript->containerDescription) container = ChatTextCleanup::trimmed(*transcript->containerDescription);
    if (placeholder == "Reply") return MessagesComposeProductKind::reply;
    if (container == "Reply transcript") return MessagesComposeProductKind::reply;
    if (placeholder == "iMessage") return MessagesComposeProductKind::conversation;
    return MessagesComposeProductKind::unknown;
}

MessagesTranscriptProductProvenance MessagesChatProductSemantics::transcriptProvenance(
    const std::optional<MessagesTranscriptSnapshot>& transcript) {
    if (!transcript || !transcript->containerDescription) return MessagesTranscriptProductProvenance::unknown;
    const std::string_view container = ChatTextCleanup::trimmed(*transcript->containerDescription);
    if (container.empty()) return MessagesTranscriptProductProvenance::unknown;
    return container == "Reply transcript" ? MessagesTranscriptProductProvenance::reply
                                           : MessagesTranscriptProductProvenance::conversation;
}

std::optional<std::pair<std::string, std::string>> MessagesChatProductSemantics::parseMessageDescription(
    std::string_view description) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= description.size()) {
        auto comma = description.find(',', start);
        if (comma == std::string_view::npos) comma = description.size();
        if (std::string part = normalizedPart(description.substr(start, comma - start)); !part.empty()) {
            parts.push_back(std::move(part));
        }
        start = comma + 1;
    }
    if (parts.size() < 2) return std::nullopt;
    if (isTime(parts.back())) {
        parts.pop_back();
        if (!parts.empty() && isDayWord(parts.back())) parts.pop_back();
    }
    if (parts.size() < 2) return std::nullopt;
    std::string text;
    for (std::size_t index = 1; index < parts.size(); ++index) {
        if (index > 1) text += ", ";
        text += parts[index];
    }
    const std::string normalized = normalizedPart(text);
    if (isTime(normalized) || isDayWord(normalized)) return std::nullopt;
    return std::pair{std::move(parts.front()), std::move(text)};
}

std::optional<std::vector<ContextTextBlock>> MessagesChatProductSemantics::contextBlocks(
    const std::optional<MessagesTranscriptSnapshot>& transcript) {
    std::vector<ContextTextBlock> blocks;
    if (!transcript) return blocks;
    for (const auto& bubble : transcript->blocks) {
        auto parsed = parseMessageDescription(bubble.rawDescription);
        if (!parsed) return std::nullopt;
        auto& [speaker, text] = *parsed;
        std::string displayText = speaker + ": " + text;
        blocks.push_back(ContextTextBlock{.text = std::move(text),
                                          .speakerLabel = std::move(speaker),
                                          .displayText = std::move(displayText),
                                          .proximityRank = bubble.proximityRank});
    }
    return blocks;
}

}  // namespace corvaline
