#include "Apps/Slack/Output/SlackGhostTextOverlay.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/Screens.h"
#include "SurfaceAdapters/Overlay/AppKitGhostTextOverlayLayout.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

#include <algorithm>
#include <cmath>

namespace corvaline {

SlackGhostTextRenderContext SlackGhostTextRenderContext::make(const SuggestionDisplayPlan& displayPlan,
                                                              const SuggestionSurfaceState& surfaceProof) {
    return SlackGhostTextRenderContext{.displayID = displayPlan.displayID(),
                                       .surfaceID = displayPlan.surfaceID(),
                                       .revisionId = displayPlan.revisionId(),
                                       .expectedDraft = displayPlan.expectedDraft(),
                                       .surfaceDraft = surfaceProof.draft,
                                       .suggestionText = displayPlan.suggestionText(),
                                       .acceptanceUnits = displayPlan.acceptanceUnits()};
}

SlackGhostTextDrawingMetrics SlackGhostTextOverlayLayout::metrics(std::string_view text, const desktop::Font& font,
                                                                  const desktop::Rect& bounds) {
    return metrics(font.size(text), font, bounds);
}

SlackGhostTextDrawingMetrics SlackGhostTextOverlayLayout::metrics(desktop::Size measuredSize,
                                                                  const desktop::Font& font,
                                                                  const desktop::Rect& bounds) {
    const double width = std::min(std::max(bounds.size.width, 1.0), std::max(measuredSize.width, 1.0));
    const double height = std::min(std::max(bounds.size.height, 1.0), std::max(measuredSize.height, 1.0));
    const double offset = std::max(std::floor((bounds.size.height - height) * 0.5), 0.0);
    const desktop::Rect drawRect{{bounds.minX(), bounds.minY() + offset}, {width, height}};
    return SlackGhostTextDrawingMetrics{
        .measuredSize = measuredSize, .drawRect = drawRect, .baselineOffsetFromTop = drawRect.minY() + font.ascender()};
}

std::optional<SlackGhostTextDisplaying::Show> SlackGhostTextDisplaying::prepareShow(
    std::string_view text, const SuggestionPlacement& placement,
    const std::optional<SlackGhostTextRenderContext>& context) {
    std::weak_ptr<SlackGhostTextDisplaying> overlay = weak_from_this();
    return Show([overlay, text = std::string(text), placement, context] {
        const auto live = overlay.lock();
        return live ? live->show(text, placement, context) : false;
    });
}

SlackGhostTextDisplaying::Hide SlackGhostTextDisplaying::prepareHide() {
    std::weak_ptr<SlackGhostTextDisplaying> overlay = weak_from_this();
    return [overlay] {
        if (const auto live = overlay.lock()) live->hide();
    };
}

SlackGhostTextOverlay::SlackGhostTextOverlay() : panelLifecycle_(PanelLifecycle::make()) {}

std::optional<SlackGhostTextDisplaying::Show> SlackGhostTextOverlay::prepareShow(
    std::string_view text, const SuggestionPlacement& placement, const std::optional<SlackGhostTextRenderContext>&) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const auto fonts =
        AppKitSuggestionFontResolver::resolve(placement.fontName, placement.fontSize, placement.lineHeight);
    if (!fonts) return std::nullopt;
    const auto& font = fonts->renderedFont;
    auto placed = AppKitGhostTextOverlayLayout::placeText(text, font, placement);
    if (!placed) return std::nullopt;
    auto panel = std::move(placed->panel);

    const auto metrics =
        SlackGhostTextOverlayLayout::metrics(placed->measuredSize, font, {{placed->dx, placed->dy}, placed->contentSize});
    panel->setContent(desktop::PanelText{.text = std::string(text),
                                         .font = font,
                                         .color = desktop::Color::placeholderText(),
                                         .drawRect = metrics.drawRect});
    panel->setNeedsDisplay();

    std::weak_ptr<SlackGhostTextDisplaying> weak = weak_from_this();
    return Show([weak, panel = std::move(panel)]() -> bool {
        CORVALINE_ASSERT_MAIN_THREAD();
        const auto overlay = std::static_pointer_cast<SlackGhostTextOverlay>(weak.lock());
        if (!overlay) return false;
        overlay->panelLifecycle_->orderInReplacingActivePanel(panel);
        return true;
    });
}

bool SlackGhostTextOverlay::show(std::string_view text, const SuggestionPlacement& placement,
                                 const std::optional<SlackGhostTextRenderContext>& context) {
    const auto prepared = prepareShow(text, placement, context);
    return prepared && (*prepared)();
}

SlackGhostTextDisplaying::Hide SlackGhostTextOverlay::prepareHide() {
    return panelLifecycle_->prepareHide([](desktop::Panel& panel) { panel.orderOut(); });
}

void SlackGhostTextOverlay::hide() { prepareHide()(); }

}  // namespace corvaline
