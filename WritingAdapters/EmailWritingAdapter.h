#pragma once

#include <optional>
#include <string_view>

#include "ProductWritingContracts/EmailProductWritingContract.h"
#include "ProductWritingContracts/EmailPromptSerializationMeasuring.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline {

// Writes an e-mail situation out as the model's prompt: the subject, the message
// being answered (its sender and body) and a closing line naming what the user
// writes ("Response:", "Reply:", "Forward:"), or for a new message the subject and
// "Message:" alone.
class EmailWritingAdapter final : public EmailPromptSerializationMeasuring {
public:
    EmailWritingAdapter() = default;

    WritingAutocompleteContract autocompleteContract(const EmailProductWritingContract& contract) const;

    EmailPromptSerializationMeasurement serializationMeasurement(
        const EmailProductWritingContext& writingContext, const std::optional<EmailProductContextMessage>& contextMessage,
        std::string_view userContext) const override;
};

}  // namespace corvaline
