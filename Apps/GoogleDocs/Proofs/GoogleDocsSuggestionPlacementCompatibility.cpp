#include "Apps/GoogleDocs/Proofs/GoogleDocsSuggestionPlacementCompatibility.h"

#include "SuggestionHandoff/SuggestionStringEquality.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace corvaline::GoogleDocsSuggestionPlacementCompatibility {

namespace {

bool within(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// The taller caret; a NaN height gives way to the other, and two leave the tolerances at their floor.
double tallerCaretHeight(const SuggestionPlacement& a, const SuggestionPlacement& b) {
    return std::fmax(a.caretRect.standardized().height, b.caretRect.standardized().height);
}

bool numbersAgree(const std::optional<double>& a, const std::optional<double>& b, double floor, double fraction) {
    if (a.has_value() != b.has_value()) return false;
    return !a || within(*a, *b, std::fmax(floor, fraction * std::fmin(*a, *b)));
}

bool fontNamesAgree(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || sameSuggestionStringIgnoringCase(*a, *b);
}

}  // namespace

bool hasCompatibleCaretGeometry(const SuggestionPlacement& a, const SuggestionPlacement& b) {
    const double height = tallerCaretHeight(a, b);
    const bool small = !(height > 12);
    const double positionTolerance = small ? 6 : std::fmax(6, 0.35 * height);
    const double sizeTolerance = small ? 6 : std::fmax(6, 0.5 * height);
    const SuggestionRect x = a.caretRect.standardized();
    const SuggestionRect y = b.caretRect.standardized();
    return within(x.x, y.x, positionTolerance) && within(x.y, y.y, positionTolerance) &&
           within(x.width, y.width, sizeTolerance) && within(x.height, y.height, sizeTolerance);
}

bool hasCompatiblePositionAndStyle(const SuggestionPlacement& a, const SuggestionPlacement& b) {
    return fontNamesAgree(a.fontName, b.fontName) && numbersAgree(a.fontSize, b.fontSize, 0.25, 0.01) &&
           numbersAgree(a.lineHeight, b.lineHeight, 0.5, 0.02) && hasCompatibleCaretGeometry(a, b);
}

bool isCompatibleForInjection(const SuggestionPlacement& placement, const SuggestionPlacement& rendered) {
    const double slack = std::fmax(12, tallerCaretHeight(placement, rendered));
    return hasCompatibleCaretGeometry(placement, rendered) &&
           rendered.remainingInlineWidth <= placement.remainingInlineWidth + slack;
}

}  // namespace corvaline::GoogleDocsSuggestionPlacementCompatibility
