#include "Apps/WhatsApp/Output/WhatsAppGhostTextOverlay.h"

#include "Apps/WhatsApp/WhatsAppApp.h"

namespace corvaline {

AppKitGhostTextOverlayRenderer::Configuration WhatsAppGhostTextOverlay::configuration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "whatsapp.surface.render.placement",
                                                             .subsystem = "surface.whatsapp.nativeMac",
                                                             .appBundleId = std::string(WhatsAppApp::bundleId)},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

}  // namespace corvaline
