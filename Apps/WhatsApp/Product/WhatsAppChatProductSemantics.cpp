#include "Apps/WhatsApp/Product/WhatsAppChatProductSemantics.h"

#include <array>

#include "Platform/Core/Regex.h"
#include "Platform/Core/UnicodeText.h"
#include "ProductAdapters/ChatTextCleanup.h"

namespace corvaline {

namespace {

// Bubble texts come from another app: ICU's matcher, never a backtracking std::regex.
const text::Regex& whiteSpaceRuns() {
    static const text::Regex expression = *text::Regex::make(R"(\s+)");
    return expression;
}

const std::array<text::Regex, 3>& timestampExpressions() {
    static const std::array<text::Regex, 3> expressions{
        *text::Regex::make(R"((?i)^\d{1,2}:\d{2}\s*(?:am|pm)?$)"),
        *text::Regex::make(R"((?i)^(?:today|yesterday|\d{1,2}\s*[a-z]{3})?\s*at\s*\d{1,2}:\d{2}\s*(?:am|pm)?$)"),
        *text::Regex::make(R"((?i)^\d{1,2}[a-z]{3,9}at\d{1,2}:\d{2}\s*(?:am|pm)?$)"),
    };
    return expressions;
}

bool isDirectionalFormatting(char32_t scalar) {
    return (scalar >= U'\u202A' && scalar <= U'\u202E') || (scalar >= U'\u2066' && scalar <= U'\u2069') ||
           scalar == U'\u200E' || scalar == U'\u200F';
}

std::string trimmedString(std::string_view text) { return std::string(ChatTextCleanup::trimmed(text)); }

}  // namespace

std::string_view name(WhatsAppComposeProductKind kind) {
    switch (kind) {
        case WhatsAppComposeProductKind::directChat: return "directChat";
        case WhatsAppComposeProductKind::groupChat: return "groupChat";
        case WhatsAppComposeProductKind::unknown: return "unknown";
    }
    return "unknown";
}

std::string WhatsAppChatProductSemantics::normalizedHostText(std::string_view input) {
    std::string cleaned;
    cleaned.reserve(input.size());
    std::size_t offset = 0;
    while (offset < input.size()) {
        const auto decoded = text::decodeScalar(input, offset);
        const std::string_view bytes = input.substr(offset, decoded.length);
        offset += decoded.length;
        if (!decoded.valid) {
            cleaned.append(bytes);
            continue;
        }
        if (isDirectionalFormatting(decoded.scalar)) continue;
        const auto category = text::generalCategory(decoded.scalar);
        if (category == text::GeneralCategory::control) {
            cleaned += ' ';
        } else if (category != text::GeneralCategory::format) {
            cleaned.append(bytes);
        }
    }
    const auto collapsed = whiteSpaceRuns().replacingAll(cleaned, " ");
    return trimmedString(collapsed ? *collapsed : cleaned);
}

std::optional<std::string> WhatsAppChatProductSemantics::chatLabel(std::string_view rawDescription) {
    static constexpr std::string_view prefix = "Messages in chat with ";
    const std::string normalized = normalizedHostText(rawDescription);
    if (!std::string_view(normalized).starts_with(prefix)) return std::nullopt;
    std::string label = trimmedString(std::string_view(normalized).substr(prefix.size()));
    if (label.empty()) return std::nullopt;
    return label;
}

WhatsAppComposeProductKind WhatsAppChatProductSemantics::composeKind(const WhatsAppSurfaceProductContract& contract) {
    const auto label = chatLabel(contract.compose.transcriptIdentityEvidence.rawDescription);
    if (!label) return WhatsAppComposeProductKind::unknown;
    return label->find(',') != std::string::npos ? WhatsAppComposeProductKind::groupChat
                                                 : WhatsAppComposeProductKind::directChat;
}

WhatsAppChatProductSemantics::OutgoingContentKind WhatsAppChatProductSemantics::outgoingContentKind(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) return OutgoingContentKind::unknown;
    const std::string_view head = text.substr(0, comma + 1);
    if (head == "Your message,") return OutgoingContentKind::message;
    if (head == "Your video,") return OutgoingContentKind::video;
    if (head == "Your document,") return OutgoingContentKind::document;
    return OutgoingContentKind::unknown;
}

std::optional<WhatsAppChatProductSemantics::OutgoingBubble> WhatsAppChatProductSemantics::parseOutgoing(
    std::string_view text) {
    const OutgoingContentKind kind = outgoingContentKind(text);
    if (kind == OutgoingContentKind::unknown) return std::nullopt;
    const std::string rest = trimmedString(text.substr(text.find(',') + 1));
    std::string body;
    bool hasDeliveryEvidence = false;
    static constexpr std::string_view sentTo = ", Sent to ";
    if (const auto found = rest.rfind(sentTo); found != std::string::npos) {
        if (normalizedHostText(std::string_view(rest).substr(found + sentTo.size())).empty()) return std::nullopt;
        body = rest.substr(0, found);
        hasDeliveryEvidence = true;
    } else {
        std::tie(body, hasDeliveryEvidence) = stripDeliveryState(rest);
    }
    body = normalizedHostText(stripTrailingTimestamp(stripQuotedTail(body)));
    if (body.empty()) return std::nullopt;
    return OutgoingBubble{.contentKind = kind, .body = std::move(body), .hasDeliveryEvidence = hasDeliveryEvidence};
}

std::optional<std::pair<std::string, std::string>> WhatsAppChatProductSemantics::parseIncoming(std::string_view text,
                                                                                               std::string_view chatLabel) {
    static constexpr std::string_view marker = "message,";
    const auto found = text.find(marker);
    if (found == std::string_view::npos) return std::nullopt;
    const std::string rest = trimmedString(text.substr(found + marker.size()));
    static constexpr std::string_view receivedFrom = ", Received from ";
    std::string sender;
    std::string body;
    if (const auto received = rest.rfind(receivedFrom); received != std::string::npos) {
        sender = normalizedHostText(stripQuotedTail(std::string_view(rest).substr(received + receivedFrom.size())));
        body = rest.substr(0, received);
    } else {
        sender = std::string(chatLabel);
        body = rest;
    }
    body = normalizedHostText(stripTrailingTimestamp(stripQuotedTail(body)));
    if (body.empty()) return std::nullopt;
    if (sender.empty()) sender = std::string(chatLabel);
    return std::pair{std::move(sender), std::move(body)};
}

std::pair<std::string, bool> WhatsAppChatProductSemantics::stripDeliveryState(std::string_view text) {
    for (const std::string_view suffix : {", Delivered", ", Read", ", Sent"}) {
        if (text.ends_with(suffix)) return {trimmedString(text.substr(0, text.size() - suffix.size())), true};
    }
    return {std::string(text), false};
}

std::string WhatsAppChatProductSemantics::stripQuotedTail(std::string_view text) {
    const auto found = text.rfind(". Quoted message.");
    if (found == std::string_view::npos) return std::string(text);
    return trimmedString(text.substr(0, found));
}

std::string WhatsAppChatProductSemantics::stripTrailingTimestamp(std::string_view text) {
    const auto comma = text.rfind(',');
    if (comma == std::string_view::npos) return trimmedString(text);
    if (looksLikeTimestamp(ChatTextCleanup::trimmed(text.substr(comma + 1)))) return trimmedString(text.substr(0, comma));
    return trimmedString(text);
}

bool WhatsAppChatProductSemantics::looksLikeTimestamp(std::string_view text) {
    for (const auto& expression : timestampExpressions()) {
        if (expression.search(text)) return true;
    }
    return false;
}

std::optional<std::vector<ContextTextBlock>> WhatsAppChatProductSemantics::contextBlocks(
    const std::optional<WhatsAppTranscriptSnapshot>& transcript) {
    std::vector<ContextTextBlock> blocks;
    if (!transcript) return blocks;
    const auto label = chatLabel(transcript->identityEvidence.rawDescription);
    if (!label) return std::nullopt;
    for (const auto& bubble : transcript->bubbles) {
        const std::string text = normalizedHostText(bubble.rawText);
        if (text.empty()) return std::nullopt;
        std::string speaker;
        std::string body;
        if (std::string_view(text).starts_with("Your ")) {
            auto outgoing = parseOutgoing(text);
            if (!outgoing) return std::nullopt;
            if (outgoing->contentKind != OutgoingContentKind::message) {
                // A sent video or document has no text to give; one still being sent
                // cannot be told apart from a misread bubble.
                if (outgoing->hasDeliveryEvidence) continue;
                return std::nullopt;
            }
            speaker = "Me";
            body = std::move(outgoing->body);
        } else {
            auto incoming = parseIncoming(text, *label);
            if (!incoming) return std::nullopt;
            std::tie(speaker, body) = std::move(*incoming);
        }
        std::string displayText = speaker + ": " + body;
        blocks.push_back(ContextTextBlock{.text = std::move(body),
                                          .speakerLabel = std::move(speaker),
                                          .displayText = std::move(displayText),
                                          .proximityRank = bubble.proximityRank});
    }
    return blocks;
}

}  // namespace corvaline
