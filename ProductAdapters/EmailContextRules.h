#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ProductWritingContracts/EmailProductWritingContract.h"
#include "ProductWritingContracts/EmailPromptSerializationMeasuring.h"
#include "SurfaceProductContracts/ContextTextBlock.h"

namespace corvaline {

// What the two e-mail products share: the block they show, the frame identifier's kind
// names and the draft tail under the prompt ceiling.
struct EmailContextRules {
    static constexpr int64_t maximumPromptWordCount = 190;

    // The block nearest the compose field (ranks below 1 count as 1; the earliest wins a tie).
    static const ContextTextBlock* nearestBlock(const std::vector<ContextTextBlock>& blocks);
    // "new", "response", "reply", "forward" or "none".
    static std::string_view kindName(const EmailProductWritingContext& writingContext);

    // The draft's tail that fits under the ceiling after the measured prompt prefix.
    static std::string userContext(std::string_view userDraft, const EmailProductWritingContext& writingContext,
                                   const std::optional<EmailProductContextMessage>& contextMessage,
                                   const EmailPromptSerializationMeasuring& measurer);
};

}  // namespace corvaline
