#pragma once

// Where ghost text goes in the Gmail compose body and in which font. Rectangles are in screen
// coordinates, y down.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfacePlacementRules.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterTextStyle.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailComposeStructureExtractor.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailFocusedEditableFinder.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

// Plain-value evidence of the Chrome structural caret, for validation tools.
struct GmailChromePlacementLeafEvidence {
    std::string role;
    std::string text;
    SuggestionRect frame;
    bool operator==(const GmailChromePlacementLeafEvidence&) const = default;
};

struct GmailChromePlacementNodeEvidence {
    std::string role{};
    std::string text{};
    std::optional<SuggestionRect> frame{};
    std::vector<GmailChromePlacementLeafEvidence> leaves{};
    bool isQuotedBoundary = false;
    bool operator==(const GmailChromePlacementNodeEvidence&) const = default;
};

struct GmailChromePlacementValidationResult {
    std::optional<SuggestionRect> caretRect{};
    std::optional<std::string> source{};
    std::string outcome{};
    bool operator==(const GmailChromePlacementValidationResult&) const = default;
};

struct GmailChromePlacementValidation {
    GmailChromePlacementValidation() = delete;

    // The caret after the last leaf of the user's text that matches the draft's last line, or
    // at the start of the next line after one trailing line break.
    static GmailChromePlacementValidationResult resolve(const std::vector<GmailChromePlacementNodeEvidence>& evidence,
                                                        const SuggestionRect& composeFrame,
                                                        const std::string& userDraft, double defaultHeight);
    static SuggestionRect emptyComposeCaretRect(const SuggestionRect& composeFrame, double defaultHeight);
};

class GmailPlacementExtractor final {
public:
    GmailPlacementExtractor() = delete;

    static constexpr float placementReadTimeout = 0.05f;

    struct Extraction {
        SuggestionPlacement placement;
        std::string source;
        bool operator==(const Extraction&) const = default;
    };

    template <class Element>
    using DirectChildren = GmailComposeStructureExtractor::ChromeDirectChildrenRead<Element>;
    template <class Element>
    using AuthoredStructure = GmailComposeStructureExtractor::ChromeAuthoredStructureRead<Element>;

    // The two slots are the body read's: an empty one is filled when this read needs it.
    template <class Element>
    static std::optional<Extraction> extract(const GmailFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
                                             GmailBrowserKind browserKind, const GmailTextRange& selectedRange,
                                             const std::string& userDraft,
                                             std::optional<DirectChildren<Element>>& chromeDirectChildren,
                                             std::optional<AuthoredStructure<Element>>& chromeAuthoredStructure,
                                             const AXReading<Element>& reader) {
        if (selectedRange.length != 0) return std::nullopt;
        if (browserKind == GmailBrowserKind::safari) return safariPlacement(candidate, selectedRange.location, reader);
        if (const auto marker = reader.selectedTextMarkerRangeBounds(candidate.element, placementReadTimeout)) {
            const auto rect = suggestionRect(*marker);
            if (std::isfinite(rect.width) && std::isfinite(rect.height) && rect.height > 0 && rect.width <= rect.height) {
                if (const auto caret = SurfacePlacementRules::acceptedCaretRect(rect, candidate.frame)) {
                    if (auto built = extraction(*caret, candidate, reader, "chromeSelectedTextMarkerRange")) return built;
                }
            }
        }
        if (!chromeDirectChildren) {
            chromeDirectChildren = GmailComposeStructureExtractor::chromeDirectChildren(candidate.element, reader);
        }
        const auto resolution =
            chromeDirectChildCaretResolution(candidate, userDraft, *chromeDirectChildren, chromeAuthoredStructure, reader);
        if (!resolution.caretRect || !resolution.source) return std::nullopt;
        return extraction(*resolution.caretRect, candidate, reader, *resolution.source);
    }

    // The style as read, settled against the caret's height: no name is "ArialMT", no size the
    // largest whose default line height fits the line.
    static SurfaceAdapterTextStyle resolvedTextStyle(const std::optional<SurfaceAdapterTextStyle>& style,
                                                     double observedLineHeight);
    static double systemFontSize();

    // A placement from an accepted caret: only with room to its right inside the compose frame.
    static std::optional<SuggestionPlacement> placement(const SuggestionRect& caret, const SuggestionRect& composeFrame,
                                                        const std::optional<SurfaceAdapterTextStyle>& style);

private:
    template <class Element>
    static std::optional<SurfaceAdapterTextStyle> bodyTextStyle(const Element& body, const AXReading<Element>& reader) {
        auto style = SurfacePlacementRules::textStyleFromAttributedString(body, reader, placementReadTimeout);
        if (!style) style = SurfacePlacementRules::textStyleFromFontAttribute(body, reader, placementReadTimeout);
        return style;
    }

    template <class Element>
    static std::optional<Extraction> extraction(const SuggestionRect& caret,
                                                const GmailFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
                                                const AXReading<Element>& reader, std::string source) {
        const double frameRight = candidate.frame.x + candidate.frame.width;
        if (!(frameRight > caret.x + caret.width)) return std::nullopt;
        auto built = placement(caret, candidate.frame, bodyTextStyle(candidate.element, reader));
        if (!built) return std::nullopt;
        return Extraction{.placement = std::move(*built), .source = std::move(source)};
    }

    // The zero-width caret at x standing on the anchor's bottom, as tall as the reference glyph.
    static std::optional<SuggestionRect> bottomAnchoredGlyphFrame(const SuggestionRect& anchor,
                                                                  const std::optional<SuggestionRect>& reference,
                                                                  double x);

    template <class Element>
    static std::optional<Extraction> safariPlacement(
        const GmailFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate, int64_t location,
        const AXReading<Element>& reader) {
        const auto bounds = [&](int64_t start, int64_t length) -> std::optional<SuggestionRect> {
            const auto rect = reader.boundsForTextRange(ax::Range{start, length}, candidate.element, placementReadTimeout);
            if (!rect) return std::nullopt;
            return suggestionRect(*rect);
        };
        const auto reference = bounds(0, 1);
        if (location >= 1) {
            if (const auto previous = bounds(location - 1, 1)) {
                const auto anchored = bottomAnchoredGlyphFrame(*previous, reference, previous->x + previous->width);
                const auto caret = anchored ? SurfacePlacementRules::acceptedCaretRect(*anchored, candidate.frame) : std::nullopt;
                if (caret) return extraction(*caret, candidate, reader, "safariPreviousCharacterRange");
            }
        }
        const auto insertion = bounds(location, 0);
        if (!insertion) return std::nullopt;
        const auto anchored = bottomAnchoredGlyphFrame(*insertion, reference, insertion->x);
        const auto caret = anchored ? SurfacePlacementRules::acceptedCaretRect(*anchored, candidate.frame) : std::nullopt;
        if (!caret) return std::nullopt;
        return extraction(*caret, candidate, reader, "safariInsertionRange");
    }

    template <class Element>
    static GmailChromePlacementValidationResult chromeDirectChildCaretResolution(
        const GmailFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate, const std::string& userDraft,
        const DirectChildren<Element>& direct, std::optional<AuthoredStructure<Element>>& authoredSlot,
        const AXReading<Element>& reader) {
        const auto style = bodyTextStyle(candidate.element, reader);
        const double defaultHeight = style && style->fontSize ? *style->fontSize : systemFontSize();
        if (userDraft.empty()) {
            return {.caretRect = GmailChromePlacementValidation::emptyComposeCaretRect(candidate.frame, defaultHeight),
                    .source = "chromeEmptyComposeOrigin",
                    .outcome = "emptyComposeOrigin"};
        }
        if (direct.availability != GmailComposeStructureExtractor::ReadAvailability::available) {
            return {.outcome = "childrenUnavailable"};
        }
        if (direct.hitEvidenceLimit) return {.outcome = "directChildEvidenceLimitReached"};
        if (!authoredSlot) authoredSlot = GmailComposeStructureExtractor::chromeAuthoredStructure(direct, reader);
        if (authoredSlot->availability != GmailComposeStructureExtractor::AuthoredAvailability::available) {
            return {.outcome = "authoredStructureUnavailable"};
        }
        std::vector<GmailChromePlacementNodeEvidence> nodes;
        for (const auto& entry : authoredSlot->directNodeEvidence) {
            if (entry.isQuotedBoundary) {
                nodes.push_back({.isQuotedBoundary = true});
                break;
            }
            GmailChromePlacementNodeEvidence node;
            for (const auto& leaf : entry.terminalTextLeaves) {
                const auto frame = reader.frame(leaf.element, placementReadTimeout);
                if (!frame) continue;
                const auto rect = suggestionRect(*frame);
                if (!isFiniteNonEmpty(rect)) continue;
                node.leaves.push_back({.role = leaf.role, .text = leaf.text, .frame = rect});
            }
            nodes.push_back(std::move(node));
        }
        return GmailChromePlacementValidation::resolve(nodes, candidate.frame, userDraft, defaultHeight);
    }
};

}  // namespace corvaline
