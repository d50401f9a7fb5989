#include "SurfaceAdapters/Outlook/NativeMac/Output/OutlookGhostTextOverlay.h"

namespace corvaline {

AppKitGhostTextOverlayRenderer::Configuration OutlookGhostTextOverlay::configuration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "outlook.surface.render.placement",
                                                             .subsystem = "surface.outlook.nativeMac",
                                                             .appBundleId = "com.microsoft.Outlook"},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

}  // namespace corvaline
