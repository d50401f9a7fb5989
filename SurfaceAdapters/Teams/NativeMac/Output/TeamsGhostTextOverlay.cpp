#include "SurfaceAdapters/Teams/NativeMac/Output/TeamsGhostTextOverlay.h"

namespace corvaline {

AppKitGhostTextOverlayRenderer::Configuration TeamsGhostTextOverlay::configuration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "teams.surface.render.placement",
                                                             .subsystem = "surface.teams.nativeMac",
                                                             .appBundleId = "com.microsoft.teams2"},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

}  // namespace corvaline
