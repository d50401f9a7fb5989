#pragma once

// The open WhatsApp chat: which chat the composer belongs to (the description of the message
// table found next to it) and the visible message bubbles of that chat's table, from the last
// row up. A table found elsewhere in the window whose description differs belongs to another
// chat and is refused. Main thread, stateless.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/WhatsApp/Contract/WhatsAppSurfaceProductContract.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Reading/AXTreeWalkBounds.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

struct WhatsAppContextTextBlock {
    // The description when non-empty, else the value; not trimmed.
    std::string rawText;
    std::optional<SuggestionRect> frame{};
    // 1 for the bubble of the table's last row.
    int64_t proximityRank = 0;
    bool operator==(const WhatsAppContextTextBlock&) const = default;
};

class WhatsAppContextTextExtractor final {
public:
    WhatsAppContextTextExtractor() = delete;

    using Evidence = SurfaceContextEvidence<std::vector<WhatsAppContextTextBlock>>;
    using Reason = SurfaceContextUnavailableReason;

    static constexpr float readTimeout = 0.02f;
    static constexpr std::string_view messageTableIdentifier = "ChatMessagesTableView";
    static constexpr std::string_view bubbleIdentifier = "WAMessageBubbleTableViewCell";
    static constexpr int identityAncestorLimit = 10;
    // The children of each ancestor looked at for the message table.
    static constexpr size_t identityChildCap = 48;
    static constexpr AXTreeWalkBounds tableSearch{.depthLimit = 19, .nodeBudget = 1024, .childCap = 256};
    static constexpr AXTreeWalkBounds collectionWalk{.depthLimit = 7, .nodeBudget = 1024};
    static constexpr size_t bubbleCapacity = 64;

    using Reader = AXReading<AXUIElement>;

    // The message table's description, found among the children of the composer's first ten
    // ancestors.
    static std::optional<WhatsAppTranscriptIdentityEvidence> surfaceIdentityContext(const AXUIElement& composer,
                                                                                    const Reader& reader);
    static Evidence extract(const std::optional<AXUIElement>& root, const WhatsAppTranscriptIdentityEvidence& identity,
                            const Reader& reader);
};

}  // namespace corvaline
