#pragma once

// Whether the ChatGPT composer's caret provably sits at the end of the draft and, when it does,
// where ghost text goes and in which font. Two caret geometries are read: the selected text
// marker's bounds (the web view's own caret) and an empty range's bounds at the draft end. A
// composer that reports 0:0 for a non-empty draft has its caret taken at the end only when both
// geometries mark the same boundary.
//
// The small rules below (line rects, text styles, the current line prefix, the font to measure
// with) are the placement rules of every agent-chat product, and the font rules also serve the
// native-app and Gmail placement extractors.

#include "Accessibility/AXReading.h"
#include "Platform/Accessibility/AXValue.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTComposeDraftExtractor.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTFocusedEditableFinder.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/SurfaceRectRules.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterPlacementMetrics.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterTextStyle.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterVisualTextStyleResolver.h"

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

class ChatGPTPlacementExtractor final {
public:
    ChatGPTPlacementExtractor() = delete;

    static constexpr float readTimeout = 0.1f;
    static constexpr int64_t visualStyleMaxDepth = 3;
    static constexpr int64_t visualStyleChildrenLimit = 32;

    // `revisionId` and the diagnostic names are carried for diagnosis only.
    template <class Element>
    static ChatGPTPlacementRead extract(const FocusedEditableCandidate<Element>& candidate, std::string_view draft,
                                        const ChatGPTTextRange& selectedRange, uint64_t revisionId,
                                        const std::optional<std::string>& diagnosticBrowser,
                                        const std::optional<std::string>& diagnosticAppBundleId,
                                        const AXReading<Element>& reader);

    // MARK: Shared rules

    // The bounds of an empty range at `offset`, only when valid.
    template <class Element>
    static std::optional<SuggestionRect> selectedTextRangePlacementRect(const Element& element, int64_t offset,
                                                                        const AXReading<Element>& reader) {
        const auto bounds = reader.boundsForTextRange(ax::Range{offset, 0}, element, readTimeout);
        if (!bounds) return std::nullopt;
        const auto rect = suggestionRect(*bounds);
        if (!isValidRect(rect)) return std::nullopt;
        return rect;
    }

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

    // Not null or infinite, four finite components, width at least 0 and height above 0.
    static bool isValidRect(const SuggestionRect& rect);
    // Valid, and 0 wide or at most as wide as it is high.
    static bool selectedMarkerCarriesCaretGeometry(const SuggestionRect& marker);
    // Valid with positive width and height, touching the compose frame grown by its tolerance.
    static bool acceptedLineRect(const SuggestionRect& rect, const SuggestionRect& composeFrame);
    // Whether `rect` meets the compose frame grown on every side by the frame's tolerance for
    // `toleranceRect` (a line rect, or the caret itself).
    static bool meetsComposeFrame(const SuggestionRect& rect, const SuggestionRect& composeFrame,
                                  const SuggestionRect& toleranceRect);
    // Two zero-width carets at most 0.75 apart horizontally whose vertical centres lie within
    // half the smaller height (at least 1) of each other.
    static bool caretRectsProveSameBoundary(const SuggestionRect& first, const SuggestionRect& second);
    static SuggestionPlacement suggestionPlacement(const SuggestionRect& caret, const SurfaceAdapterTextStyle& style,
                                                   const SuggestionRect& composeFrame);

    // The text of the caret's line before `offset` (a UTF-16 offset, clamped to the draft). Empty
    // lines do not count, so a caret right after a line break uses the line before it.
    static std::string currentLinePrefix(std::string_view draft, int64_t offset);

    template <class Element>
    static SurfaceAdapterTextStyle visualTextStyle(const SurfaceAdapterTextStyle& base, const Element& element,
                                                   std::string_view draft, int64_t offset,
                                                   const SuggestionRect& lineRect, const AXReading<Element>& reader) {
        return SurfaceAdapterVisualTextStyleResolver::visualTextStyle(
            base, currentLinePrefix(draft, offset), element,
            ax::Rect{{lineRect.x, lineRect.y}, {lineRect.width, lineRect.height}}, reader, readTimeout,
            visualStyleMaxDepth, visualStyleChildrenLimit);
    }

    // The style of the character at the caret, else the element's font dictionary.
    template <class Element>
    static std::optional<SurfaceAdapterTextStyle> textStyle(const Element& element, const AXReading<Element>& reader) {
        if (auto style = textStyleFromAttributedString(element, reader)) return style;
        return textStyleFromFontAttribute(element, reader);
    }

    // The character at a selection's start, or the one before a collapsed caret; the last "AXFont"
    // dictionary over its runs decides.
    template <class Element>
    static std::optional<SurfaceAdapterTextStyle> textStyleFromAttributedString(const Element& element,
                                                                               const AXReading<Element>& reader) {
        const auto range = reader.nonNegativeTextRangeAttribute("AXSelectedTextRange", element, readTimeout);
        if (!range) return std::nullopt;
        const int64_t index = std::max<int64_t>(range->length > 0 ? range->location : range->location - 1, 0);
        const auto text = reader.attributedString(ax::Range{index, 1}, element, readTimeout);
        if (!text || text->string().empty()) return std::nullopt;
        const ax::Dictionary* font = nullptr;
        for (const auto& run : text->runs) {
            const auto entry = run.attributes.find("AXFont");
            if (entry == run.attributes.end()) continue;
            if (const auto* dictionary = entry->second.asDictionary()) font = dictionary;
        }
        if (!font) return std::nullopt;
        return textStyle(*font);
    }

    template <class Element>
    static std::optional<SurfaceAdapterTextStyle> textStyleFromFontAttribute(const Element& element,
                                                                            const AXReading<Element>& reader) {
        const auto dictionary = reader.fontDictionary(element, readTimeout);
        if (!dictionary) return std::nullopt;
        return textStyle(*dictionary);
    }

    // "AXFontName" when it is text, "AXFontSize" when it is a number.
    static std::optional<SurfaceAdapterTextStyle> textStyle(const ax::Dictionary& fontDictionary);

    // The name trimmed of white space and line breaks (empty counts as absent), the size only when
    // finite and above 0; absent when neither is left.
    static std::optional<SurfaceAdapterTextStyle> textStyle(const std::optional<std::string>& fontName,
                                                            std::optional<double> fontSize);

    // No style: neither name nor size; a bare size gets the system font's name.
    static SurfaceAdapterTextStyle resolvedTextStyle(const std::optional<SurfaceAdapterTextStyle>& style);

    // The font to measure the line with: the style's size, else the size whose default line
    // height fits the line, else the system size; the named font when it exists, else the system's.
    static std::optional<desktop::Font> resolvedFont(const SurfaceAdapterTextStyle& style, double lineHeight);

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

    static bool intersects(const SuggestionRect& first, const SuggestionRect& second);
    static SuggestionRect grown(const SuggestionRect& rect, double by);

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
