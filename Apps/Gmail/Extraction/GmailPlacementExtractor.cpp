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

// The draft's trailing line breaks and the last line a leaf has to show: the one after the last
// break, or before the one trailing break.
struct DraftEnd {
    std::vector<size_t> breaks;
    std::string needle;
};

DraftEnd draftEnd(std::string_view userDraft) {
    auto breaks = trailingLineBreaks(userDraft);
    std::string_view line = lastLogicalLine(userDraft);
    if (breaks.size() == 1) line = lastLogicalLine(userDraft.substr(0, userDraft.size() - breaks.front()));
    return {.breaks = std::move(breaks), .needle = normalizedLeafText(line)};
}

double tallestLineLeaf(double defaultHeight) { return std::max(1.8 * defaultHeight, defaultHeight + 6); }

// The leaves of the user's text in order, up to the quoted part.
struct LeafWalk {
    std::optional<GmailChromePlacementLeafEvidence> matched;  // the last match no taller than a line
    size_t matchedNumber = 0;
    size_t leafCount = 0;
    bool multiline = false;  // a match was taller than a line
    std::optional<GmailChromePlacementLeafEvidence> last;
    bool lastMatches = false;
};

LeafWalk walkLeaves(const std::vector<GmailChromePlacementNodeEvidence>& evidence, const std::string& needle,
                    double tallest) {
    LeafWalk walk;
    for (const auto& node : evidence) {
        if (node.isQuotedBoundary) break;
        for (const auto& leaf : node.leaves) {
            ++walk.leafCount;
            walk.last = leaf;
            walk.lastMatches = leafMatches(normalizedLeafText(leaf.text), needle);
            if (!walk.lastMatches) continue;
            if (leaf.frame.height > tallest) {
                walk.multiline = true;
                continue;
            }
            walk.matched = leaf;
            walk.matchedNumber = walk.leafCount;
        }
    }
    return walk;
}

// The caret at the start of the line below a line: as far below as a line and a quarter of the
// taller of the line and the text's size.
SuggestionRect caretBelowLine(const SuggestionRect& line, const SuggestionRect& composeFrame, double defaultHeight) {
    const double a = std::max(defaultHeight, line.height);
    return SuggestionRect{composeFrame.x, line.y + a + std::max(std::round(a * 0.25), 4.0), 0, line.height};
}

GmailChromePlacementValidationResult acceptedResult(const SuggestionRect& caret, const SuggestionRect& composeFrame,
                                                    std::string source) {
    const auto accepted = SurfacePlacementRules::acceptedCaretRect(caret, composeFrame);
    if (!accepted) return {.outcome = "candidateCaretRejected"};
    return {.caretRect = *accepted, .source = std::move(source), .outcome = "accepted"};
}

}  // namespace

SuggestionRect GmailChromePlacementValidation::emptyComposeCaretRect(const SuggestionRect& composeFrame,
                                                                     double defaultHeight) {
    return SuggestionRect{composeFrame.x, composeFrame.y + 2, 0, defaultHeight};
}

GmailChromePlacementValidationResult GmailChromePlacementValidation::resolve(
    const std::vector<GmailChromePlacementNodeEvidence>& evidence, const SuggestionRect& composeFrame,
    const std::string& userDraft, double defaultHeight) {
    const auto end = draftEnd(userDraft);
    const size_t trailing = end.breaks.size();
    const auto walk = walkLeaves(evidence, end.needle, tallestLineLeaf(defaultHeight));
    const auto& matched = walk.matched;
    const bool matchedIsLast = matched && walk.matchedNumber == walk.leafCount;
    if (trailing == 1) {
        if (end.needle.empty() || !matchedIsLast) {
            return {.outcome = walk.multiline ? "multilineLeafRejected" : "terminalPrecedingLineProofMissing"};
        }
        return acceptedResult(caretBelowLine(matched->frame, composeFrame, defaultHeight), composeFrame,
                              "chromeTrailingLineBreakFromTerminalLeaf");
    }
    if (trailing >= 2) return {.outcome = "multipleTrailingLineBreaksUnsupported"};
    if (!matchedIsLast) return {.outcome = walk.multiline ? "multilineLeafRejected" : "matchingLeafMissing"};
    return acceptedResult(
        SuggestionRect{matched->frame.x + matched->frame.width, matched->frame.y, 0, matched->frame.height},
        composeFrame, "chromeTerminalTextLeaf");
}

std::optional<GmailChromePlacementLeafEvidence> GmailChromePlacementValidation::multilineTerminalLeaf(
    const std::vector<GmailChromePlacementNodeEvidence>& evidence, const std::string& userDraft, double defaultHeight) {
    const auto end = draftEnd(userDraft);
    if (end.breaks.size() >= 2) return std::nullopt;
    const double tallest = tallestLineLeaf(defaultHeight);
    auto walk = walkLeaves(evidence, end.needle, tallest);
    if (!walk.last || !walk.lastMatches || !(walk.last->frame.height > tallest)) return std::nullopt;
    return std::move(walk.last);
}

std::optional<ax::Range> GmailChromePlacementValidation::lastCharacterRange(const std::string& userDraft) {
    const auto end = draftEnd(userDraft);
    if (end.breaks.size() >= 2) return std::nullopt;
    const std::string_view line =
        std::string_view(userDraft).substr(0, userDraft.size() - (end.breaks.empty() ? 0 : end.breaks.front()));
    const auto characters = text::graphemes(line);
    if (characters.empty()) return std::nullopt;
    const auto length = static_cast<int64_t>(text::utf16Length(characters.back()));
    return ax::Range{static_cast<int64_t>(text::utf16Length(line)) - length, length};
}

GmailChromePlacementValidationResult GmailChromePlacementValidation::resolveInMultilineLeaf(
    const GmailChromePlacementLeafEvidence& leaf, const SuggestionRect& lastCharacter, const SuggestionRect& composeFrame,
    const std::string& userDraft, double defaultHeight) {
    const GmailChromePlacementValidationResult rejected{.outcome = "multilineLeafRejected"};
    const auto& character = lastCharacter;
    if (!std::isfinite(character.x) || !std::isfinite(character.y) || !std::isfinite(character.width) ||
        !std::isfinite(character.height) || !(character.height > 0) || character.width < 0) {
        return rejected;
    }
    // The leaf ends with the draft, so its last character stands on the leaf's bottom line, inside it.
    const auto frame = leaf.frame.standardized();
    const double bottom = character.y + character.height;
    const bool onBottomLine = std::abs(bottom - (frame.y + frame.height)) <= character.height / 2;
    const bool inside = character.x >= frame.x - 0.5 && character.x + character.width <= frame.x + frame.width + 0.5;
    if (!onBottomLine || !inside) return rejected;
    if (!trailingLineBreaks(userDraft).empty()) {
        return acceptedResult(caretBelowLine(character, composeFrame, defaultHeight), composeFrame,
                              "chromeTrailingLineBreakFromMultilineLeaf");
    }
    return acceptedResult(SuggestionRect{character.x + character.width, character.y, 0, character.height}, composeFrame,
                          "chromeCharacterBoundsInMultilineLeaf");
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
    auto resolution = GmailChromePlacementValidation::resolve(nodes, candidate.frame, userDraft, defaultHeight);
    if (resolution.outcome != "multilineLeafRejected") return resolution;
    return chromeMultilineLeafCaretResolution(candidate, userDraft, nodes, reader, defaultHeight);
}

GmailChromePlacementValidationResult Extractor::chromeMultilineLeafCaretResolution(
    const Candidate& candidate, const std::string& userDraft, const std::vector<GmailChromePlacementNodeEvidence>& nodes,
    const Reader& reader, double defaultHeight) {
    const GmailChromePlacementValidationResult rejected{.outcome = "multilineLeafRejected"};
    const auto leaf = GmailChromePlacementValidation::multilineTerminalLeaf(nodes, userDraft, defaultHeight);
    const auto range = leaf ? GmailChromePlacementValidation::lastCharacterRange(userDraft) : std::nullopt;
    if (!range) return rejected;
    // The body lays its text out in the same offsets as its value, which the draft was cut from.
    const auto bounds = reader.boundsForTextRange(*range, candidate.element, placementReadTimeout);
    if (!bounds) return rejected;
    return GmailChromePlacementValidation::resolveInMultilineLeaf(*leaf, suggestionRect(*bounds), candidate.frame,
                                                                  userDraft, defaultHeight);
}

}  // namespace corvaline
