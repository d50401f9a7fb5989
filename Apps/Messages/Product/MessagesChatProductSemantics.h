#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Apps/Messages/Contract/MessagesSurfaceProductContract.h"
#include "SurfaceProductContracts/ContextTextBlock.h"

namespace corvaline {

enum class MessagesComposeProductKind { conversation,
                                        reply,
                                        unknown };
std::string_view name(MessagesComposeProductKind kind);

// Where a transcript came from: the whole conversation or the reply transcript of one message.
enum class MessagesTranscriptProductProvenance { conversation,
                                                 reply,
                                                 unknown };
std::string_view name(MessagesTranscriptProductProvenance provenance);

// Messages shows each bubble as one description: sender, text and time, separated by
// commas. These rules tell the conversation's field from a reply field and parse bubbles.
struct MessagesChatProductSemantics {
    static MessagesComposeProductKind composeKind(const MessagesSurfaceProductContract& contract,
                                                  const std::optional<MessagesTranscriptSnapshot>& transcript);
    static MessagesTranscriptProductProvenance transcriptProvenance(
        const std::optional<MessagesTranscriptSnapshot>& transcript);
    // Absent when any bubble cannot be parsed.
    static std::optional<std::vector<ContextTextBlock>> contextBlocks(
        const std::optional<MessagesTranscriptSnapshot>& transcript);
    // (speaker, text), with a trailing time (and a day word before it) removed.
    static std::optional<std::pair<std::string, std::string>> parseMessageDescription(std::string_view description);
};

}  // namespace corvaline
