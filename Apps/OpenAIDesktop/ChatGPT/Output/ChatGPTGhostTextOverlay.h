#pragma once

// How the ChatGPT executors draw ghost text and put the caret at the end of the draft. The
// overlay is the shared panel renderer with ChatGPT's configuration: the text sits on the
// bottom of the caret's line, on whole points, in the placeholder colour; its diagnostic scope
// names the host (the desktop app or one browser). Main thread only.

#include "SurfaceAdapters/Output/NativeMacCaretPositioning.h"
#include "SurfaceAdapters/Output/NativeMacGhostTextDisplaying.h"

namespace corvaline {

class ChatGPTGhostTextDisplaying : public NativeMacGhostTextDisplaying {};

class ChatGPTGhostTextOverlay final : public AppKitRendererGhostTextOverlay<ChatGPTGhostTextDisplaying> {
public:
    explicit ChatGPTGhostTextOverlay(GhostTextRenderDiagnostics::Scope diagnosticScope);

    static AppKitGhostTextOverlayRenderer::Configuration configuration(GhostTextRenderDiagnostics::Scope diagnosticScope);
};

class ChatGPTCaretPositioning : public NativeMacCaretPositioning {};

class ChatGPTNativeMacCaretPositioner final : public NativeMacDraftEndCaretPositioner<ChatGPTCaretPositioning> {};

}  // namespace corvaline
