#include "SurfaceAdapters/WhatsApp/NativeMac/Output/WhatsAppGhostTextOverlay.h"

namespace corvaline {

AppKitGhostTextOverlayRenderer::Configuration WhatsAppGhostTextOverlay::configuration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "whatsapp.surface.render.placement",
                                                             .subsystem = "surface.whatsapp.nativeMac",
                                                             .appBundleId = "net.whatsapp.WhatsApp"},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

}  // namespace corvaline
