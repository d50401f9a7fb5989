#include "Apps/Messages/Output/MessagesGhostTextOverlay.h"

#include "Apps/Messages/MessagesApp.h"

namespace corvaline {

AppKitGhostTextOverlayRenderer::Configuration MessagesGhostTextOverlay::configuration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "messages.surface.render.placement",
                                                             .subsystem = "surface.messages.nativeMac",
                                                             .appBundleId = std::string(MessagesApp::bundleId)},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

}  // namespace corvaline
