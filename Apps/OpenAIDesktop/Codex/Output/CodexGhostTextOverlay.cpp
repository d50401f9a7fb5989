#include "Apps/OpenAIDesktop/Codex/Output/CodexGhostTextOverlay.h"

#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"

namespace corvaline {

CodexGhostTextOverlay::CodexGhostTextOverlay()
    : AppKitRendererGhostTextOverlay(AppKitGhostTextOverlayRenderer::make(configuration())) {}

AppKitGhostTextOverlayRenderer::Configuration CodexGhostTextOverlay::configuration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "codex.surface.render.placement",
                                                             .subsystem = "surface.codex.nativeMac",
                                                             .appBundleId = std::string(OpenAIDesktopHost::bundleId)},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

}  // namespace corvaline
