#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"

#include "Platform/Core/Concurrency/Clock.h"

#include <utility>

namespace corvaline {

namespace {

bool isComposerRoute(OpenAIDesktopSurfaceRoute route) {
    return route == OpenAIDesktopSurfaceRoute::codex || route == OpenAIDesktopSurfaceRoute::chatGPT;
}

// Plain typing: no Control, Option or Command, and a character or a deletion.
bool isTypingKey(const KeystrokeEvent& event) {
    const bool hasCommandModifier = event.modifiers.contains(KeyboardModifierFlags::control) ||
                                    event.modifiers.contains(KeyboardModifierFlags::option) ||
                                    event.modifiers.contains(KeyboardModifierFlags::command);
    if (hasCommandModifier) return false;
    return event.type.is<KeystrokeType::Character>() || event.type.is<KeystrokeType::Backspace>();
}

}  // namespace

OpenAIDesktopRuntimeRouteResolver::OpenAIDesktopRuntimeRouteResolver() {
    auto probe = std::make_shared<OpenAIDesktopLiveRouteProbe>();
    routeProbeReader_ = [probe](int32_t processIdentifier, OpenAIDesktopRouteReadIntent intent) {
        return probe->read(processIdentifier, intent);
    };
    cachedFocusValidator_ = [probe](int32_t processIdentifier, OpenAIDesktopSurfaceRoute expectedRoute,
                                    const OpenAIDesktopRouteFocusToken& token) {
        return probe->validate(token, processIdentifier, expectedRoute);
    };
}

OpenAIDesktopRuntimeRouteResolver::OpenAIDesktopRuntimeRouteResolver(RouteReader routeReader)
    : routeProbeReader_([routeReader = std::move(routeReader)](int32_t processIdentifier, OpenAIDesktopRouteReadIntent) {
          const OpenAIDesktopSurfaceRoute route = routeReader(processIdentifier);
          return OpenAIDesktopRouteProbe(route,
                                         route == OpenAIDesktopSurfaceRoute::unsupported
                                             ? OpenAIDesktopRouteAcquisitionDisposition::definitivelyUnsupported()
                                             : OpenAIDesktopRouteAcquisitionDisposition::available(),
                                         nullptr, std::nullopt);
      }),
      cachedFocusValidator_([](int32_t, OpenAIDesktopSurfaceRoute, const OpenAIDesktopRouteFocusToken&) {
          return OpenAIDesktopCachedFocusValidation::invalid();
      }) {}

OpenAIDesktopRuntimeRouteResolver::OpenAIDesktopRuntimeRouteResolver(RouteProbeReader routeProbeReader,
                                                                     CachedFocusValidator cachedFocusValidator)
    : routeProbeReader_(std::move(routeProbeReader)), cachedFocusValidator_(std::move(cachedFocusValidator)) {}

OpenAIDesktopSurfaceRoute OpenAIDesktopRuntimeRouteResolver::route(const KeystrokeEvent& event) {
    if (!event.targetProcessIdentifier) return OpenAIDesktopSurfaceRoute::unsupported;
    const int32_t processIdentifier = *event.targetProcessIdentifier;
    const EventKey key{processIdentifier, event.timestamp, event.sourceTimestampUptimeNanoseconds, event.keyCode};
    if (cachedEventRoute_ && cachedEventRoute_->key == key) return cachedEventRoute_->route;

    const bool typingKey = isTypingKey(event);
    const uint64_t now = Clock::uptimeNanoseconds();
    const HostFocusBoundaryCaptureFence::Snapshot current = HostFocusBoundaryCaptureFence::snapshot(processIdentifier);
    if (typingKey && typingRouteCache_ && typingRouteCache_->processIdentifier == processIdentifier &&
        isComposerRoute(typingRouteCache_->route) && typingRouteCache_->focusBoundarySnapshot == current &&
        typingRouteCache_->expiresAtUptimeNanoseconds >= now) {
        const OpenAIDesktopSurfaceRoute route = typingRouteCache_->route;
        cachedEventRoute_ = CachedEventRoute{key, route};
        typingRouteCache_ = TypingRouteCache{processIdentifier, route, current, now + typingRouteLifetimeNanoseconds};
        return route;
    }

    typingRouteCache_.reset();
    const HostFocusBoundaryCaptureFence::Snapshot before = HostFocusBoundaryCaptureFence::snapshot(processIdentifier);
    OpenAIDesktopSurfaceRoute route =
        resolvedRoute(processIdentifier, "keystroke", OpenAIDesktopRouteReadIntent::interactive);
    const HostFocusBoundaryCaptureFence::Snapshot after = HostFocusBoundaryCaptureFence::snapshot(processIdentifier);
    const bool focusMoved = before != after;
    if (focusMoved) route = OpenAIDesktopSurfaceRoute::unsupported;

    if (typingKey && isComposerRoute(route)) {
        typingRouteCache_ = TypingRouteCache{processIdentifier, route, before,
                                             Clock::uptimeNanoseconds() + typingRouteLifetimeNanoseconds};
    } else if (focusMoved) {
        cachedFocusRoute_.reset();
    }
    cachedEventRoute_ = CachedEventRoute{key, route};
    return route;
}

OpenAIDesktopSurfaceRoute OpenAIDesktopRuntimeRouteResolver::route(const PointerEventObservation& observation) {
    if (observation.sequence != 0 && cachedPointerRoute_ && cachedPointerRoute_->observation == observation) {
        return cachedPointerRoute_->route;
    }
    typingRouteCache_.reset();
    if (!observation.targetProcessIdentifier) return OpenAIDesktopSurfaceRoute::unsupported;
    const OpenAIDesktopSurfaceRoute route =
        resolvedRoute(*observation.targetProcessIdentifier, "pointer", OpenAIDesktopRouteReadIntent::interactive);
    if (observation.sequence != 0) cachedPointerRoute_ = PointerRouteSnapshot{observation, route};
    return route;
}

OpenAIDesktopSurfaceRoute OpenAIDesktopRuntimeRouteResolver::route(const RuntimeSurfaceProofRefresh& refresh) {
    return refreshRoute(refresh).route;
}

RuntimePretypingRouteAcquisitionState OpenAIDesktopRuntimeRouteResolver::pretypingRouteAcquisitionState(
    const RuntimeSurfaceProofRefresh& refresh) {
    if (!refresh.isPretypingSurfaceAcquisition() || refresh.reason() != RuntimeSurfaceProofRefreshReason::appSwitch) {
        return RuntimePretypingRouteAcquisitionState::notApplicable;
    }
    if (!refresh.targetProcessIdentifier()) return RuntimePretypingRouteAcquisitionState::definitivelyUnavailable;
    const CachedRefreshRoute entry = refreshRoute(refresh);
    if (!entry.stableFocusBoundarySnapshot) return RuntimePretypingRouteAcquisitionState::transientlyUnavailable;
    if (entry.acquisitionDisposition.is<OpenAIDesktopRouteAcquisitionDisposition::Available>()) {
        return RuntimePretypingRouteAcquisitionState::available;
    }
    if (entry.acquisitionDisposition.is<OpenAIDesktopRouteAcquisitionDisposition::DefinitivelyUnsupported>()) {
        return RuntimePretypingRouteAcquisitionState::definitivelyUnavailable;
    }
    return RuntimePretypingRouteAcquisitionState::transientlyUnavailable;
}

void OpenAIDesktopRuntimeRouteResolver::noteProvenFocusedRoute(
    OpenAIDesktopSurfaceRoute route, int32_t processIdentifier,
    HostFocusBoundaryCaptureFence::Snapshot stableFocusBoundarySnapshot) {
    if (processIdentifier > 0 && isComposerRoute(route) &&
        HostFocusBoundaryCaptureFence::snapshot(processIdentifier) == stableFocusBoundarySnapshot) {
        typingRouteCache_ = TypingRouteCache{processIdentifier, route, stableFocusBoundarySnapshot,
                                             Clock::uptimeNanoseconds() + typingRouteLifetimeNanoseconds};
        return;
    }
    typingRouteCache_.reset();
}

OpenAIDesktopRuntimeRouteResolver::CachedRefreshRoute OpenAIDesktopRuntimeRouteResolver::refreshRoute(
    const RuntimeSurfaceProofRefresh& refresh) {
    switch (refresh.reason()) {
        case RuntimeSurfaceProofRefreshReason::appSwitch:
        case RuntimeSurfaceProofRefreshReason::mouseFocusChanged:
        case RuntimeSurfaceProofRefreshReason::nonTextKeyCommand:
            typingRouteCache_.reset();
            break;
        case RuntimeSurfaceProofRefreshReason::caretMoved:
        case RuntimeSurfaceProofRefreshReason::viewportChanged:
        case RuntimeSurfaceProofRefreshReason::hostTextSettled:
            break;
    }
    if (!refresh.targetProcessIdentifier()) {
        return CachedRefreshRoute{RefreshKey{refresh.routingIdentifier(), 0}, OpenAIDesktopSurfaceRoute::unsupported,
                                  OpenAIDesktopRouteAcquisitionDisposition::definitivelyUnsupported(), std::nullopt};
    }
    const int32_t processIdentifier = *refresh.targetProcessIdentifier();
    const bool isPretyping = refresh.isPretypingSurfaceAcquisition();
    RefreshKey key{refresh.routingIdentifier(), processIdentifier};

    if (cachedRefreshRoute_ && cachedRefreshRoute_->key == key) {
        CachedRefreshRoute entry = revalidatedCachedRefreshRoute(
            *cachedRefreshRoute_, HostFocusBoundaryCaptureFence::snapshot(processIdentifier));
        cachedRefreshRoute_ = entry;
        primeTypingRouteIfCurrent(entry, processIdentifier, isPretyping);
        return entry;
    }

    const HostFocusBoundaryCaptureFence::Snapshot before = HostFocusBoundaryCaptureFence::snapshot(processIdentifier);
    const ResolvedRoute resolved = resolvedRouteWithDisposition(
        processIdentifier, "refresh",
        isPretyping ? OpenAIDesktopRouteReadIntent::pretypingSurfaceAcquisition
                    : OpenAIDesktopRouteReadIntent::interactive);
    const HostFocusBoundaryCaptureFence::Snapshot after = HostFocusBoundaryCaptureFence::snapshot(processIdentifier);
    CachedRefreshRoute entry;
    if (before == after) {
        entry = CachedRefreshRoute{std::move(key), resolved.route, resolved.acquisitionDisposition, before};
    } else {
        cachedFocusRoute_.reset();
        entry = CachedRefreshRoute{std::move(key), OpenAIDesktopSurfaceRoute::unsupported,
                                   resolved.acquisitionDisposition, std::nullopt};
    }
    primeTypingRouteIfCurrent(entry, processIdentifier, isPretyping);
    cachedRefreshRoute_ = entry;
    return entry;
}

OpenAIDesktopRuntimeRouteResolver::CachedRefreshRoute OpenAIDesktopRuntimeRouteResolver::revalidatedCachedRefreshRoute(
    CachedRefreshRoute cached, HostFocusBoundaryCaptureFence::Snapshot currentFocusBoundarySnapshot) {
    if (!cached.stableFocusBoundarySnapshot || *cached.stableFocusBoundarySnapshot == currentFocusBoundarySnapshot) {
        return cached;
    }
    cachedFocusRoute_.reset();
    typingRouteCache_.reset();
    cached.route = OpenAIDesktopSurfaceRoute::unsupported;
    cached.stableFocusBoundarySnapshot.reset();
    return cached;
}

void OpenAIDesktopRuntimeRouteResolver::primeTypingRouteIfCurrent(const CachedRefreshRoute& entry,
                                                                  int32_t processIdentifier, bool shouldPrime) {
    if (!shouldPrime || !isComposerRoute(entry.route) || !entry.stableFocusBoundarySnapshot) return;
    if (HostFocusBoundaryCaptureFence::snapshot(processIdentifier) != *entry.stableFocusBoundarySnapshot) return;
    typingRouteCache_ = TypingRouteCache{processIdentifier, entry.route, *entry.stableFocusBoundarySnapshot,
                                         Clock::uptimeNanoseconds() + typingRouteLifetimeNanoseconds};
}

std::optional<OpenAIDesktopSurfaceRoute> OpenAIDesktopRuntimeRouteResolver::validatedCachedRoute(
    int32_t processIdentifier, std::string_view) {
    if (!cachedFocusRoute_ || cachedFocusRoute_->processIdentifier != processIdentifier ||
        !cachedFocusRoute_->focusToken) {
        cachedFocusRoute_.reset();
        return std::nullopt;
    }
    const OpenAIDesktopCachedFocusValidation validation =
        cachedFocusValidator_(processIdentifier, cachedFocusRoute_->route, *cachedFocusRoute_->focusToken);
    if (validation.is<OpenAIDesktopCachedFocusValidation::Valid>()) return cachedFocusRoute_->route;
    if (const auto* changed = validation.as<OpenAIDesktopCachedFocusValidation::RouteChanged>();
        changed && isComposerRoute(changed->route)) {
        cachedFocusRoute_->route = changed->route;
        return changed->route;
    }
    cachedFocusRoute_.reset();
    return std::nullopt;
}

OpenAIDesktopRuntimeRouteResolver::ResolvedRoute OpenAIDesktopRuntimeRouteResolver::resolvedRouteWithDisposition(
    int32_t processIdentifier, std::string_view source, OpenAIDesktopRouteReadIntent readIntent) {
    if (const auto cached = validatedCachedRoute(processIdentifier, source)) {
        return ResolvedRoute{*cached, OpenAIDesktopRouteAcquisitionDisposition::available()};
    }
    const OpenAIDesktopRouteProbe probe = routeProbeReader_(processIdentifier, readIntent);
    if (!isComposerRoute(probe.route())) {
        cachedFocusRoute_.reset();
        return ResolvedRoute{OpenAIDesktopSurfaceRoute::unsupported, probe.acquisitionDisposition()};
    }
    if (probe.focusToken()) {
        cachedFocusRoute_ = CachedFocusRoute{processIdentifier, probe.route(), probe.focusToken()};
    } else {
        cachedFocusRoute_.reset();
    }
    return ResolvedRoute{probe.route(), probe.acquisitionDisposition()};
}

OpenAIDesktopSurfaceRoute OpenAIDesktopRuntimeRouteResolver::resolvedRoute(int32_t processIdentifier,
                                                                           std::string_view source,
                                                                           OpenAIDesktopRouteReadIntent readIntent) {
    return resolvedRouteWithDisposition(processIdentifier, source, readIntent).route;
}

}  // namespace corvaline
