#pragma once

// Whether the ChatGPT composer's caret provably sits at the end of the draft and, when it does,
// where ghost text goes and in which font. Two caret geometries are read: the selected text
// marker's bounds (the web view's own caret) and an empty range's bounds at the draft end. A
// composer that reports 0:0 for a non-empty draft has its caret taken at the end only when both
// geometries mark the same boundary.

#include "Accessibility/AXReading.h"
#include "Platform/Accessibility/AXValue.h"
#include "Platform/Core/SharedText.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTComposeDraftExtractor.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTFocusedEditableFinder.h"
#include "SurfaceAdapters/AgentChat/AgentChatPlacementRules.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterPlacementMetrics.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterTextStyle.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterVisualTextStyleResolver.h"
#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

enum class ChatGPTCaretBoundaryProof {
    selectedRangeAtDraftEnd,            // the selection is a collapsed caret at the draft end
    selectedTextMarkerMatchesDraftEnd,  // the selection said otherwise, but both carets coincide
};
std::string_view name(ChatGPTCaretBoundaryProof proof);

struct ChatGPTPlacementRead {
    std::optional<SuggestionPlacement> placement{};
    std::optional<ChatGPTCaretBoundaryProof> caretBoundaryProof{};
    bool operator==(const ChatGPTPlacementRead&) const = default;
};

class ChatGPTPlacementExtractor final : public AgentChatPlacementRules {
public:
    ChatGPTPlacementExtractor() = delete;

    // `revisionId` and the diagnostic names are carried for diagnosis only. The draft's end is
    // the UTF-16 length it keeps.
    static ChatGPTPlacementRead extract(const FocusedEditableCandidate& candidate, const SharedText& draft,
                                        const ChatGPTTextRange& selectedRange, uint64_t revisionId,
                                        const std::optional<std::string>& diagnosticBrowser,
                                        const std::optional<std::string>& diagnosticAppBundleId, const Reader& reader);

    // The rect of the line holding the caret at `offset`, when it is an accepted line rect.
    static std::optional<SuggestionRect> insertionLineRect(const FocusedEditableCandidate& candidate, int64_t offset,
                                                           const Reader& reader);

private:
    enum class PlacementRectSource { selectedTextMarker,
                                     draftEndTextRange };

    struct ResolvedPlacement {
        SuggestionRect caretRect;
        SuggestionRect lineRect;
        bool operator==(const ResolvedPlacement&) const = default;
    };

    struct ResolvedPlacementCandidate {
        PlacementRectSource source;
        ResolvedPlacement placement;
        SurfaceAdapterTextStyle textStyle;
    };

    // The caret for one rect candidate, or none when it is dropped.
    static std::optional<SuggestionRect> resolvedCaret(const SuggestionRect& rect, const SuggestionRect& lineRect,
                                                       const SurfaceAdapterTextStyle& style,
                                                       std::string_view linePrefix, const SuggestionRect& composeFrame);
};

}  // namespace corvaline
