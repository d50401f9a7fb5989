#pragma once

// Whether the ChatGPT composer's caret provably sits at the end of the draft and, when it does,
// where ghost text goes and in which font. Two caret geometries are read: the selected text
// marker's bounds (the web view's own caret) and an empty range's bounds at the draft end. A
// composer that reports 0:0 for a non-empty draft has its caret taken at the end only when both
// geometries mark the same boundary.


#include "Accessibility/AXReading.h"
#include "Platform/Accessibility/AXValue.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTComposeDraftExtractor.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTFocusedEditableFinder.h"
#include "SurfaceAdapters/Common/AgentChat/AgentChatPlacementRules.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterPlacementMetrics.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterTextStyle.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterVisualTextStyleResolver.h"
#include "SurfaceAdapters/Common/Placement/SurfacePlacementRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

enum class ChatGPTCaretBoundaryProof {
    selectedRangeAtDraftEnd,             // the selection is a collapsed caret at the draft end
    selectedTextMarkerMatchesDraftEnd,   // the selection said otherwise, but both carets coincide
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


    // `revisionId` and the diagnostic names are carried for diagnosis only.
    template <class Element>
    static ChatGPTPlacementRead extract(const FocusedEditableCandidate<Element>& candidate, std::string_view draft,
                                        const ChatGPTTextRange& selectedRange, uint64_t revisionId,
                                        const std::optional<std::string>& diagnosticBrowser,
                                        const std::optional<std::string>& diagnosticAppBundleId,
                                        const AXReading<Element>& reader);

    // The rect of the line holding the caret at `offset`, when it is an accepted line rect.
    template <class Element>
    static std::optional<SuggestionRect> insertionLineRect(const FocusedEditableCandidate<Element>& candidate,
                                                           int64_t offset, const AXReading<Element>& reader) {
        const auto line = reader.intAttribute("AXInsertionPointLineNumber", candidate.element, readTimeout);
        if (!line) return std::nullopt;
        const auto range = reader.rangeForLine(*line, candidate.element, readTimeout);
        if (!range || range->location > offset || range->location + range->length < offset) return std::nullopt;
        const auto bounds = reader.boundsForTextRange(*range, candidate.element, readTimeout);
        if (!bounds) return std::nullopt;
        const auto rect = suggestionRect(*bounds);
        if (!acceptedLineRect(rect, candidate.frame)) return std::nullopt;
        return rect;
    }

private:
    enum class PlacementRectSource { selectedTextMarker, draftEndTextRange };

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
                                                       const SurfaceAdapterTextStyle& style, std::string_view draft,
                                                       int64_t offset, const SuggestionRect& composeFrame);
};

template <class Element>
ChatGPTPlacementRead ChatGPTPlacementExtractor::extract(const FocusedEditableCandidate<Element>& candidate,
                                                        std::string_view draft, const ChatGPTTextRange& selectedRange,
                                                        uint64_t, const std::optional<std::string>&,
                                                        const std::optional<std::string>&,
                                                        const AXReading<Element>& reader) {
    if (selectedRange.length != 0) return {};
    const auto draftEnd = static_cast<int64_t>(text::utf16Length(draft));
    bool markerProof = false;
    int64_t offset = 0;
    if (selectedRange.location == 0 && !draft.empty() && candidate.role == "AXTextArea" &&
        candidate.description == "Chat with ChatGPT") {
        if (!ChatGPTFocusedEditableFinder::hasClass(candidate.domClasses, "ProseMirror-focused")) return {};
        markerProof = true;
        offset = draftEnd;
    } else if (selectedRange.location == draftEnd) {
        offset = selectedRange.location;
    } else {
        return {};
    }

    std::optional<SuggestionRect> marker;
    if (const auto bounds = reader.selectedTextMarkerRangeBounds(candidate.element, readTimeout)) {
        marker = suggestionRect(*bounds);
    }
    const auto range = selectedTextRangePlacementRect(candidate.element, offset, reader);
    if (!markerProof && !marker && !range) {
        return {.placement = std::nullopt, .caretBoundaryProof = ChatGPTCaretBoundaryProof::selectedRangeAtDraftEnd};
    }
    if (markerProof && (!marker || !selectedMarkerCarriesCaretGeometry(*marker))) return {};

    const auto line = insertionLineRect(candidate, offset, reader);
    const auto base = resolvedTextStyle(textStyle(candidate.element, reader));

    std::vector<ResolvedPlacementCandidate> kept;
    const auto resolve = [&](const SuggestionRect& rect, PlacementRectSource source) {
        const SuggestionRect lineRect = line ? *line : rect;
        const auto style = visualTextStyle(base, candidate.element, draft, offset, lineRect, reader);
        const auto caret = resolvedCaret(rect, lineRect, style, draft, offset, candidate.frame);
        if (!caret) return;
        kept.push_back({.source = source, .placement = {.caretRect = *caret, .lineRect = lineRect}, .textStyle = style});
    };
    if (marker) resolve(*marker, PlacementRectSource::selectedTextMarker);
    if (range) resolve(*range, PlacementRectSource::draftEndTextRange);

    const auto firstFrom = [&](PlacementRectSource source) -> const ResolvedPlacementCandidate* {
        for (const auto& item : kept) {
            if (item.source == source) return &item;
        }
        return nullptr;
    };
    ChatGPTCaretBoundaryProof proof = ChatGPTCaretBoundaryProof::selectedRangeAtDraftEnd;
    if (markerProof) {
        const auto* fromMarker = firstFrom(PlacementRectSource::selectedTextMarker);
        const auto* fromRange = firstFrom(PlacementRectSource::draftEndTextRange);
        if (!fromMarker || !fromRange ||
            !caretRectsProveSameBoundary(fromMarker->placement.caretRect, fromRange->placement.caretRect)) {
            return {};
        }
        proof = ChatGPTCaretBoundaryProof::selectedTextMarkerMatchesDraftEnd;
    }
    ChatGPTPlacementRead read{.placement = std::nullopt, .caretBoundaryProof = proof};
    if (!kept.empty()) {
        read.placement = suggestionPlacement(kept.front().placement.caretRect, kept.front().textStyle, candidate.frame);
    }
    return read;
}

}  // namespace corvaline
