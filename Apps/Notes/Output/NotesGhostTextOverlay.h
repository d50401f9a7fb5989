#pragma once

#include "SurfaceAdapters/Overlay/AppKitGhostTextOverlayRenderer.h"
#include "SurfaceAdapters/Output/NativeMacGhostTextDisplaying.h"

#include <memory>
#include <optional>
#include <string_view>

namespace corvaline {

// The native executors draw through one overlay interface, with the same weakly held defaults.
using NotesGhostTextDisplaying = NativeMacGhostTextDisplaying;

// The Notes overlay over the shared panel renderer, in its own panel and under its own
// diagnostics.
class NotesGhostTextOverlay final : public NotesGhostTextDisplaying {
public:
    explicit NotesGhostTextOverlay(std::shared_ptr<AppKitGhostTextOverlayRenderer> renderer);

    static AppKitGhostTextOverlayRenderer::Configuration configuration();

    const std::shared_ptr<AppKitGhostTextOverlayRenderer>& renderer() const { return drawing_.renderer(); }

    std::optional<Show> prepareShow(std::string_view text, const SuggestionPlacement& placement) override;
    Hide prepareHide() override;
    bool show(std::string_view text, const SuggestionPlacement& placement) override;
    void hide() override;

private:
    AppKitRendererGhostTextOverlay<NotesGhostTextDisplaying> drawing_;
};

}  // namespace corvaline
