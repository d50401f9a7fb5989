#include "WritingAdapters/ChatWritingAdapter.h"

#include <cstdint>
#include <string>

#include "Platform/Core/UnicodeText.h"
#include "WritingAdapters/PromptCapacityFallback.h"
#include "WritingAutocompleteContracts/WritingPromptText.h"

namespace corvaline {

namespace {

std::string serializedContext(const std::vector<ChatProductContextTurn>& turns) {
    std::string context;
    for (std::size_t index = 0; index < turns.size(); ++index) {
        if (index > 0) context += '\n';
        if (turns[index].role) context.append(turns[index].role->promptLabel()).append(": ");
        context += turns[index].text;
    }
    return context;
}

std::string promptPrefix(const std::string& context, const std::optional<ChatProductParticipantRole>& ongoingRoleBoundary) {
    if (context.empty()) return {};
    std::string prefix = context + "\n\n";
    if (ongoingRoleBoundary) prefix.append(ongoingRoleBoundary->promptLabel()).append(": ");
    return prefix;
}

}  // namespace

WritingAutocompleteContract ChatWritingAdapter::autocompleteContract(const ChatProductWritingContract& contract) const {
    std::optional<WritingPromptTailWindowPolicy> tailWindowPolicy;
    if (const auto& policy = contract.promptTailWindowPolicy) {
        tailWindowPolicy.emplace(policy->maximumPromptWordCount(), policy->headroomWordCount());
    }
    return WritingAutocompleteContract({
        .surfaceID = contract.surfaceID,
        .revisionId = contract.revisionId,
        .surroundingContextObservationRevision = contract.surroundingContextObservationRevision,
        .promptPrefix = promptPrefix(serializedContext(contract.contextTurns), contract.ongoingRoleBoundary),
        .promptContextFrameID = contract.contextFrameID,
        .promptCapacityFallback = promptCapacityFallback(contract.capacityFallbackPolicy),
        .promptProjectionConstraints = {.tailWindowPolicy = tailWindowPolicy, .invalidatesOnNewline = false},
        .promptUserDraft = contract.userContext,
        .userDraft = contract.userDraft,
    });
}

ChatPromptSerializationMeasurement ChatWritingAdapter::serializationMeasurement(
    const std::vector<ChatProductContextTurn>& contextTurns,
    const std::optional<ChatProductParticipantRole>& ongoingRoleBoundary, std::string_view userContext) const {
    const std::string context = serializedContext(contextTurns);
    const std::string prompt = promptPrefix(context, ongoingRoleBoundary).append(userContext);
    return ChatPromptSerializationMeasurement(static_cast<int64_t>(text::graphemeCount(context)),
                                              WritingPromptText::wordCount(context),
                                              static_cast<int64_t>(text::graphemeCount(prompt)),
                                              WritingPromptText::wordCount(prompt));
}

}  // namespace corvaline
