#include "SurfaceAdapters/Common/Overlay/AppKitGhostTextOverlayRenderer.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/Screens.h"
#include "SurfaceAdapters/Common/Overlay/AppKitGhostTextOverlayLayout.h"
#include "SurfaceAdapters/Common/Overlay/AppKitSuggestionFontResolver.h"

#include <algorithm>
#include <cmath>

namespace corvaline {

std::string_view name(AppKitGhostTextVerticalAlignment alignment) {
    switch (alignment) {
        case AppKitGhostTextVerticalAlignment::centeredIntegral: return "centeredIntegral";
        case AppKitGhostTextVerticalAlignment::centeredFractional: return "centeredFractional";
        case AppKitGhostTextVerticalAlignment::bottomIntegral: return "bottomIntegral";
    }
    return "centeredIntegral";
}

desktop::Color AppKitGhostTextOverlayRenderer::placeholderTextColor() { return desktop::Color::placeholderText(); }

desktop::Color AppKitGhostTextOverlayRenderer::gmailGhostTextColor() { return desktop::Color::white(0.45, 1.0); }

std::shared_ptr<AppKitGhostTextOverlayRenderer> AppKitGhostTextOverlayRenderer::make(Configuration configuration) {
    return std::shared_ptr<AppKitGhostTextOverlayRenderer>(new AppKitGhostTextOverlayRenderer(std::move(configuration)));
}

AppKitGhostTextOverlayRenderer::AppKitGhostTextOverlayRenderer(Configuration configuration)
    : configuration_(std::move(configuration)), panelLifecycle_(PanelLifecycle::make()) {}

AppKitGhostTextDrawingMetrics AppKitGhostTextOverlayRenderer::drawingMetrics(desktop::Size measured, double boxWidth,
                                                                           double boxHeight, double dx, double dy,
                                                                           AppKitGhostTextVerticalAlignment alignment,
                                                                           double ascender) {
    const double textHeight = std::min(std::max(boxHeight, 1.0), std::max(measured.height, 1.0));
    const double slack = boxHeight - textHeight;
    double offset = 0;
    switch (alignment) {
        case AppKitGhostTextVerticalAlignment::centeredIntegral: offset = std::floor(slack / 2); break;
        case AppKitGhostTextVerticalAlignment::centeredFractional: offset = slack / 2; break;
        case AppKitGhostTextVerticalAlignment::bottomIntegral: offset = std::floor(slack); break;
    }
    offset = std::max(offset, 0.0);
    return AppKitGhostTextDrawingMetrics{
        .measuredSize = measured,
        .drawRect = desktop::Rect{{dx, dy + offset}, {boxWidth, textHeight}},
        .baselineOffsetFromPanelTop = dy + offset + ascender,
    };
}

std::optional<AppKitGhostTextOverlayRenderer::Commit> AppKitGhostTextOverlayRenderer::prepareShow(
    std::string_view text, const SuggestionPlacement& placement) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (text.empty()) return std::nullopt;
    const auto fonts = AppKitSuggestionFontResolver::resolve(placement);
    if (!fonts) return std::nullopt;
    const auto& font = fonts->renderedFont;
    if (!(placement.remainingInlineWidth > 0)) return std::nullopt;
    const auto measured = font.size(text);

    // The caret is in accessibility coordinates (y down from the main display's top); panels
    // are placed in desktop coordinates (y up from its bottom).
    const double x = placement.caretRect.maxX();
    double y = placement.caretRect.minY();
    if (const auto bounds = desktop::Screens::mainDisplayBounds()) y = bounds->maxY() - y;

    double scale = 1;
    if (auto screen = AppKitGhostTextOverlayLayout::screen({x, y})) {
        scale = std::max(screen->backingScaleFactor, 1.0);
    } else if (auto main = desktop::Screens::main()) {
        scale = std::max(main->backingScaleFactor, 1.0);
    }
    const double alignedX = std::round(x * scale) / scale;
    const double alignedTop = std::round(y * scale) / scale;

    const double shift = alignedX - x;
    const double available = shift < 0 ? placement.remainingInlineWidth : placement.remainingInlineWidth - shift;
    const bool fits = available < 0 ? measured.width <= 0 : measured.width <= available;
    if (!fits) return std::nullopt;

    const double boxWidth = std::max(measured.width, 1.0);
    double boxHeight = std::ceil(measured.height);
    if (placement.lineHeight && *placement.lineHeight > boxHeight) boxHeight = *placement.lineHeight;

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
    panel->setContentSize({boxWidth + 1, boxHeight + 1});
    panel->setFrameTopLeftPoint({std::floor(alignedX), std::ceil(alignedTop)});

    // A frame the desktop moved (clamped to a screen, say) would draw the text away from the caret.
    const auto frame = panel->frame();
    const double dx = alignedX - frame.minX();
    const double dy = frame.maxY() - alignedTop;
    if (!(dx >= 0 && dx <= 1 && dy >= 0 && dy <= 1)) return std::nullopt;

    const auto metrics =
        drawingMetrics(measured, boxWidth, boxHeight, dx, dy, configuration_.verticalAlignment, font.ascender());
    panel->setContent(desktop::PanelText{
        .text = std::string(text),
        .font = font,
        .color = configuration_.textColor,
        .drawRect = metrics.drawRect,
    });
    panel->setNeedsDisplay();

    return Commit([weak = weak_from_this(), panel = std::move(panel)]() -> bool {
        CORVALINE_ASSERT_MAIN_THREAD();
        const auto renderer = weak.lock();
        if (!renderer) return false;
        const auto previous = renderer->panelLifecycle_->activePanel();
        // The new panel goes in front before the old one leaves, so the text never blinks.
        panel->orderFrontRegardless();
        if (previous && previous != panel) previous->orderOut();
        renderer->panelLifecycle_->setActivePanel(panel);
        return true;
    });
}

}  // namespace corvaline
