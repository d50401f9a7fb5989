#pragma once

#include "SurfaceAdapters/Output/NativeMacGhostTextDisplaying.h"

namespace corvaline {

// How the Teams executor draws ghost text.
class TeamsGhostTextDisplaying : public NativeMacGhostTextDisplaying {};

// The Teams overlay over the shared panel renderer.
class TeamsGhostTextOverlay final : public AppKitRendererGhostTextOverlay<TeamsGhostTextDisplaying> {
public:
    using AppKitRendererGhostTextOverlay::AppKitRendererGhostTextOverlay;

    static AppKitGhostTextOverlayRenderer::Configuration configuration();
};

}  // namespace corvaline
