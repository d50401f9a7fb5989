#include "Apps/Outlook/Output/OutlookGhostTextOverlay.h"

#include "Apps/Outlook/OutlookApp.h"

namespace corvaline {

AppKitGhostTextOverlayRenderer::Configuration OutlookGhostTextOverlay::configuration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "outlook.surface.render.placement",
                                                             .subsystem = "surface.outlook.nativeMac",
                                                             .appBundleId = std::string(OutlookApp::bundleId)},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

}  // namespace corvaline
