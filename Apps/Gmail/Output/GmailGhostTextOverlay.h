#pragma once

// How the Gmail executor draws ghost text over the compose body: the shared panel renderer, in
// a fixed mid grey (white 0.45, fully opaque) rather than the placeholder colour, centred on
// the caret's line on whole points. Main thread only.

#include "Apps/Gmail/Extraction/GmailBrowserURLExtractor.h"
#include "SurfaceAdapters/Output/NativeMacGhostTextDisplaying.h"

namespace corvaline {

class GmailGhostTextDisplaying : public NativeMacGhostTextDisplaying {};

struct GmailGhostTextOverlayStyle {
    GmailGhostTextOverlayStyle() = delete;
    static constexpr double white = 0.45;
    static constexpr double alpha = 1.0;
    static desktop::Color textColor();
};

class GmailGhostTextOverlay final : public AppKitRendererGhostTextOverlay<GmailGhostTextDisplaying> {
public:
    explicit GmailGhostTextOverlay(GmailBrowserKind browserKind);

    static AppKitGhostTextOverlayRenderer::Configuration configuration(GmailBrowserKind browserKind);
};

}  // namespace corvaline
