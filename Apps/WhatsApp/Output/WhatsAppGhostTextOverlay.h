#pragma once

#include "SurfaceAdapters/Output/NativeMacGhostTextDisplaying.h"

namespace corvaline {

// How the WhatsApp executor draws ghost text.
class WhatsAppGhostTextDisplaying : public NativeMacGhostTextDisplaying {};

// The WhatsApp overlay over the shared panel renderer.
class WhatsAppGhostTextOverlay final : public AppKitRendererGhostTextOverlay<WhatsAppGhostTextDisplaying> {
public:
    using AppKitRendererGhostTextOverlay::AppKitRendererGhostTextOverlay;

    static AppKitGhostTextOverlayRenderer::Configuration configuration();
};

}  // namespace corvaline
