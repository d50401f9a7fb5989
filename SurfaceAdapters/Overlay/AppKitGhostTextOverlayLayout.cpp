#include "SurfaceAdapters/Overlay/AppKitGhostTextOverlayLayout.h"

#include <algorithm>
#include <cmath>

namespace corvaline {

std::optional<desktop::Screen> AppKitGhostTextOverlayLayout::screen(desktop::Point containing) {
    const auto screens = desktop::Screens::all();
    for (const auto& screen : screens) {
        if (screen.frame.contains(containing)) return screen;
    }
    std::optional<desktop::Screen> nearest;
    double best = 0;
    for (const auto& screen : screens) {
        const auto& frame = screen.frame;
        const double dx = std::max({frame.minX() - containing.x, 0.0, containing.x - frame.maxX()});
        const double dy = std::max({frame.minY() - containing.y, 0.0, containing.y - frame.maxY()});
        const double distance = dx * dx + dy * dy;
        if (!nearest || distance < best) {
            nearest = screen;
            best = distance;
        }
    }
    return nearest;
}

AppKitGhostTextAnchor AppKitGhostTextOverlayLayout::anchor(const SuggestionRect& caretRect) {
    const double x = caretRect.maxX();
    double y = caretRect.minY();
    if (const auto bounds = desktop::Screens::mainDisplayBounds()) y = bounds->maxY() - y;

    double scale = 1;
    if (const auto found = screen({x, y})) {
        scale = std::max(found->backingScaleFactor, 1.0);
    } else if (const auto main = desktop::Screens::main()) {
        scale = std::max(main->backingScaleFactor, 1.0);
    }
    // std::round takes halves away from zero.
    return AppKitGhostTextAnchor{
        .x = x, .y = y, .snappedX = std::round(x * scale) / scale, .snappedY = std::round(y * scale) / scale};
}

bool AppKitGhostTextOverlayLayout::fits(double measuredWidth, double remainingInlineWidth,
                                        const AppKitGhostTextAnchor& anchor) {
    const double shift = anchor.snappedX - anchor.x;
    const double available = shift < 0 ? remainingInlineWidth : remainingInlineWidth - shift;
    return available < 0 ? measuredWidth <= 0 : measuredWidth <= available;
}

std::optional<AppKitGhostTextPlacedPanel> AppKitGhostTextOverlayLayout::placePanel(desktop::Size contentSize,
                                                                                   const AppKitGhostTextAnchor& anchor) {
    auto panel = desktop::Panel::make(desktop::Rect{{0, 0}, {1, 1}}, desktop::PanelStyle::nonactivatingPanel,
                                      desktop::BackingStore::buffered, false);
    panel->setBackgroundColor(desktop::Color::clear());
    panel->setOpaque(false);
    panel->setHasShadow(false);
    panel->setIgnoresMouseEvents(true);
    panel->setLevel(desktop::WindowLevel::floating);
    panel->setCollectionBehavior(desktop::CollectionBehavior::canJoinAllSpaces | desktop::CollectionBehavior::transient |
                                 desktop::CollectionBehavior::ignoresCycle |
                                 desktop::CollectionBehavior::fullScreenAuxiliary);
    panel->setContentSize(contentSize);
    panel->setFrameTopLeftPoint({std::floor(anchor.snappedX), std::ceil(anchor.snappedY)});

    const auto frame = panel->frame();
    const double dx = anchor.snappedX - frame.minX();
    const double dy = frame.maxY() - anchor.snappedY;
    if (!(dx >= 0 && dx <= 1 && dy >= 0 && dy <= 1)) return std::nullopt;
    return AppKitGhostTextPlacedPanel{.panel = std::move(panel), .dx = dx, .dy = dy};
}

std::optional<AppKitGhostTextPlacedText> AppKitGhostTextOverlayLayout::placeText(std::string_view text,
                                                                                 const desktop::Font& font,
                                                                                 const SuggestionPlacement& placement) {
    if (!(placement.remainingInlineWidth > 0)) return std::nullopt;
    const auto measured = font.size(text);
    const auto caret = anchor(placement.caretRect);
    if (!fits(measured.width, placement.remainingInlineWidth, caret)) return std::nullopt;

    const double contentWidth = std::max(measured.width, 1.0);
    double contentHeight = std::ceil(measured.height);
    if (placement.lineHeight && *placement.lineHeight > contentHeight) contentHeight = *placement.lineHeight;
    auto placed = placePanel({contentWidth + 1, contentHeight + 1}, caret);
    if (!placed) return std::nullopt;
    return AppKitGhostTextPlacedText{.panel = std::move(placed->panel),
                                     .measuredSize = measured,
                                     .contentSize = {contentWidth, contentHeight},
                                     .dx = placed->dx,
                                     .dy = placed->dy};
}

}  // namespace corvaline
