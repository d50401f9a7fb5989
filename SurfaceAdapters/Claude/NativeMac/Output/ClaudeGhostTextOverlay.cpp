#include "SurfaceAdapters/Claude/NativeMac/Output/ClaudeGhostTextOverlay.h"

namespace corvaline {

ClaudeGhostTextOverlay::ClaudeGhostTextOverlay()
    : AppKitRendererGhostTextOverlay(AppKitGhostTextOverlayRenderer::make(configuration())) {}

AppKitGhostTextOverlayRenderer::Configuration ClaudeGhostTextOverlay::configuration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "claude.surface.render.placement",
                                                             .subsystem = "surface.claude.nativeMac",
                                                             .appBundleId = "com.anthropic.claudefordesktop"},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

}  // namespace corvaline
