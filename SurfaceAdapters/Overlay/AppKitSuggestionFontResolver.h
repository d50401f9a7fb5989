#pragma once

// The font of ghost text, fitted to the host's font name, size and line height. Shared by the
// overlay, the text-width measurer, the keystroke projector and the visual text-style resolver.

#include "Platform/Desktop/Font.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <optional>
#include <string>

namespace corvaline {

struct AppKitSuggestionFontResolution {
    desktop::Font baseFont;
    // Draws and measures the ghost text: the base font unless the line height adjusted it.
    desktop::Font renderedFont;
    double baseDefaultLineHeight = 0;
    // Rendered point size over base point size; 1 without adjustment.
    double adjustmentRatio = 1;
    bool usedLineHeightAdjustment = false;
    bool operator==(const AppKitSuggestionFontResolution&) const = default;
};

class AppKitSuggestionFontResolver final {
public:
    AppKitSuggestionFontResolver() = delete;

    // The font named `name` at `size`; the system font when the name is absent or names no font.
    static std::optional<desktop::Font> font(const std::optional<std::string>& name, double size);

    static std::optional<AppKitSuggestionFontResolution> resolve(const SuggestionPlacement& placement);
    // Absent only when not even the system font can be made.
    static std::optional<AppKitSuggestionFontResolution> resolve(const std::optional<std::string>& fontName,
                                                                 std::optional<double> fontSize,
                                                                 std::optional<double> lineHeight);
    // The largest size (to 16 halvings) whose default line height still fits the line height.
    static std::optional<double> pointSizeFittingDefaultLineHeight(const std::optional<std::string>& fontName,
                                                                   double lineHeight);
};

}  // namespace corvaline
