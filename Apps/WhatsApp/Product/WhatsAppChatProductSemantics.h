#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Apps/WhatsApp/Contract/WhatsAppSurfaceProductContract.h"
#include "SurfaceProductContracts/ContextTextBlock.h"

namespace corvaline {

enum class WhatsAppComposeProductKind { directChat,
                                        groupChat,
                                        unknown };
std::string_view name(WhatsAppComposeProductKind kind);

// WhatsApp's spoken-style descriptions of its chat and bubbles, cleaned of invisible
// characters and turned into messages with speaker and text.
struct WhatsAppChatProductSemantics {
    enum class OutgoingContentKind { message,
                                     video,
                                     document,
                                     unknown };
    struct OutgoingBubble {
        OutgoingContentKind contentKind;
        std::string body;
        // Recipients or a delivery state followed the body.
        bool hasDeliveryEvidence;
        bool operator==(const OutgoingBubble&) const = default;
    };

    static WhatsAppComposeProductKind composeKind(const WhatsAppSurfaceProductContract& contract);
    // Absent when the transcript cannot be used (no chat label, a bubble that does not
    // parse, a media bubble without delivery evidence).
    static std::optional<std::vector<ContextTextBlock>> contextBlocks(
        const std::optional<WhatsAppTranscriptSnapshot>& transcript);

    static std::string normalizedHostText(std::string_view text);
    static std::optional<std::string> chatLabel(std::string_view rawDescription);
    static OutgoingContentKind outgoingContentKind(std::string_view text);
    static std::optional<OutgoingBubble> parseOutgoing(std::string_view text);
    // (sender, body).
    static std::optional<std::pair<std::string, std::string>> parseIncoming(std::string_view text,
                                                                            std::string_view chatLabel);
    // The text without a delivery state, and whether one was removed.
    static std::pair<std::string, bool> stripDeliveryState(std::string_view text);
    static std::string stripQuotedTail(std::string_view text);
    static std::string stripTrailingTimestamp(std::string_view text);
    static bool looksLikeTimestamp(std::string_view text);
};

}  // namespace corvaline
