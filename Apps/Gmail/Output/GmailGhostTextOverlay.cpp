#include "Apps/Gmail/Output/GmailGhostTextOverlay.h"

#include "SurfaceAdapters/Browser/BrowserHosts.h"

namespace corvaline {

desktop::Color GmailGhostTextOverlayStyle::textColor() { return AppKitGhostTextOverlayRenderer::gmailGhostTextColor(); }

GmailGhostTextOverlay::GmailGhostTextOverlay(GmailBrowserKind browserKind)
    : AppKitRendererGhostTextOverlay(AppKitGhostTextOverlayRenderer::make(configuration(browserKind))) {}

AppKitGhostTextOverlayRenderer::Configuration GmailGhostTextOverlay::configuration(GmailBrowserKind browserKind) {
    const bool safari = browserKind == GmailBrowserKind::safari;
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = GhostTextRenderDiagnostics::Scope{.eventName = "gmail.surface.render.placement",
                                                             .subsystem = safari ? "surface.gmail.safari"
                                                                                 : "surface.gmail.chrome",
                                                             .appBundleId = std::string(safari ? safariBrowserHost.bundleId
                                                                                               : chromeBrowserHost.bundleId)},
        .textColor = GmailGhostTextOverlayStyle::textColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

}  // namespace corvaline
