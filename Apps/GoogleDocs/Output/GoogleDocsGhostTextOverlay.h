#pragma once

// The Docs ghost text in both browsers: one borderless, transparent, click-through panel whose
// top-left corner sits at the caret's right edge and top, drawing the suggestion in a fixed grey.
// It shares the common overlay's panel settings, screen choice, pixel rounding, fit test and
// landing check, but refuses a placement without a font size, shows an empty text as an empty
// panel, and centres the text in its line without rounding to whole points.
//
// Every show builds a new panel off screen; only the prepared commit puts it on screen, in front
// of the previous one before that leaves. Releasing the overlay orders its panel out, so no ghost
// text outlives the executor that drew it. Main thread only.

#include "Apps/GoogleDocs/Output/GoogleDocsGhostTextDisplaying.h"
#include "Platform/Desktop/Panel.h"
#include "SurfaceAdapters/Overlay/AppKitGhostTextPanelLifecycle.h"

#include <memory>
#include <optional>
#include <string_view>

namespace corvaline {

class GoogleDocsGhostTextOverlay final : public GoogleDocsGhostTextDisplaying {
public:
    using PanelLifecycle = AppKitGhostTextPanelLifecycle<desktop::Panel>;

    // The browser kind and bundle identifier name the overlay in diagnostics only.
    GoogleDocsGhostTextOverlay(bool requiresConcreteFontSize, std::string_view diagnosticBrowserKind = {},
                               std::string_view diagnosticAppBundleId = {});
    ~GoogleDocsGhostTextOverlay() override;
    GoogleDocsGhostTextOverlay(const GoogleDocsGhostTextOverlay&) = delete;
    GoogleDocsGhostTextOverlay& operator=(const GoogleDocsGhostTextOverlay&) = delete;

    const std::shared_ptr<PanelLifecycle>& panelLifecycle() const { return panelLifecycle_; }
    // Kept as given; a placement without a font size is refused either way.
    bool requiresConcreteFontSize() const { return requiresConcreteFontSize_; }

    // Absent when the text cannot be shown there: no font size, no font, no room, too wide, or a
    // panel that did not land where asked.
    std::optional<Show> prepareShow(std::string_view text, const SuggestionPlacement& placement) override;
    bool show(std::string_view text, const SuggestionPlacement& placement) override;
    // Hides the panel on screen now, and only while it is still the active one.
    Hide prepareHide() override;
    void hide() override;

private:
    std::shared_ptr<PanelLifecycle> panelLifecycle_;
    bool requiresConcreteFontSize_;
};

}  // namespace corvaline
