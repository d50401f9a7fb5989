#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/SharedText.h"
#include "ProductWritingContracts/ProductPromptPolicies.h"

namespace corvaline {

// Who speaks a chat turn, as it is labelled in the prompt.
struct ChatProductParticipantRole {
    struct Custom {
        std::string label;
        bool operator==(const Custom& other) const;
    };
    struct User {
        bool operator==(const User&) const = default;
    };
    struct Assistant {
        bool operator==(const Assistant&) const = default;
    };
    CaseVariant<Custom, User, Assistant> value;

    static ChatProductParticipantRole custom(std::string label);
    static ChatProductParticipantRole user();
    static ChatProductParticipantRole assistant();

    // The role a speaker label names: trimmed of white space and line breaks, "user"
    // and "assistant" in any letter case are the two known roles, any other
    // non-empty label is a custom role keeping its case. Absent or blank labels
    // name no role.
    static std::optional<ChatProductParticipantRole> fromPromptLabel(std::optional<std::string_view> promptLabel);

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    // "User", "Assistant" or the custom label.
    std::string promptLabel() const;

    bool operator==(const ChatProductParticipantRole&) const = default;
};
extern template class CaseVariant<
    ChatProductParticipantRole::Custom, ChatProductParticipantRole::User,
    ChatProductParticipantRole::Assistant>;

struct ChatProductContextTurn {
    // Absent for a turn without a speaker.
    std::optional<ChatProductParticipantRole> role{};
    std::string text;

    // A turn whose role is the one its speaker label names.
    static ChatProductContextTurn fromSpeakerLabel(std::optional<std::string_view> speakerLabel, std::string text);

    std::optional<std::string> speakerLabel() const;

    bool operator==(const ChatProductContextTurn& other) const;
};

// A chat transcript and the message being written in it. Product context adapters
// that know the speaker only by label fill `ongoingRoleBoundary` with
// ChatProductParticipantRole::fromPromptLabel; a bare word maximum is the policy
// ProductPromptTailWindowPolicy(maximum, 0).
struct ChatProductWritingContract {
    std::string surfaceID;
    uint64_t revisionId = 0;
    std::optional<uint64_t> surroundingContextObservationRevision{};
    // Oldest first.
    std::vector<ChatProductContextTurn> contextTurns;
    std::optional<std::string> contextFrameID{};
    std::optional<ProductPromptTailWindowPolicy> promptTailWindowPolicy{};
    // The limits the product adapter applied to the context; carried for diagnostics only.
    std::optional<int64_t> promptContextCharacterLimit{};
    std::optional<int64_t> promptContextLineLimit{};
    ProductPromptCapacityFallbackPolicy capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::preserveContextOrSkip;
    // The speaker of the message being written, labelled before the user's text.
    std::optional<ChatProductParticipantRole> ongoingRoleBoundary{};
    // The user's text as it goes into the prompt; shared with the draft when it is the whole draft.
    SharedText userContext;
    // The user's whole draft as read, shared with the read's other records.
    SharedText userDraft;

    std::optional<int64_t> maximumPromptWordCount() const;
    std::optional<std::string> ongoingUserSpeakerLabel() const;
    // The turn texts, one per line, without speaker labels.
    std::string context() const;

    bool operator==(const ChatProductWritingContract& other) const;
};

}  // namespace corvaline
