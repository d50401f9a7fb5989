#pragma once

// Slack's ghost text: its own click-through panel at the caret, one new panel per show, ordered
// in before the previous one goes out. Showing is two steps: prepareShow measures, fits and
// places a panel off screen; only the returned closure puts it on screen. Main thread only.

#include "Platform/Core/SharedText.h"
#include "Platform/Desktop/DesktopGeometry.h"
#include "Platform/Desktop/Font.h"
#include "Platform/Desktop/Panel.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Overlay/AppKitGhostTextPanelLifecycle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

// What is being drawn, for overlays that want to know; the drawing itself does not use it.
struct SlackGhostTextRenderContext {
    uint64_t displayID = 0;
    std::string surfaceID;
    uint64_t revisionId = 0;
    // Shared with the plan and the proof.
    SharedText expectedDraft;
    SharedText surfaceDraft;
    std::string suggestionText;
    std::vector<std::string> acceptanceUnits;

    static SlackGhostTextRenderContext make(const SuggestionDisplayPlan& displayPlan,
                                            const SuggestionSurfaceState& surfaceProof);
    bool operator==(const SlackGhostTextRenderContext&) const = default;
};

// In the panel content's coordinates, origin at its top left.
struct SlackGhostTextDrawingMetrics {
    desktop::Size measuredSize;
    desktop::Rect drawRect;
    double baselineOffsetFromTop = 0;
    bool operator==(const SlackGhostTextDrawingMetrics&) const = default;
};

class SlackGhostTextOverlayLayout final {
public:
    SlackGhostTextOverlayLayout() = delete;

    static SlackGhostTextDrawingMetrics metrics(std::string_view text, const desktop::Font& font,
                                                const desktop::Rect& bounds);
    // The text at the left of the bounds, centred vertically on whole points.
    static SlackGhostTextDrawingMetrics metrics(desktop::Size measuredSize, const desktop::Font& font,
                                                const desktop::Rect& bounds);
};

class SlackGhostTextDisplaying : public std::enable_shared_from_this<SlackGhostTextDisplaying> {
public:
    using Show = std::function<bool()>;
    using Hide = std::function<void()>;

    virtual ~SlackGhostTextDisplaying() = default;

    virtual bool show(std::string_view text, const SuggestionPlacement& placement,
                      const std::optional<SlackGhostTextRenderContext>& context) = 0;
    virtual void hide() = 0;
    // By default a closure that shows through show() while this overlay lives, else answers false.
    virtual std::optional<Show> prepareShow(std::string_view text, const SuggestionPlacement& placement,
                                            const std::optional<SlackGhostTextRenderContext>& context);
    // By default a closure that hides through hide() while this overlay lives.
    virtual Hide prepareHide();
};

class SlackGhostTextOverlay final : public SlackGhostTextDisplaying {
public:
    using PanelLifecycle = AppKitGhostTextPanelLifecycle<desktop::Panel>;

    SlackGhostTextOverlay();

    const std::shared_ptr<PanelLifecycle>& panelLifecycle() const { return panelLifecycle_; }

    // Absent when the text cannot be shown there: no font, no width left, too wide, or a panel
    // that did not land where asked. An empty text is shown as an empty panel.
    std::optional<Show> prepareShow(std::string_view text, const SuggestionPlacement& placement,
                                    const std::optional<SlackGhostTextRenderContext>& context) override;
    bool show(std::string_view text, const SuggestionPlacement& placement,
              const std::optional<SlackGhostTextRenderContext>& context) override;
    // Hides the panel on screen now, and only while it is still the active one.
    Hide prepareHide() override;
    void hide() override;

private:
    std::shared_ptr<PanelLifecycle> panelLifecycle_;
};

}  // namespace corvaline
