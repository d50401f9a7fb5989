#pragma once

// Where the Docs ghost text is drawn inside its panel: centred vertically in the line without
// rounding to whole points, never wider than it measured. Pure functions.

#include "Platform/Desktop/DesktopGeometry.h"
#include "Platform/Desktop/Font.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <optional>
#include <string_view>

namespace corvaline {

// The fixed grey of Docs ghost text.
struct GoogleDocsGhostTextOverlayStyle {
    static constexpr double whiteComponent = 0.45;
    static constexpr double alphaComponent = 1.0;
    static desktop::Color textColor() { return desktop::Color::white(whiteComponent, alphaComponent); }
};

// In the panel content's coordinates, origin at its top left, y down.
struct GoogleDocsGhostTextDrawingMetrics {
    desktop::Size measuredSize;
    desktop::Rect drawRect;
    double baselineOffsetFromTop = 0;
    bool operator==(const GoogleDocsGhostTextDrawingMetrics&) const = default;
};

// The vertical geometry of a show, for diagnostics; drawing does not use it.
struct GoogleDocsGhostTextVerticalPlacement {
    double axTopLeftY = 0;
    double verticalOffset = 0;
    std::optional<double> lineHeight;
    std::optional<double> defaultLineHeight;
    std::optional<double> drawingBaselineOffsetFromTop;
    double fontAscender = 0;
    double fontDescender = 0;
    double fontLeading = 0;
    bool operator==(const GoogleDocsGhostTextVerticalPlacement&) const = default;
};

class GoogleDocsGhostTextOverlayLayout final {
public:
    GoogleDocsGhostTextOverlayLayout() = delete;

    static GoogleDocsGhostTextDrawingMetrics drawingMetrics(std::string_view text, const desktop::Font& font,
                                                            const desktop::Rect& bounds);
    static GoogleDocsGhostTextDrawingMetrics drawingMetrics(desktop::Size measuredSize, const desktop::Font& font,
                                                            const desktop::Rect& bounds);
    static GoogleDocsGhostTextVerticalPlacement verticalPlacement(
        const SuggestionPlacement& placement, const desktop::Font& font,
        const std::optional<GoogleDocsGhostTextDrawingMetrics>& drawingMetrics);
};

}  // namespace corvaline
