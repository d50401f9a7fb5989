#include "ProductWritingContracts/ChatProductWritingContract.h"

#include "Platform/Core/UnicodeText.h"
#include "ProductWritingContracts/ProductContractText.h"

namespace corvaline {

bool ChatProductParticipantRole::Custom::operator==(const Custom& other) const {
    return product_contract_text::equal(label, other.label);
}

ChatProductParticipantRole ChatProductParticipantRole::custom(std::string label) { return {Custom{std::move(label)}}; }

ChatProductParticipantRole ChatProductParticipantRole::user() { return {User{}}; }

ChatProductParticipantRole ChatProductParticipantRole::assistant() { return {Assistant{}}; }

std::optional<ChatProductParticipantRole> ChatProductParticipantRole::fromPromptLabel(
    std::optional<std::string_view> promptLabel) {
    if (!promptLabel) return std::nullopt;
    std::string trimmed(text::trimmingWhiteSpaceAndNewlines(*promptLabel));
    if (trimmed.empty()) return std::nullopt;
    const std::string lowered = text::lowercased(trimmed);
    if (text::canonicallyEquivalent(lowered, "user")) return user();
    if (text::canonicallyEquivalent(lowered, "assistant")) return assistant();
    return custom(std::move(trimmed));
}

std::string ChatProductParticipantRole::promptLabel() const {
    if (const auto* role = as<Custom>()) return role->label;
    if (is<User>()) return "User";
    return "Assistant";
}

ChatProductContextTurn ChatProductContextTurn::fromSpeakerLabel(std::optional<std::string_view> speakerLabel,
                                                                std::string text) {
    return {.role = ChatProductParticipantRole::fromPromptLabel(speakerLabel), .text = std::move(text)};
}

std::optional<std::string> ChatProductContextTurn::speakerLabel() const {
    if (!role) return std::nullopt;
    return role->promptLabel();
}

bool ChatProductContextTurn::operator==(const ChatProductContextTurn& other) const {
    return role == other.role && product_contract_text::equal(text, other.text);
}

std::optional<int64_t> ChatProductWritingContract::maximumPromptWordCount() const {
    if (!promptTailWindowPolicy) return std::nullopt;
    return promptTailWindowPolicy->maximumPromptWordCount();
}

std::optional<std::string> ChatProductWritingContract::ongoingUserSpeakerLabel() const {
    if (!ongoingRoleBoundary) return std::nullopt;
    return ongoingRoleBoundary->promptLabel();
}

std::string ChatProductWritingContract::context() const {
    std::string joined;
    for (std::size_t index = 0; index < contextTurns.size(); ++index) {
        if (index > 0) joined += '\n';
        joined += contextTurns[index].text;
    }
    return joined;
}

bool ChatProductWritingContract::operator==(const ChatProductWritingContract& other) const {
    using product_contract_text::equal;
    return equal(surfaceID, other.surfaceID) && revisionId == other.revisionId &&
           surroundingContextObservationRevision == other.surroundingContextObservationRevision &&
           contextTurns == other.contextTurns && equal(contextFrameID, other.contextFrameID) &&
           promptTailWindowPolicy == other.promptTailWindowPolicy &&
           promptContextCharacterLimit == other.promptContextCharacterLimit &&
           promptContextLineLimit == other.promptContextLineLimit &&
           capacityFallbackPolicy == other.capacityFallbackPolicy && ongoingRoleBoundary == other.ongoingRoleBoundary &&
           equal(userContext, other.userContext) && equal(userDraft, other.userDraft);
}

template class CaseVariant<
    ChatProductParticipantRole::Custom, ChatProductParticipantRole::User,
    ChatProductParticipantRole::Assistant>;

}  // namespace corvaline
