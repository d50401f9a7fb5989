#pragma once

// The chat messages above the Teams composer. The message list is the element with the DOM
// identifier "chat-pane-list"; inside it each message's author and content elements carry
// "author-" and "content-" followed by the message's key. The list is walked from the newest
// message up, so that the messages nearest the composer are the ones kept when the read stops
// at its capacity; a region that reaches the capacity is rolled back whole, so no message comes
// with half of its parts. Main thread, stateless.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Teams/Contract/TeamsSurfaceProductContract.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Reading/AXTreeWalkBounds.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

struct TeamsContextTextBlock {
    TeamsTranscriptMessageKind kind = TeamsTranscriptMessageKind::authored;
    // Reading order, unjoined; empty without an author element of the message's key.
    std::vector<std::string> rawAuthorFragments;
    // Reading order, unjoined, empty texts included.
    std::vector<std::string> rawContentFragments;
    // The content element's; absent when unreadable.
    std::optional<SuggestionRect> frame{};
    // 1 for the message nearest the composer.
    int64_t proximityRank = 0;
    bool operator==(const TeamsContextTextBlock&) const = default;
};

class TeamsContextTextExtractor final {
public:
    TeamsContextTextExtractor() = delete;

    using Evidence = SurfaceContextEvidence<std::vector<TeamsContextTextBlock>>;
    using Reason = SurfaceContextUnavailableReason;

    static constexpr float readTimeout = 0.02f;
    static constexpr std::string_view chatPaneListIdentifier = "chat-pane-list";
    static constexpr std::string_view authorPrefix = "author-";
    static constexpr std::string_view contentPrefix = "content-";
    static constexpr std::string_view hostControlKeyPrefix = "control-message-";
    static constexpr AXTreeWalkBounds listSearch{.depthLimit = 25, .nodeBudget = 3000, .childCap = 512};
    // Every region of one collection together.
    static constexpr AXTreeWalkBounds regionWalk{.depthLimit = 9, .nodeBudget = 3000};
    static constexpr AXTreeWalkBounds staticTextWalk{.depthLimit = 7, .nodeBudget = 256};
    static constexpr size_t messageCapacity = 128;

    using Reader = AXReading<AXUIElement>;

    static Evidence extract(const std::optional<AXUIElement>& root, const Reader& reader);
};

}  // namespace corvaline
