#include "Apps/Notes/Output/NotesGhostTextOverlay.h"

#include "Apps/Notes/NotesApp.h"

#include <utility>

namespace corvaline {

NotesGhostTextOverlay::NotesGhostTextOverlay(std::shared_ptr<AppKitGhostTextOverlayRenderer> renderer)
    : drawing_(std::move(renderer)) {}

AppKitGhostTextOverlayRenderer::Configuration NotesGhostTextOverlay::configuration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "notes.surface.render.placement",
                                                             .subsystem = "surface.notes.nativeMac",
                                                             .appBundleId = std::string(NotesApp::bundleId)},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

std::optional<NotesGhostTextDisplaying::Show> NotesGhostTextOverlay::prepareShow(std::string_view text,
                                                                                 const SuggestionPlacement& placement) {
    return drawing_.prepareShow(text, placement);
}

NotesGhostTextDisplaying::Hide NotesGhostTextOverlay::prepareHide() { return drawing_.prepareHide(); }

bool NotesGhostTextOverlay::show(std::string_view text, const SuggestionPlacement& placement) {
    return drawing_.show(text, placement);
}

void NotesGhostTextOverlay::hide() { drawing_.hide(); }

}  // namespace corvaline
