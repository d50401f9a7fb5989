#include "Apps/Teams/Output/TeamsGhostTextOverlay.h"

#include "Apps/Teams/TeamsApp.h"

namespace corvaline {

AppKitGhostTextOverlayRenderer::Configuration TeamsGhostTextOverlay::configuration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "teams.surface.render.placement",
                                                             .subsystem = "surface.teams.nativeMac",
                                                             .appBundleId = std::string(TeamsApp::bundleId)},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

}  // namespace corvaline
