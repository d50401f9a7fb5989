#pragma once

#include "Apps/Slack/Contract/SlackSurfaceProductContract.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvaline {

// One message body above the composer, as read.
struct SlackContextTextBlock {
    // In reading order, unjoined.
    std::vector<std::string> rawTextFragments;
    SlackContextAuthorEvidence authorEvidence;
    SuggestionRect frame;
    // 1 for the block nearest the composer.
    int64_t proximityRank = 0;
    bool operator==(const SlackContextTextBlock&) const = default;
};

}  // namespace corvaline
