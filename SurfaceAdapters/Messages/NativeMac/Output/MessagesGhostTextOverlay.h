#pragma once

#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Overlay/AppKitGhostTextOverlayRenderer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace corvaline {

// How a native-app executor draws ghost text. Every show goes through prepareShow, so the
// screen changes only when the commit runs the prepared closure. Main thread only.
class MessagesGhostTextDisplaying : public std::enable_shared_from_this<MessagesGhostTextDisplaying> {
public:
    using Show = std::function<bool()>;
    using Hide = std::function<void()>;

    virtual ~MessagesGhostTextDisplaying() = default;

    // By default a closure that shows through show() while this overlay lives, else answers false.
    virtual std::optional<Show> prepareShow(std::string_view text, const SuggestionPlacement& placement);
    // The form the executor calls, with the plan being drawn and the surface proof it is drawn
    // for; by default the plain form, which needs neither.
    virtual std::optional<Show> prepareShowForPlan(std::string_view text, const SuggestionPlacement& placement,
                                                   const SuggestionDisplayPlan& plan,
                                                   const SuggestionSurfaceState& surface);
    // By default a closure that hides through hide() while this overlay lives.
    virtual Hide prepareHide();
    virtual bool show(std::string_view text, const SuggestionPlacement& placement) = 0;
    virtual void hide() = 0;
};

// The Messages overlay over the shared panel renderer.
class MessagesGhostTextOverlay final : public MessagesGhostTextDisplaying {
public:
    explicit MessagesGhostTextOverlay(std::shared_ptr<AppKitGhostTextOverlayRenderer> renderer);

    static AppKitGhostTextOverlayRenderer::Configuration configuration();

    const std::shared_ptr<AppKitGhostTextOverlayRenderer>& renderer() const { return renderer_; }

    std::optional<Show> prepareShow(std::string_view text, const SuggestionPlacement& placement) override;
    Hide prepareHide() override;
    bool show(std::string_view text, const SuggestionPlacement& placement) override;
    void hide() override;

private:
    std::shared_ptr<AppKitGhostTextOverlayRenderer> renderer_;
};

}  // namespace corvaline
