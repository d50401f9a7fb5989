#pragma once

// Draws a suggestion as ghost text in a borderless, transparent, click-through floating panel
// whose top-left corner sits at the right edge of the host's caret. Showing is two steps:
// prepareShow measures, fits and places a panel off screen and hands back a one-shot commit;
// only the commit puts it on screen and retires the previous panel. Main thread only.

#include "Platform/Desktop/DesktopGeometry.h"
#include "Platform/Desktop/Panel.h"
#include "SurfaceAdapters/Overlay/AppKitGhostTextPanelLifecycle.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

struct GhostTextRenderDiagnostics {
    // Names an overlay in diagnostics.
    struct Scope {
        std::string eventName;
        std::string subsystem;
        std::string appBundleId;
        bool operator==(const Scope&) const = default;
    };
};

enum class AppKitGhostTextVerticalAlignment { centeredIntegral,
                                              centeredFractional,
                                              bottomIntegral };

std::string_view name(AppKitGhostTextVerticalAlignment alignment);

// Computed per show, in the panel content's flipped coordinates.
struct AppKitGhostTextDrawingMetrics {
    desktop::Size measuredSize;
    desktop::Rect drawRect;
    double baselineOffsetFromPanelTop = 0;
    bool operator==(const AppKitGhostTextDrawingMetrics&) const = default;
};

class AppKitGhostTextOverlayRenderer final : public std::enable_shared_from_this<AppKitGhostTextOverlayRenderer> {
public:
    struct Configuration {
        GhostTextRenderDiagnostics::Scope diagnosticScope;
        desktop::Color textColor;
        AppKitGhostTextVerticalAlignment verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral;
        bool operator==(const Configuration&) const = default;
    };

    using PanelLifecycle = AppKitGhostTextPanelLifecycle<desktop::Panel>;
    // Runs on the main thread; answers whether the panel went on screen.
    using Commit = std::function<bool()>;

    // The ghost-text colour of every overlay but Gmail's.
    static desktop::Color placeholderTextColor();
    // Gmail's fixed grey.
    static desktop::Color gmailGhostTextColor();

    static std::shared_ptr<AppKitGhostTextOverlayRenderer> make(Configuration configuration);

    const Configuration& configuration() const { return configuration_; }
    const std::shared_ptr<PanelLifecycle>& panelLifecycle() const { return panelLifecycle_; }

    // Absent when the text cannot be shown at this placement (the caller's failed render):
    // empty text, no font, no room, too wide, or a panel that did not land where asked.
    std::optional<Commit> prepareShow(std::string_view text, const SuggestionPlacement& placement);

    // Where the text goes in a box of the given height, `dx`, `dy` being how far the panel's
    // corner landed from the requested one.
    static AppKitGhostTextDrawingMetrics drawingMetrics(desktop::Size measured, double boxWidth, double boxHeight,
                                                        double dx, double dy,
                                                        AppKitGhostTextVerticalAlignment alignment, double ascender);

private:
    explicit AppKitGhostTextOverlayRenderer(Configuration configuration);

    Configuration configuration_;
    std::shared_ptr<PanelLifecycle> panelLifecycle_;
};

}  // namespace corvaline
