#pragma once

#include "SurfaceAdapters/Output/NativeMacGhostTextDisplaying.h"

#include <memory>

namespace corvaline {

// How the Messages executor draws ghost text.
class MessagesGhostTextDisplaying : public NativeMacGhostTextDisplaying {};

// The Messages overlay over the shared panel renderer.
class MessagesGhostTextOverlay final : public AppKitRendererGhostTextOverlay<MessagesGhostTextDisplaying> {
public:
    using AppKitRendererGhostTextOverlay::AppKitRendererGhostTextOverlay;

    static AppKitGhostTextOverlayRenderer::Configuration configuration();
};

}  // namespace corvaline
