#include "SurfaceAdapters/Messages/NativeMac/Output/MessagesGhostTextOverlay.h"

#include <string>

namespace corvaline {

std::optional<MessagesGhostTextDisplaying::Show> MessagesGhostTextDisplaying::prepareShow(
    std::string_view text, const SuggestionPlacement& placement) {
    std::weak_ptr<MessagesGhostTextDisplaying> overlay = weak_from_this();
    return Show([overlay, text = std::string(text), placement] {
        const auto live = overlay.lock();
        return live ? live->show(text, placement) : false;
    });
}

std::optional<MessagesGhostTextDisplaying::Show> MessagesGhostTextDisplaying::prepareShowForPlan(
    std::string_view text, const SuggestionPlacement& placement, const SuggestionDisplayPlan&,
    const SuggestionSurfaceState&) {
    return prepareShow(text, placement);
}

MessagesGhostTextDisplaying::Hide MessagesGhostTextDisplaying::prepareHide() {
    std::weak_ptr<MessagesGhostTextDisplaying> overlay = weak_from_this();
    return [overlay] {
        if (const auto live = overlay.lock()) live->hide();
    };
}

MessagesGhostTextOverlay::MessagesGhostTextOverlay(std::shared_ptr<AppKitGhostTextOverlayRenderer> renderer)
    : renderer_(std::move(renderer)) {}

AppKitGhostTextOverlayRenderer::Configuration MessagesGhostTextOverlay::configuration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "messages.surface.render.placement",
                                                             .subsystem = "surface.messages.nativeMac",
                                                             .appBundleId = "com.apple.MobileSMS"},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

std::optional<MessagesGhostTextDisplaying::Show> MessagesGhostTextOverlay::prepareShow(
    std::string_view text, const SuggestionPlacement& placement) {
    auto commit = renderer_->prepareShow(text, placement);
    if (!commit) return std::nullopt;
    return Show(std::move(*commit));
}

MessagesGhostTextDisplaying::Hide MessagesGhostTextOverlay::prepareHide() {
    const auto& lifecycle = renderer_->panelLifecycle();
    if (!lifecycle) return [] {};
    return lifecycle->prepareHide([](desktop::Panel& panel) { panel.orderOut(); });
}

bool MessagesGhostTextOverlay::show(std::string_view text, const SuggestionPlacement& placement) {
    const auto commit = renderer_->prepareShow(text, placement);
    return commit ? (*commit)() : false;
}

void MessagesGhostTextOverlay::hide() { prepareHide()(); }

}  // namespace corvaline
