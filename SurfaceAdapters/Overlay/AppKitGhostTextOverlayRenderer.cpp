#include "SurfaceAdapters/Overlay/AppKitGhostTextOverlayRenderer.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/Screens.h"
#include "SurfaceAdapters/Overlay/AppKitGhostTextOverlayLayout.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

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
    auto placed = AppKitGhostTextOverlayLayout::placeText(text, font, placement);
    if (!placed) return std::nullopt;
    auto& panel = placed->panel;

    const auto metrics = drawingMetrics(placed->measuredSize, placed->contentSize.width, placed->contentSize.height,
                                        placed->dx, placed->dy, configuration_.verticalAlignment, font.ascender());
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
        renderer->panelLifecycle_->orderInReplacingActivePanel(panel);
        return true;
    });
}

}  // namespace corvaline
