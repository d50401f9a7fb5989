#pragma once

#include "SurfaceAdapters/Output/NativeMacGhostTextDisplaying.h"

namespace corvaline {

// How the Outlook executor draws ghost text over the message body.
class OutlookGhostTextDisplaying : public NativeMacGhostTextDisplaying {};

// The Outlook overlay over the shared panel renderer.
class OutlookGhostTextOverlay final : public AppKitRendererGhostTextOverlay<OutlookGhostTextDisplaying> {
public:
    using AppKitRendererGhostTextOverlay::AppKitRendererGhostTextOverlay;

    static AppKitGhostTextOverlayRenderer::Configuration configuration();
};

}  // namespace corvaline
