#pragma once

// The conversation transcript of the Messages window, read as the app exposes it: one group
// element per message among the transcript container's children, its description taken whole.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Messages/Contract/MessagesSurfaceProductContract.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {

struct MessagesContextTextBlock {
    MessagesTranscriptBlockKind kind = MessagesTranscriptBlockKind::messageContainer;
    std::string rawDescription;
    std::optional<SuggestionRect> frame{};
    // 1 for the message nearest the compose field.
    int64_t proximityRank = 0;
    bool operator==(const MessagesContextTextBlock&) const = default;
};

struct MessagesTranscriptContext {
    // The transcript container's own description.
    std::optional<std::string> description{};
    // Nearest first.
    std::vector<MessagesContextTextBlock> blocks;
    bool operator==(const MessagesTranscriptContext&) const = default;
};

class MessagesContextTextExtractor final {
public:
    MessagesContextTextExtractor() = delete;

    static constexpr float transcriptReadTimeout = 0.02f;
    static constexpr int maximumSearchDepth = 19;
    static constexpr int maximumVisitedNodes = 699;
    static constexpr size_t maximumSearchChildren = 128;
    static constexpr size_t readWindow = 256;
    static constexpr std::string_view transcriptIdentifier = "TranscriptCollectionView";

    static SurfaceContextEvidence<MessagesTranscriptContext> extract(const std::optional<AXUIElement>& root,
                                                                     const AXReading<AXUIElement>& reader);
};

}  // namespace corvaline
