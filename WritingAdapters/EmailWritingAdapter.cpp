#include "WritingAdapters/EmailWritingAdapter.h"

#include <string>
#include <vector>

#include "WritingAdapters/PromptCapacityFallback.h"
#include "WritingAutocompleteContracts/WritingPromptText.h"

namespace corvaline {

namespace {

std::string joinedWith(const std::vector<std::string>& parts, std::string_view separator) {
    std::string joined;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) joined += separator;
        joined += parts[index];
    }
    return joined;
}

// The message being answered, when there is one with a body.
std::optional<std::string> serializedMessage(const std::optional<EmailProductContextMessage>& message) {
    if (!message || message->body.empty()) return std::nullopt;
    std::vector<std::string> lines;
    if (message->senderLabel && !message->senderLabel->empty()) lines.push_back("From: " + *message->senderLabel);
    lines.push_back("Message:\n" + message->body);
    return joinedWith(lines, "\n");
}

std::string answerPrefix(const std::string& subject, const std::optional<EmailProductContextMessage>& message,
                         std::string_view closingLine) {
    std::vector<std::string> parts;
    if (!subject.empty()) parts.push_back("Subject: " + subject);
    if (auto serialized = serializedMessage(message)) parts.push_back(std::move(*serialized));
    parts.emplace_back(closingLine);
    return joinedWith(parts, "\n\n");
}

std::string promptPrefix(const EmailProductWritingContext& writingContext,
                         const std::optional<EmailProductContextMessage>& message) {
    const std::string subject = writingContext.subject();
    if (writingContext.is<EmailProductWritingContext::NewMessage>()) {
        return subject.empty() ? std::string() : "Subject: " + subject + "\n\nMessage:\n";
    }
    if (writingContext.is<EmailProductWritingContext::Response>()) return answerPrefix(subject, message, "Response:\n");
    if (writingContext.is<EmailProductWritingContext::Reply>()) return answerPrefix(subject, message, "Reply:\n");
    if (writingContext.is<EmailProductWritingContext::Forward>()) return answerPrefix(subject, message, "Forward:\n");
    return {};
}

}  // namespace

WritingAutocompleteContract EmailWritingAdapter::autocompleteContract(const EmailProductWritingContract& contract) const {
    return WritingAutocompleteContract({
        .surfaceID = contract.surfaceID,
        .revisionId = contract.revisionId,
        .surroundingContextObservationRevision = contract.surroundingContextObservationRevision,
        .promptPrefix = promptPrefix(contract.writingContext, contract.contextMessage),
        .promptContextFrameID = contract.contextFrameID,
        .promptCapacityFallback = promptCapacityFallback(contract.capacityFallbackPolicy),
        .promptProjectionConstraints =
            WritingPromptProjectionConstraints::withMaximumPromptWordCount(contract.maximumPromptWordCount, false),
        .promptUserDraft = contract.userContext,
        .userDraft = contract.userDraft,
    });
}

EmailPromptSerializationMeasurement EmailWritingAdapter::serializationMeasurement(
    const EmailProductWritingContext& writingContext, const std::optional<EmailProductContextMessage>& contextMessage,
    std::string_view userContext) const {
    const std::string prompt = promptPrefix(writingContext, contextMessage).append(userContext);
    return EmailPromptSerializationMeasurement(WritingPromptText::wordCount(prompt));
}

}  // namespace corvaline
