#pragma once

#include "Platform/Desktop/DesktopGeometry.h"
#include "Platform/Desktop/Font.h"
#include "Platform/Desktop/Panel.h"
#include "Platform/Desktop/Screens.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <memory>
#include <optional>
#include <string_view>

namespace corvaline {

// Where a ghost-text panel's top-left corner goes for a caret, in desktop coordinates: the
// caret's right edge and top, and the same snapped to the backing pixels of the screen there.
struct AppKitGhostTextAnchor {
    double x = 0;
    double y = 0;
    double snappedX = 0;
    double snappedY = 0;
    bool operator==(const AppKitGhostTextAnchor&) const = default;
};

// A panel placed at an anchor, not yet on screen, and how far its corner landed from the
// snapped anchor (both between 0 and 1).
struct AppKitGhostTextPlacedPanel {
    std::shared_ptr<desktop::Panel> panel;
    double dx = 0;
    double dy = 0;
};

// A text's panel placed at a caret, not yet on screen: the text as measured, the content box it
// is drawn in (the panel is one point larger each way) and the landing offsets of the panel.
struct AppKitGhostTextPlacedText {
    std::shared_ptr<desktop::Panel> panel;
    desktop::Size measuredSize;
    desktop::Size contentSize;
    double dx = 0;
    double dy = 0;
};

class AppKitGhostTextOverlayLayout final {
public:
    AppKitGhostTextOverlayLayout() = delete;

    // The first screen holding the point (desktop coordinates), else the nearest one (the
    // earlier on ties); absent without screens.
    static std::optional<desktop::Screen> screen(desktop::Point containing);

    // The caret is in accessibility coordinates (y down from the main display's top); panels
    // are placed in desktop coordinates (y up from its bottom).
    static AppKitGhostTextAnchor anchor(const SuggestionRect& caretRect);
    // Whether a text this wide fits the width left of the caret once the anchor is snapped
    // right of it; only an empty width fits a negative one.
    static bool fits(double measuredWidth, double remainingInlineWidth, const AppKitGhostTextAnchor& anchor);
    // A borderless, transparent, click-through floating panel of this content size with its
    // corner at the snapped anchor; absent when the desktop put it more than a point away (at a
    // screen's edge, say), where its text would not start at the caret.
    static std::optional<AppKitGhostTextPlacedPanel> placePanel(desktop::Size contentSize,
                                                                const AppKitGhostTextAnchor& anchor);
    // The steps every ghost-text overlay takes once it has its font: the room must be positive,
    // the text measured in the font must fit it at the snapped anchor, and the panel, as wide as
    // the text (at least a point) and as tall as the line height or the text rounded up, must
    // land there. Absent when any step refuses.
    static std::optional<AppKitGhostTextPlacedText> placeText(std::string_view text, const desktop::Font& font,
                                                              const SuggestionPlacement& placement);
};

}  // namespace corvaline
