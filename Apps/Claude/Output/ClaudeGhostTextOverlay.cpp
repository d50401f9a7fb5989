#include "Apps/Claude/Output/ClaudeGhostTextOverlay.h"

#include "Apps/Claude/ClaudeApp.h"

namespace corvaline {

ClaudeGhostTextOverlay::ClaudeGhostTextOverlay()
    : AppKitRendererGhostTextOverlay(AppKitGhostTextOverlayRenderer::make(configuration())) {}

AppKitGhostTextOverlayRenderer::Configuration ClaudeGhostTextOverlay::configuration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "claude.surface.render.placement",
                                                             .subsystem = "surface.claude.nativeMac",
                                                             .appBundleId = std::string(ClaudeApp::bundleId)},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

}  // namespace corvaline
