#pragma once

#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXHostAccessibilityBridgeActivator.h"
#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopSurfaceRouter.h"
#include "Platform/Core/CaseVariant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace corvaline {

enum class OpenAIDesktopRouteReadIntent { interactive,
                                          pretypingSurfaceAcquisition };

std::string_view name(OpenAIDesktopRouteReadIntent intent);
std::optional<OpenAIDesktopRouteReadIntent> openAIDesktopRouteReadIntent(std::string_view rawValue);

// What a probe proved about the focus when it found the route: enough to tell later,
// cheaply, whether the same editable still has the focus. Immutable; it carries no
// expiry of its own.
class OpenAIDesktopRouteFocusToken final {
public:
    OpenAIDesktopRouteFocusToken(int32_t processIdentifier, AXUIElement element, AXUIElement window,
                                 AXUIElement focusOwner, OpenAIDesktopFocusOwnerProof focusOwnerProof);

    int32_t processIdentifier() const { return processIdentifier_; }
    const AXUIElement& element() const { return element_; }
    const AXUIElement& window() const { return window_; }
    const AXUIElement& focusOwner() const { return focusOwner_; }
    OpenAIDesktopFocusOwnerProof focusOwnerProof() const { return focusOwnerProof_; }

private:
    int32_t processIdentifier_;
    AXUIElement element_;
    AXUIElement window_;
    AXUIElement focusOwner_;
    OpenAIDesktopFocusOwnerProof focusOwnerProof_;
};

// One probe's answer. Normalised when made: a supported route is always available
// and keeps its proof variant; an unsupported one is never available (that becomes
// definitivelyUnsupported) and has no variant.
class OpenAIDesktopRouteProbe final {
public:
    OpenAIDesktopRouteProbe(OpenAIDesktopSurfaceRoute route, OpenAIDesktopRouteAcquisitionDisposition acquisitionDisposition,
                            std::shared_ptr<const OpenAIDesktopRouteFocusToken> focusToken,
                            std::optional<OpenAIDesktopRouteProofVariant> routeProofVariant);

    OpenAIDesktopSurfaceRoute route() const { return route_; }
    const OpenAIDesktopRouteAcquisitionDisposition& acquisitionDisposition() const { return acquisitionDisposition_; }
    const std::shared_ptr<const OpenAIDesktopRouteFocusToken>& focusToken() const { return focusToken_; }
    std::optional<OpenAIDesktopRouteProofVariant> routeProofVariant() const { return routeProofVariant_; }

private:
    OpenAIDesktopSurfaceRoute route_;
    OpenAIDesktopRouteAcquisitionDisposition acquisitionDisposition_;
    std::shared_ptr<const OpenAIDesktopRouteFocusToken> focusToken_;
    std::optional<OpenAIDesktopRouteProofVariant> routeProofVariant_;
};

struct OpenAIDesktopCachedFocusValidation {
    // The token still describes the live focus, but its editable routes elsewhere now.
    struct RouteChanged {
        OpenAIDesktopSurfaceRoute route;
        bool operator==(const RouteChanged&) const = default;
    };
    struct Valid {
        bool operator==(const Valid&) const = default;
    };
    // The token no longer describes the live focus: read afresh.
    struct Invalid {
        bool operator==(const Invalid&) const = default;
    };
    CaseVariant<RouteChanged, Valid, Invalid> value{Invalid{}};

    static OpenAIDesktopCachedFocusValidation routeChanged(OpenAIDesktopSurfaceRoute route);
    static OpenAIDesktopCachedFocusValidation valid();
    static OpenAIDesktopCachedFocusValidation invalid();

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }
    bool operator==(const OpenAIDesktopCachedFocusValidation&) const = default;
};
extern template class CaseVariant<
    OpenAIDesktopCachedFocusValidation::RouteChanged, OpenAIDesktopCachedFocusValidation::Valid,
    OpenAIDesktopCachedFocusValidation::Invalid>;

// "valid", "invalid", "routeChanged:<route>".
std::string name(const OpenAIDesktopCachedFocusValidation& validation);

// How the runtime learns, for a process of the OpenAI desktop app, whether the ChatGPT
// or the Codex adapter owns the keystroke: it switches the app's accessibility bridge
// on, runs the surface router on the live tree and hands back the route with a focus
// token, which `validate` later checks against the live tree before a cached route is
// reused. Main thread only; keeps nothing between calls.
class OpenAIDesktopLiveRouteProbe final {
public:
    using AccessibilityBridgeActivation =
        std::function<AXEnhancedUserInterfaceActivationReport(int32_t processIdentifier, float activationTimeout)>;
    using RouteProbeReader = std::function<OpenAIDesktopRouteProbe(int32_t processIdentifier)>;

    static constexpr float bridgeReadTimeout = 0.05f;
    static constexpr float pretypingActivationTimeout = 0.2f;
    static constexpr float interactiveActivationTimeout = 0.05f;
    static constexpr int ancestorComparisons = 48;

    // Bound to the live bridge and the live route probe.
    OpenAIDesktopLiveRouteProbe();
    // Bound to the given functions (a scripted bridge or router, in checks).
    OpenAIDesktopLiveRouteProbe(AccessibilityBridgeActivation accessibilityBridgeActivation,
                                RouteProbeReader routeProbeReader);

    OpenAIDesktopRouteProbe read(int32_t processIdentifier, OpenAIDesktopRouteReadIntent intent) const;
    OpenAIDesktopCachedFocusValidation validate(const OpenAIDesktopRouteFocusToken& token, int32_t processIdentifier,
                                                OpenAIDesktopSurfaceRoute expectedRoute) const;

    // The live route probe that `init()` binds: the router on the application element
    // of the process, and a token when the focus checks hold.
    static OpenAIDesktopRouteProbe liveRouteProbe(int32_t processIdentifier);

    const AccessibilityBridgeActivation accessibilityBridgeActivation;
    const RouteProbeReader routeProbeReader;
};

}  // namespace corvaline
