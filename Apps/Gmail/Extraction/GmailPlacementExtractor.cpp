#include "Apps/Gmail/Extraction/GmailPlacementExtractor.h"

#include "SurfaceAdapters/Placement/SurfaceRectRules.h"
#include "Platform/Desktop/Font.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterPlacementMetrics.h"
#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"
#include "Platform/Core/UnicodeText.h"

#include <cmath>

namespace corvaline {

using Extractor = GmailPlacementExtractor;

std::optional<SuggestionRect> GmailPlacementExtractor::bottomAnchoredGlyphFrame(
    const SuggestionRect& anchor, const std::optional<SuggestionRect>& reference, double x) {
    const double bottom = anchor.y + anchor.height;
    if (!(anchor.height > 0) || !std::isfinite(bottom) || !std::isfinite(x)) return std::nullopt;
    const double height = reference && std::isfinite(reference->height) && reference->height > 0 ? reference->height
                                                                                                 : anchor.height;
    const double top = bottom - height;
    if (!std::isfinite(top)) return std::nullopt;
    return SuggestionRect{x, top, 0, height};
}

double GmailPlacementExtractor::systemFontSize() { return desktop::Font::systemFontSize(); }

SurfaceAdapterTextStyle GmailPlacementExtractor::resolvedTextStyle(const std::optional<SurfaceAdapterTextStyle>& style,
                                                                   double observedLineHeight) {
    SurfaceAdapterTextStyle resolved{.fontName = style ? style->fontName : std::nullopt,
                                     .fontSize = style ? style->fontSize : std::nullopt};
    if (!resolved.fontName) resolved.fontName = "ArialMT";
    if (!resolved.fontSize && std::isfinite(observedLineHeight) && observedLineHeight > 0) {
        resolved.fontSize = AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(resolved.fontName,
                                                                                            observedLineHeight);
    }
    return resolved;
}

std::optional<SuggestionPlacement> GmailPlacementExtractor::placement(const SuggestionRect& caret,
                                                                      const SuggestionRect& composeFrame,
                                                                      const std::optional<SurfaceAdapterTextStyle>& style) {
    if (!SurfacePlacementRules::hasRoomRightOfCaret(caret, composeFrame)) return std::nullopt;
    return SurfacePlacementRules::settledPlacement(caret, composeFrame, resolvedTextStyle(style, caret.height));
}

namespace {

bool isLineBreakScalar(char32_t scalar) { return text::isNewline(scalar); }

// The UTF-8 lengths of the line breaks at the end of the text, last first.
std::vector<size_t> trailingLineBreaks(std::string_view text) {
    std::vector<size_t> breaks;
    size_t end = text.size();
    while (end > 0) {
        size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const auto scalars = text::scalars(text.substr(start, end - start));
        if (scalars.size() != 1 || !isLineBreakScalar(scalars.front())) break;
        breaks.push_back(end - start);
        end = start;
    }
    return breaks;
}

// The text after the last line break.
std::string_view lastLogicalLine(std::string_view text) {
    size_t end = text.size();
    while (end > 0) {
        size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const auto scalars = text::scalars(text.substr(start, end - start));
        if (scalars.size() == 1 && isLineBreakScalar(scalars.front())) return text.substr(end);
        end = start;
    }
    return text;
}

std::string normalizedLeafText(std::string_view text) {
    std::string replaced;
    replaced.reserve(text.size());
    for (size_t index = 0; index < text.size(); ++index) {
        if (text.substr(index, 2) == "\xC2\xA0") {
            replaced += ' ';
            ++index;
        } else {
            replaced += text[index];
        }
    }
    return std::string(text::trimmingWhiteSpaceAndNewlines(replaced));
}

bool leafMatches(const std::string& leaf, const std::string& needle) {
    if (leaf.empty() || needle.empty()) return false;
    return SuggestionTextBytes::equals(leaf, needle) || leaf.ends_with(needle) || needle.ends_with(leaf);
}

}  // namespace

SuggestionRect GmailChromePlacementValidation::emptyComposeCaretRect(const SuggestionRect& composeFrame,
                                                                     double defaultHeight) {
    return SuggestionRect{composeFrame.x, composeFrame.y + 2, 0, defaultHeight};
}

GmailChromePlacementValidationResult GmailChromePlacementValidation::resolve(
    const std::vector<GmailChromePlacementNodeEvidence>& evidence, const SuggestionRect& composeFrame,
    const std::string& userDraft, double defaultHeight) {
    const auto breaks = trailingLineBreaks(userDraft);
    const size_t trailing = breaks.size();
    std::string_view line = lastLogicalLine(userDraft);
    if (trailing == 1) line = lastLogicalLine(std::string_view(userDraft).substr(0, userDraft.size() - breaks.front()));
    const std::string needle = normalizedLeafText(line);
    const double tallest = std::max(1.8 * defaultHeight, defaultHeight + 6);

    std::optional<GmailChromePlacementLeafEvidence> matched;
    size_t matchedNumber = 0;
    size_t leafCount = 0;
    bool multiline = false;
    for (const auto& node : evidence) {
        if (node.isQuotedBoundary) break;
        for (const auto& leaf : node.leaves) {
            ++leafCount;
            if (!leafMatches(normalizedLeafText(leaf.text), needle)) continue;
            if (leaf.frame.height > tallest) {
                multiline = true;
                continue;
            }
            matched = leaf;
            matchedNumber = leafCount;
        }
    }
    const bool matchedIsLast = matched && matchedNumber == leafCount;
    std::optional<SuggestionRect> caret;
    std::string source;
    if (trailing == 1) {
        if (!needle.empty() && matchedIsLast) {
            const double a = std::max(defaultHeight, matched->frame.height);
            caret = SuggestionRect{composeFrame.x, matched->frame.y + a + std::max(std::round(a * 0.25), 4.0), 0,
                                   matched->frame.height};
            source = "chromeTrailingLineBreakFromTerminalLeaf";
        } else {
            return {.outcome = multiline ? "multilineLeafRejected" : "terminalPrecedingLineProofMissing"};
        }
    } else if (trailing >= 2) {
        return {.outcome = "multipleTrailingLineBreaksUnsupported"};
    } else if (matchedIsLast) {
        caret = SuggestionRect{matched->frame.x + matched->frame.width, matched->frame.y, 0, matched->frame.height};
        source = "chromeTerminalTextLeaf";
    } else {
        return {.outcome = multiline ? "multilineLeafRejected" : "matchingLeafMissing"};
    }
    const auto accepted = SurfacePlacementRules::acceptedCaretRect(*caret, composeFrame);
    if (!accepted) return {.outcome = "candidateCaretRejected"};
    return {.caretRect = *accepted, .source = std::move(source), .outcome = "accepted"};
}

std::optional<Extractor::Extraction> Extractor::extract(const Candidate& candidate, GmailBrowserKind browserKind,
                                                        const GmailTextRange& selectedRange, const std::string& userDraft,
                                                        std::optional<DirectChildren>& chromeDirectChildren,
                                                        std::optional<AuthoredStructure>& chromeAuthoredStructure,
                                                        const Reader& reader) {
    if (selectedRange.length != 0) return std::nullopt;
    if (browserKind == GmailBrowserKind::safari) return safariPlacement(candidate, selectedRange, reader);
    TextStyleSlot style{.selectedRange = selectedRange};
    if (const auto marker = reader.selectedTextMarkerRangeBounds(candidate.element, placementReadTimeout)) {
        const auto rect = suggestionRect(*marker);
        if (std::isfinite(rect.width) && std::isfinite(rect.height) && rect.height > 0 && rect.width <= rect.height) {
            if (const auto caret = SurfacePlacementRules::acceptedCaretRect(rect, candidate.frame)) {
                if (auto built = extraction(*caret, candidate, reader, "chromeSelectedTextMarkerRange", style)) return built;
            }
        }
    }
    if (!chromeDirectChildren) {
        chromeDirectChildren = GmailComposeStructureExtractor::chromeDirectChildren(candidate.element, reader);
    }
    const auto resolution = chromeDirectChildCaretResolution(candidate, userDraft, *chromeDirectChildren,
                                                             chromeAuthoredStructure, reader, style);
    if (!resolution.caretRect || !resolution.source) return std::nullopt;
    return extraction(*resolution.caretRect, candidate, reader, *resolution.source, style);
}

const std::optional<SurfaceAdapterTextStyle>& Extractor::bodyTextStyle(const AXUIElement& body, const Reader& reader,
                                                                       TextStyleSlot& slot) {
    if (!slot.style) {
        const ax::Range selection{slot.selectedRange.location, slot.selectedRange.length};
        auto style = SurfacePlacementRules::textStyleFromAttributedString(body, selection, reader, placementReadTimeout);
        if (!style) style = SurfacePlacementRules::textStyleFromFontAttribute(body, reader, placementReadTimeout);
        slot.style = std::move(style);
    }
    return *slot.style;
}

std::optional<Extractor::Extraction> Extractor::extraction(const SuggestionRect& caret, const Candidate& candidate,
                                                           const Reader& reader, std::string source,
                                                           TextStyleSlot& style) {
    const double frameRight = candidate.frame.x + candidate.frame.width;
    if (!(frameRight > caret.x + caret.width)) return std::nullopt;
    auto built = placement(caret, candidate.frame, bodyTextStyle(candidate.element, reader, style));
    if (!built) return std::nullopt;
    return Extraction{.placement = std::move(*built), .source = std::move(source)};
}

std::optional<Extractor::Extraction> Extractor::safariPlacement(const Candidate& candidate,
                                                                const GmailTextRange& selectedRange,
                                                                const Reader& reader) {
    const int64_t location = selectedRange.location;
    const auto bounds = [&](int64_t start, int64_t length) -> std::optional<SuggestionRect> {
        const auto rect = reader.boundsForTextRange(ax::Range{start, length}, candidate.element, placementReadTimeout);
        if (!rect) return std::nullopt;
        return suggestionRect(*rect);
    };
    TextStyleSlot style{.selectedRange = selectedRange};
    const auto reference = bounds(0, 1);
    if (location >= 1) {
        if (const auto previous = bounds(location - 1, 1)) {
            const auto anchored = bottomAnchoredGlyphFrame(*previous, reference, previous->x + previous->width);
            const auto caret = anchored ? SurfacePlacementRules::acceptedCaretRect(*anchored, candidate.frame) : std::nullopt;
            if (caret) return extraction(*caret, candidate, reader, "safariPreviousCharacterRange", style);
        }
    }
    const auto insertion = bounds(location, 0);
    if (!insertion) return std::nullopt;
    const auto anchored = bottomAnchoredGlyphFrame(*insertion, reference, insertion->x);
    const auto caret = anchored ? SurfacePlacementRules::acceptedCaretRect(*anchored, candidate.frame) : std::nullopt;
    if (!caret) return std::nullopt;
    return extraction(*caret, candidate, reader, "safariInsertionRange", style);
}

GmailChromePlacementValidationResult Extractor::chromeDirectChildCaretResolution(
    const Candidate& candidate, const std::string& userDraft, const DirectChildren& direct,
    std::optional<AuthoredStructure>& authoredSlot, const Reader& reader, TextStyleSlot& styleSlot) {
    const auto& style = bodyTextStyle(candidate.element, reader, styleSlot);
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

}  // namespace corvaline
