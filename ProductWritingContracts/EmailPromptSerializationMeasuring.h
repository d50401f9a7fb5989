#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ProductWritingContracts/EmailProductWritingContract.h"

namespace corvaline {

// How many words an e-mail prompt would hold; never negative.
class EmailPromptSerializationMeasurement {
public:
    explicit EmailPromptSerializationMeasurement(int64_t serializedPromptWordCount);

    int64_t serializedPromptWordCount() const { return serializedPromptWordCount_; }

    bool operator==(const EmailPromptSerializationMeasurement&) const = default;

private:
    int64_t serializedPromptWordCount_;
};

// Lets an e-mail product context adapter measure a candidate prompt without
// knowing the prompt layout.
class EmailPromptSerializationMeasuring {
public:
    virtual ~EmailPromptSerializationMeasuring() = default;

    virtual EmailPromptSerializationMeasurement serializationMeasurement(
        const EmailProductWritingContext& writingContext, const std::optional<EmailProductContextMessage>& contextMessage,
        std::string_view userContext) const = 0;
};

}  // namespace corvaline
