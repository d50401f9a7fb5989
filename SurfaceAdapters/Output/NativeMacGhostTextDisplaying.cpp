#include "SurfaceAdapters/Output/NativeMacGhostTextDisplaying.h"

#include <string>

namespace corvaline {

std::optional<NativeMacGhostTextDisplaying::Show> NativeMacGhostTextDisplaying::prepareShow(
    std::string_view text, const SuggestionPlacement& placement) {
    std::weak_ptr<NativeMacGhostTextDisplaying> overlay = weak_from_this();
    return Show([overlay, text = std::string(text), placement] {
        const auto live = overlay.lock();
        return live ? live->show(text, placement) : false;
    });
}

std::optional<NativeMacGhostTextDisplaying::Show> NativeMacGhostTextDisplaying::prepareShowForPlan(
    std::string_view text, const SuggestionPlacement& placement, const SuggestionDisplayPlan&,
    const SuggestionSurfaceState&) {
    return prepareShow(text, placement);
}

NativeMacGhostTextDisplaying::Hide NativeMacGhostTextDisplaying::prepareHide() {
    std::weak_ptr<NativeMacGhostTextDisplaying> overlay = weak_from_this();
    return [overlay] {
        if (const auto live = overlay.lock()) live->hide();
    };
}

std::optional<NativeMacGhostTextDisplaying::Show> AppKitRendererGhostTextOverlaySteps::prepareShow(
    AppKitGhostTextOverlayRenderer& renderer, std::string_view text, const SuggestionPlacement& placement) {
    auto commit = renderer.prepareShow(text, placement);
    if (!commit) return std::nullopt;
    return NativeMacGhostTextDisplaying::Show(std::move(*commit));
}

NativeMacGhostTextDisplaying::Hide AppKitRendererGhostTextOverlaySteps::prepareHide(
    AppKitGhostTextOverlayRenderer& renderer) {
    const auto& lifecycle = renderer.panelLifecycle();
    if (!lifecycle) return [] {};
    return lifecycle->prepareHide([](desktop::Panel& panel) { panel.orderOut(); });
}

}  // namespace corvaline
