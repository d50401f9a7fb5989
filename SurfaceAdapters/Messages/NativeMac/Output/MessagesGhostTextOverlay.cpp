#include "SurfaceAdapters/Messages/NativeMac/Output/MessagesGhostTextOverlay.h"

namespace corvaline {

AppKitGhostTextOverlayRenderer::Configuration MessagesGhostTextOverlay::configuration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "messages.surface.render.placement",
                                                             .subsystem = "surface.messages.nativeMac",
                                                             .appBundleId = "com.apple.MobileSMS"},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

}  // namespace corvaline
