#include "SurfaceAdapters/Codex/NativeMac/Output/CodexGhostTextOverlay.h"

namespace corvaline {

CodexGhostTextOverlay::CodexGhostTextOverlay()
    : AppKitRendererGhostTextOverlay(AppKitGhostTextOverlayRenderer::make(configuration())) {}

AppKitGhostTextOverlayRenderer::Configuration CodexGhostTextOverlay::configuration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "codex.surface.render.placement",
                                                             .subsystem = "surface.codex.nativeMac",
                                                             .appBundleId = "com.openai.codex"},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

}  // namespace corvaline
