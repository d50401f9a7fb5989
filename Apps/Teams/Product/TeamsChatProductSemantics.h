#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Apps/Teams/Contract/TeamsSurfaceProductContract.h"
#include "Platform/Core/CaseVariant.h"
#include "SurfaceProductContracts/ContextTextBlock.h"

namespace corvaline {

enum class TeamsQuotedReplyBaseProductKind { directChat,
                                             groupChat,
                                             channel,
                                             unknown };
std::string_view name(TeamsQuotedReplyBaseProductKind kind);

struct TeamsComposeProductKind {
    struct QuotedReply {
        TeamsQuotedReplyBaseProductKind base;
        bool operator==(const QuotedReply&) const = default;
    };
    struct DirectChat {
        bool operator==(const DirectChat&) const = default;
    };
    struct GroupChat {
        bool operator==(const GroupChat&) const = default;
    };
    struct Channel {
        bool operator==(const Channel&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    CaseVariant<QuotedReply, DirectChat, GroupChat, Channel, Unknown> value;

    static TeamsComposeProductKind quotedReply(TeamsQuotedReplyBaseProductKind base);
    static TeamsComposeProductKind directChat();
    static TeamsComposeProductKind groupChat();
    static TeamsComposeProductKind channel();
    static TeamsComposeProductKind unknown();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const TeamsComposeProductKind&) const = default;
};
extern template class CaseVariant<
    TeamsComposeProductKind::QuotedReply, TeamsComposeProductKind::DirectChat,
    TeamsComposeProductKind::GroupChat, TeamsComposeProductKind::Channel, TeamsComposeProductKind::Unknown>;
// The case name; a quoted reply adds its base kind after a colon ("quotedReply:directChat").
std::string name(const TeamsComposeProductKind& kind);

// What kind of Teams chat the user writes in (from the window title), whether it
// answers a quoted message, the transcript's messages and the quoted message itself.
struct TeamsChatProductSemantics {
    // One of directChat, groupChat, channel or unknown.
    static TeamsComposeProductKind baseKind(std::string_view windowTitle);
    static TeamsComposeProductKind composeKind(const TeamsSurfaceProductContract& contract);
    // Absent when an authored message has no text: the transcript is then unusable.
    static std::optional<std::vector<ContextTextBlock>> contextBlocks(
        const std::optional<std::vector<TeamsTranscriptMessageEvidence>>& transcript);
    // The header Teams puts above a quoted message (author, date and time, a blank line,
    // the quoted text) as a block of rank 0; none when the text is not in that shape.
    static std::optional<ContextTextBlock> quotedReplyContextBlock(std::string_view rawText);
    static std::string joinedInlineFragments(const std::vector<std::string>& fragments);
};

}  // namespace corvaline
