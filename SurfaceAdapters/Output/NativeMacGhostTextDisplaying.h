#pragma once

// The overlay a native-app executor draws through, and the overlay over the shared panel
// renderer that every native app but Gmail uses. Every show goes through prepareShow, so the
// screen changes only when a commit runs the prepared closure. Main thread only.

#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Overlay/AppKitGhostTextOverlayRenderer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace corvaline {

class NativeMacGhostTextDisplaying : public std::enable_shared_from_this<NativeMacGhostTextDisplaying> {
public:
    using Show = std::function<bool()>;
    using Hide = std::function<void()>;

    virtual ~NativeMacGhostTextDisplaying() = default;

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

// The steps of the renderer-backed overlay, apart from the product's overlay type.
struct AppKitRendererGhostTextOverlaySteps {
    AppKitRendererGhostTextOverlaySteps() = delete;

    // The renderer's prepared commit; absent when it cannot show the text at that placement.
    static std::optional<NativeMacGhostTextDisplaying::Show> prepareShow(AppKitGhostTextOverlayRenderer& renderer,
                                                                         std::string_view text,
                                                                         const SuggestionPlacement& placement);
    // Orders out the panel on screen now, and nothing when none is.
    static NativeMacGhostTextDisplaying::Hide prepareHide(AppKitGhostTextOverlayRenderer& renderer);
};

// A product's overlay over the shared renderer (`Displaying` is the product's overlay interface).
template <class Displaying>
class AppKitRendererGhostTextOverlay : public Displaying {
public:
    using Show = NativeMacGhostTextDisplaying::Show;
    using Hide = NativeMacGhostTextDisplaying::Hide;

    explicit AppKitRendererGhostTextOverlay(std::shared_ptr<AppKitGhostTextOverlayRenderer> renderer)
        : renderer_(std::move(renderer)) {}

    const std::shared_ptr<AppKitGhostTextOverlayRenderer>& renderer() const { return renderer_; }

    std::optional<Show> prepareShow(std::string_view text, const SuggestionPlacement& placement) override {
        return AppKitRendererGhostTextOverlaySteps::prepareShow(*renderer_, text, placement);
    }
    Hide prepareHide() override { return AppKitRendererGhostTextOverlaySteps::prepareHide(*renderer_); }
    bool show(std::string_view text, const SuggestionPlacement& placement) override {
        const auto commit = prepareShow(text, placement);
        return commit ? (*commit)() : false;
    }
    void hide() override { prepareHide()(); }

private:
    std::shared_ptr<AppKitGhostTextOverlayRenderer> renderer_;
};

}  // namespace corvaline
