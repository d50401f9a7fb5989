#include "Apps/GoogleDocs/Output/GoogleDocsGhostTextOverlayLayout.h"

#include <algorithm>
#include <cmath>

namespace corvaline {

namespace {

bool isUsableLength(double value) { return std::isfinite(value) && value > 0; }

// The line the text is centred in: the host's line height, else the caret's height.
std::optional<double> resolvedLineHeight(const SuggestionPlacement& placement) {
    if (placement.lineHeight && isUsableLength(*placement.lineHeight)) return placement.lineHeight;
    const double caretHeight = placement.caretRect.standardized().height;
    if (isUsableLength(caretHeight)) return caretHeight;
    return std::nullopt;
}

}  // namespace

GoogleDocsGhostTextDrawingMetrics GoogleDocsGhostTextOverlayLayout::drawingMetrics(std::string_view text,
                                                                                   const desktop::Font& font,
                                                                                   const desktop::Rect& bounds) {
    return drawingMetrics(font.size(text), font, bounds);
}

GoogleDocsGhostTextDrawingMetrics GoogleDocsGhostTextOverlayLayout::drawingMetrics(desktop::Size measuredSize,
                                                                                   const desktop::Font& font,
                                                                                   const desktop::Rect& bounds) {
    const double width = std::min(std::max(bounds.size.width, 1.0), std::max(measuredSize.width, 1.0));
    const double height = std::min(std::max(bounds.size.height, 1.0), std::max(measuredSize.height, 1.0));
    const double offset = std::max((bounds.size.height - height) * 0.5, 0.0);
    const desktop::Rect drawRect{{bounds.minX(), bounds.minY() + offset}, {width, height}};
    return GoogleDocsGhostTextDrawingMetrics{
        .measuredSize = measuredSize, .drawRect = drawRect, .baselineOffsetFromTop = drawRect.minY() + font.ascender()};
}

GoogleDocsGhostTextVerticalPlacement GoogleDocsGhostTextOverlayLayout::verticalPlacement(
    const SuggestionPlacement& placement, const desktop::Font& font,
    const std::optional<GoogleDocsGhostTextDrawingMetrics>& drawingMetrics) {
    const double defaultLineHeight = font.defaultLineHeight();
    return GoogleDocsGhostTextVerticalPlacement{
        .axTopLeftY = placement.caretRect.minY(),
        .verticalOffset = 0,
        .lineHeight = resolvedLineHeight(placement),
        .defaultLineHeight = isUsableLength(defaultLineHeight) ? std::optional(defaultLineHeight) : std::nullopt,
        .drawingBaselineOffsetFromTop =
            drawingMetrics ? std::optional(drawingMetrics->baselineOffsetFromTop) : std::nullopt,
        .fontAscender = font.ascender(),
        .fontDescender = font.descender(),
        .fontLeading = font.leading(),
    };
}

}  // namespace corvaline
