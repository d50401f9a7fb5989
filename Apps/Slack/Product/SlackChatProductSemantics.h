#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Apps/Slack/Contract/SlackSurfaceProductContract.h"
#include "SurfaceProductContracts/ContextTextBlock.h"

namespace corvaline {

enum class SlackComposeProductKind {
    channel,
    directMessage,
    groupDirectMessage,
    threadReply,
    messageEdit,
    newMessageModal,
    unknown,
};
std::string_view name(SlackComposeProductKind kind);

// What Slack's compose field is, from its description and window title, and the prior
// messages of an observation with their authors.
struct SlackChatProductSemantics {
    static SlackComposeProductKind composeKind(const SlackSurfaceProductContract& contract);
    // Absent when the observation cannot be used: a rank that is not positive or not
    // unique, an empty text or an unknown author in any block discards all of it.
    static std::optional<std::vector<ContextTextBlock>> contextBlocks(
        const std::optional<SlackContextObservationEvidence>& observation);

    static bool isGroupDirectMessage(std::string_view description, std::string_view windowTitle);
    static std::string joinedInlineFragments(const std::vector<std::string>& fragments);
};

}  // namespace corvaline
