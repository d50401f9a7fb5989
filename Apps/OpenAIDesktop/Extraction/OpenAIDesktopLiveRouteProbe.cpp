#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopLiveRouteProbe.h"

#include "Accessibility/LiveAXReader.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Core/Concurrency/MainThread.h"

#include <utility>

namespace corvaline {

namespace {

using Disposition = OpenAIDesktopRouteAcquisitionDisposition;

constexpr float readTimeout = OpenAIDesktopSurfaceRouter::readTimeout;

bool isSupported(OpenAIDesktopSurfaceRoute route) { return route != OpenAIDesktopSurfaceRoute::unsupported; }

// The element's process, when it can be read and is the expected one.
bool belongsTo(const AXUIElement& element, int32_t processIdentifier) {
    const auto answer = ax::processIdentifier(element);
    return answer.error == ax::success && answer.processIdentifier == processIdentifier;
}

// The element itself or one of its first 47 ancestors is `ancestor`.
bool isEqualToOrDescendant(const AXUIElement& element, const AXUIElement& ancestor, const LiveAXReader& reader) {
    AXUIElement current = element;
    for (int comparison = 1; comparison <= OpenAIDesktopLiveRouteProbe::ancestorComparisons; ++comparison) {
        if (reader.elementsEqual(current, ancestor)) {
            return true;
        }
        if (comparison == OpenAIDesktopLiveRouteProbe::ancestorComparisons) {
            break;
        }
        auto parent = reader.elementAttribute("AXParent", current, readTimeout);
        if (!parent) {
            return false;
        }
        current = std::move(*parent);
    }
    return false;
}

std::shared_ptr<const OpenAIDesktopRouteFocusToken> focusToken(const OpenAIDesktopSurfaceResolution& resolution,
                                                               const AXUIElement& application,
                                                               int32_t processIdentifier, const LiveAXReader& reader) {
    if (!resolution.focusedEditable || !resolution.focusOwner || !resolution.focusOwnerProof) {
        return nullptr;
    }
    const auto& editable = *resolution.focusedEditable;
    const auto& owner = *resolution.focusOwner;
    if (!belongsTo(editable, processIdentifier) || !belongsTo(owner, processIdentifier)) {
        return nullptr;
    }
    const auto window = reader.elementAttribute("AXWindow", editable, readTimeout);
    if (!window) {
        return nullptr;
    }
    const auto focusedWindow = reader.elementAttribute("AXFocusedWindow", application, readTimeout);
    if (!focusedWindow || !reader.elementsEqual(*focusedWindow, *window)) {
        return nullptr;
    }
    if (!isEqualToOrDescendant(editable, owner, reader) || !isEqualToOrDescendant(owner, *window, reader)) {
        return nullptr;
    }
    return std::make_shared<const OpenAIDesktopRouteFocusToken>(processIdentifier, editable, *window, owner,
                                                                *resolution.focusOwnerProof);
}

}  // namespace

std::string_view name(OpenAIDesktopRouteReadIntent intent) {
    return intent == OpenAIDesktopRouteReadIntent::interactive ? "interactive" : "pretypingSurfaceAcquisition";
}

std::optional<OpenAIDesktopRouteReadIntent> openAIDesktopRouteReadIntent(std::string_view rawValue) {
    if (rawValue == "interactive") {
        return OpenAIDesktopRouteReadIntent::interactive;
    }
    if (rawValue == "pretypingSurfaceAcquisition") {
        return OpenAIDesktopRouteReadIntent::pretypingSurfaceAcquisition;
    }
    return std::nullopt;
}

std::string name(const OpenAIDesktopCachedFocusValidation& validation) {
    if (const auto* changed = validation.as<OpenAIDesktopCachedFocusValidation::RouteChanged>()) {
        return "routeChanged:" + std::string(name(changed->route));
    }
    return validation.is<OpenAIDesktopCachedFocusValidation::Valid>() ? "valid" : "invalid";
}

OpenAIDesktopRouteFocusToken::OpenAIDesktopRouteFocusToken(int32_t processIdentifier, AXUIElement element,
                                                           AXUIElement window, AXUIElement focusOwner,
                                                           OpenAIDesktopFocusOwnerProof focusOwnerProof)
    : processIdentifier_(processIdentifier),
      element_(std::move(element)),
      window_(std::move(window)),
      focusOwner_(std::move(focusOwner)),
      focusOwnerProof_(focusOwnerProof) {}

OpenAIDesktopRouteProbe::OpenAIDesktopRouteProbe(OpenAIDesktopSurfaceRoute route,
                                                 OpenAIDesktopRouteAcquisitionDisposition acquisitionDisposition,
                                                 std::shared_ptr<const OpenAIDesktopRouteFocusToken> focusToken,
                                                 std::optional<OpenAIDesktopRouteProofVariant> routeProofVariant)
    : route_(route),
      acquisitionDisposition_(std::move(acquisitionDisposition)),
      focusToken_(std::move(focusToken)),
      routeProofVariant_(routeProofVariant) {
    if (isSupported(route_)) {
        acquisitionDisposition_ = Disposition::available();
        return;
    }
    if (acquisitionDisposition_.is<Disposition::Available>()) {
        acquisitionDisposition_ = Disposition::definitivelyUnsupported();
    }
    routeProofVariant_.reset();
}

OpenAIDesktopLiveRouteProbe::OpenAIDesktopLiveRouteProbe()
    : OpenAIDesktopLiveRouteProbe(
          [](int32_t processIdentifier, float activationTimeout) {
              return LiveAXHostAccessibilityBridgeActivator().ensureChromiumEnhancedUserInterface(
                  AXUIElement::application(processIdentifier), bridgeReadTimeout, activationTimeout);
          },
          &OpenAIDesktopLiveRouteProbe::liveRouteProbe) {}

OpenAIDesktopLiveRouteProbe::OpenAIDesktopLiveRouteProbe(AccessibilityBridgeActivation accessibilityBridgeActivation,
                                                         RouteProbeReader routeProbeReader)
    : accessibilityBridgeActivation(std::move(accessibilityBridgeActivation)),
      routeProbeReader(std::move(routeProbeReader)) {}

OpenAIDesktopRouteProbe OpenAIDesktopLiveRouteProbe::read(int32_t processIdentifier,
                                                          OpenAIDesktopRouteReadIntent intent) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    const float activationTimeout = intent == OpenAIDesktopRouteReadIntent::pretypingSurfaceAcquisition
                                        ? pretypingActivationTimeout
                                        : interactiveActivationTimeout;
    const auto bridge = accessibilityBridgeActivation(processIdentifier, activationTimeout);
    const bool wasOn = bridge.beforeValue.value_or(false);
    const bool isOn = bridge.afterValue.value_or(false);

    auto probe = routeProbeReader(processIdentifier);
    if (isSupported(probe.route())) {
        return probe;
    }
    // Right after the bridge came on the tree may still be building: one more pass.
    if (probe.acquisitionDisposition().is<Disposition::TransientlyUnavailable>() && !wasOn && isOn) {
        probe = routeProbeReader(processIdentifier);
    }
    // Without the bridge no negative answer is trusted, not even a definite one.
    if (!isSupported(probe.route()) && !wasOn && !isOn) {
        return OpenAIDesktopRouteProbe(
            OpenAIDesktopSurfaceRoute::unsupported,
            Disposition::transientlyUnavailable(
                OpenAIDesktopTransientRouteUnavailabilityReason::accessibilityBridgeUnavailable),
            nullptr, std::nullopt);
    }
    return probe;
}

OpenAIDesktopRouteProbe OpenAIDesktopLiveRouteProbe::liveRouteProbe(int32_t processIdentifier) {
    const LiveAXReader reader;
    const auto application = AXUIElement::application(processIdentifier);
    const auto resolution = OpenAIDesktopSurfaceRouter::resolution(application, reader);
    auto token = focusToken(resolution, application, processIdentifier, reader);
    return OpenAIDesktopRouteProbe(resolution.route, resolution.routeAcquisitionDisposition, std::move(token),
                                   resolution.routeProofVariant);
}

OpenAIDesktopCachedFocusValidation OpenAIDesktopLiveRouteProbe::validate(const OpenAIDesktopRouteFocusToken& token,
                                                                         int32_t processIdentifier,
                                                                         OpenAIDesktopSurfaceRoute expectedRoute) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    using Validation = OpenAIDesktopCachedFocusValidation;
    if (token.processIdentifier() != processIdentifier || !belongsTo(token.element(), processIdentifier) ||
        !belongsTo(token.focusOwner(), processIdentifier)) {
        return Validation::invalid();
    }
    const LiveAXReader reader;
    const auto application = AXUIElement::application(processIdentifier);
    const auto focusedWindow = reader.elementAttribute("AXFocusedWindow", application, readTimeout);
    if (!focusedWindow) {
        return Validation::invalid();
    }
    const auto window = reader.elementAttribute("AXWindow", token.element(), readTimeout);
    if (!window || !reader.elementsEqual(*focusedWindow, token.window()) ||
        !reader.elementsEqual(*window, token.window())) {
        return Validation::invalid();
    }
    if (!OpenAIDesktopSurfaceRouter::focusOwnerIsCurrent(token.focusOwner(), token.focusOwnerProof(), application,
                                                         *focusedWindow, reader)) {
        return Validation::invalid();
    }
    if (!isEqualToOrDescendant(token.element(), token.focusOwner(), reader)) {
        return Validation::invalid();
    }
    const auto composer = OpenAIDesktopSurfaceRouter::uniqueComposer(token.focusOwner(), reader);
    if (!composer || !reader.elementsEqual(*composer, token.element())) {
        return Validation::invalid();
    }
    const auto route = OpenAIDesktopSurfaceRouter::routeForFocusedEditable(token.element(), reader);
    return route == expectedRoute ? Validation::valid() : Validation::routeChanged(route);
}

OpenAIDesktopCachedFocusValidation OpenAIDesktopCachedFocusValidation::routeChanged(OpenAIDesktopSurfaceRoute route) {
    return {RouteChanged{route}};
}

OpenAIDesktopCachedFocusValidation OpenAIDesktopCachedFocusValidation::valid() { return {Valid{}}; }

OpenAIDesktopCachedFocusValidation OpenAIDesktopCachedFocusValidation::invalid() { return {Invalid{}}; }

template class CaseVariant<
    OpenAIDesktopCachedFocusValidation::RouteChanged, OpenAIDesktopCachedFocusValidation::Valid,
    OpenAIDesktopCachedFocusValidation::Invalid>;

}  // namespace corvaline
