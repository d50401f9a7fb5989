#pragma once

// How the Codex executor draws ghost text and puts the caret at the end of the draft: the
// shared panel renderer, the text centred on the caret's line on whole points, in the
// placeholder colour. Main thread only.

#include "SurfaceAdapters/Output/NativeMacCaretPositioning.h"
#include "SurfaceAdapters/Output/NativeMacGhostTextDisplaying.h"

namespace corvaline {

class CodexGhostTextDisplaying : public NativeMacGhostTextDisplaying {};

class CodexGhostTextOverlay final : public AppKitRendererGhostTextOverlay<CodexGhostTextDisplaying> {
public:
    CodexGhostTextOverlay();

    static AppKitGhostTextOverlayRenderer::Configuration configuration();
};

class CodexCaretPositioning : public NativeMacCaretPositioning {};

class CodexNativeMacCaretPositioner final : public NativeMacDraftEndCaretPositioner<CodexCaretPositioning> {};

}  // namespace corvaline
