#include "SurfaceAdapters/Gmail/Browser/Output/GmailGhostTextOverlay.h"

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
                                                             .appBundleId = safari ? "com.apple.Safari"
                                                                                   : "com.google.Chrome"},
        .textColor = GmailGhostTextOverlayStyle::textColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral};
}

}  // namespace corvaline
