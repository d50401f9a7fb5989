#pragma once

// How the Claude executor draws ghost text and puts the caret at the end of the draft: the
// shared panel renderer, the text centred on the caret's line on whole points, in the
// placeholder colour. Main thread only.

#include "SurfaceAdapters/Output/NativeMacCaretPositioning.h"
#include "SurfaceAdapters/Output/NativeMacGhostTextDisplaying.h"

namespace corvaline {

class ClaudeGhostTextDisplaying : public NativeMacGhostTextDisplaying {};

class ClaudeGhostTextOverlay final : public AppKitRendererGhostTextOverlay<ClaudeGhostTextDisplaying> {
public:
    ClaudeGhostTextOverlay();

    static AppKitGhostTextOverlayRenderer::Configuration configuration();
};

class ClaudeCaretPositioning : public NativeMacCaretPositioning {};

class ClaudeNativeMacCaretPositioner final : public NativeMacDraftEndCaretPositioner<ClaudeCaretPositioning> {};

}  // namespace corvaline
