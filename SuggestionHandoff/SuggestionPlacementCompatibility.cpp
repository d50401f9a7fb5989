#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "SuggestionHandoff/SuggestionPlacementTolerance.h"

namespace corvaline {

namespace {

using namespace placement_tolerance;

// The font-size half of the fitted-capacity test: both absent, or the current
// font at most 0.1 points larger.
bool fontSizePreservesCapacity(const std::optional<double>& current, const std::optional<double>& fitted) {
    return agree(current, fitted, [](double now, double reference) { return now <= reference + 0.1; });
}

bool remainingWidthPreservesCapacity(const SuggestionPlacement& current, const SuggestionPlacement& fitted) {
    return fitted.remainingInlineWidth <= current.remainingInlineWidth + 0.5;
}

// Position and style, shared by three rules: font name, font size and line
// height within relative tolerances, and the caret rectangle within a tolerance
// that grows with the text size. The compose frames are not compared.
bool positionAndStyleAgree(const SuggestionPlacement& a, const SuggestionPlacement& b) {
    if (!fontNamesAgree(a.fontName, b.fontName)) {
        return false;
    }
    if (!agree(a.fontSize, b.fontSize, [](double x, double y) {
            return within(x, y, std::max(0.05 * std::min(x, y), 0.5));
        })) {
        return false;
    }
    if (!agree(a.lineHeight, b.lineHeight, [](double x, double y) {
            return within(x, y, std::max(0.1 * std::min(x, y), 1.0));
        })) {
        return false;
    }
    return rectMeasuresAgree(a.caretRect, b.caretRect, std::max(0.25 * compatibilityScale(a, b), 2.0));
}

bool renderStyleAgrees(const SuggestionPlacement& current, const SuggestionPlacement& fitted) {
    return positionAndStyleAgree(current, fitted) && numbersAgreeWithin(current.fontSize, fitted.fontSize, 0.05) &&
           numbersAgreeWithin(current.lineHeight, fitted.lineHeight, 0.05);
}

}  // namespace

bool SuggestionPlacementCompatibility::isCompatible(const SuggestionPlacement& current,
                                                    const SuggestionPlacement& reference) {
    const double remainingTolerance = std::max(0.5 * compatibilityScale(current, reference), 3.0);
    return positionAndStyleAgree(current, reference) &&
           within(current.remainingInlineWidth, reference.remainingInlineWidth, remainingTolerance);
}

bool SuggestionRenderPlacementCompatibility::preservesFittedCapacity(const SuggestionPlacement& current,
                                                                     const SuggestionPlacement& fitted) {
    return remainingWidthPreservesCapacity(current, fitted) && fontSizePreservesCapacity(current.fontSize, fitted.fontSize);
}

bool SuggestionRenderPlacementCompatibility::isCompatible(const SuggestionPlacement& current,
                                                          const SuggestionPlacement& fitted) {
    return renderStyleAgrees(current, fitted) && preservesFittedCapacity(current, fitted);
}

bool SuggestionRenderPlacementCompatibility::isCompatible(const SuggestionPlacement& current,
                                                          const SuggestionPlacement& fitted,
                                                          double requiredInlineWidth) {
    const bool lineHasRoom = remainingWidthPreservesCapacity(current, fitted) ||
                             (isUsableWidth(requiredInlineWidth) &&
                              requiredInlineWidth <= current.remainingInlineWidth + 0.5);
    return renderStyleAgrees(current, fitted) && lineHasRoom &&
           fontSizePreservesCapacity(current.fontSize, fitted.fontSize);
}

bool SuggestionRenderedPlacementPreservationCompatibility::isCompatible(const SuggestionPlacement& current,
                                                                        const SuggestionPlacement& rendered,
                                                                        double requiredInlineWidth) {
    return isUsableWidth(requiredInlineWidth) && requiredInlineWidth <= current.remainingInlineWidth &&
           fontNamesAgree(current.fontName, rendered.fontName) &&
           numbersAgreeWithin(current.fontSize, rendered.fontSize, 0.05) &&
           numbersAgreeWithin(current.lineHeight, rendered.lineHeight, 0.05) &&
           rectMeasuresAgree(current.caretRect, rendered.caretRect, 0.25);
}

bool SuggestionInjectionPlacementCompatibility::isCompatible(const SuggestionPlacement& current,
                                                             const SuggestionPlacement& rendered) {
    return positionAndStyleAgree(current, rendered) &&
           SuggestionRenderPlacementCompatibility::preservesFittedCapacity(current, rendered);
}

}  // namespace corvaline
