#pragma once

// Decides, for every keystroke, pointer event and surface-proof refresh aimed at the OpenAI
// desktop app, whether the ChatGPT composer or the Codex task composer owns the focus. One
// instance per process is shared by the ChatGPT and Codex adapters: each kind of event has a
// cache keyed by the event itself, so both adapters asking costs at most one live probe and
// both always see the same route. While the user types in a composer whose route was just
// proven, a sliding 30 s typing route answers without reading the accessibility tree.
// Main thread only.

#include "Application/Runtime/Pipeline/Router/RuntimeAdapter.h"
#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopLiveRouteProbe.h"
#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "InputEvents/Models/PointerEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class OpenAIDesktopRuntimeRouteResolver final {
public:
    using RouteProbeReader =
        std::function<OpenAIDesktopRouteProbe(int32_t processIdentifier, OpenAIDesktopRouteReadIntent intent)>;
    using CachedFocusValidator = std::function<OpenAIDesktopCachedFocusValidation(
        int32_t processIdentifier, OpenAIDesktopSurfaceRoute expectedRoute, const OpenAIDesktopRouteFocusToken& token)>;
    using RouteReader = std::function<OpenAIDesktopSurfaceRoute(int32_t processIdentifier)>;

    static constexpr uint64_t typingRouteLifetimeNanoseconds = 30'000'000'000;

    // Bound to the live route probe.
    OpenAIDesktopRuntimeRouteResolver();
    // Bound to a plain route reader: every probe is available (definitively unsupported for
    // `unsupported`) and carries no focus token, so no focus is ever reused.
    explicit OpenAIDesktopRuntimeRouteResolver(RouteReader routeReader);
    // Bound to the given probe and validator (a scripted probe, in checks).
    OpenAIDesktopRuntimeRouteResolver(RouteProbeReader routeProbeReader, CachedFocusValidator cachedFocusValidator);

    OpenAIDesktopRuntimeRouteResolver(const OpenAIDesktopRuntimeRouteResolver&) = delete;
    OpenAIDesktopRuntimeRouteResolver& operator=(const OpenAIDesktopRuntimeRouteResolver&) = delete;

    OpenAIDesktopSurfaceRoute route(const KeystrokeEvent& event);
    OpenAIDesktopSurfaceRoute route(const PointerEventObservation& observation);
    OpenAIDesktopSurfaceRoute route(const RuntimeSurfaceProofRefresh& refresh);
    RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(const RuntimeSurfaceProofRefresh& refresh);

    // The Codex runtime proved that a composer owns the focus: primes the typing route when the
    // snapshot is still current, clears it otherwise.
    void noteProvenFocusedRoute(OpenAIDesktopSurfaceRoute route, int32_t processIdentifier,
                                HostFocusBoundaryCaptureFence::Snapshot stableFocusBoundarySnapshot);
    // After a Tab resolution: the first key after an acceptance probes again.
    void clearTypingRoute() { typingRouteCache_.reset(); }
    bool hasTypingRoute() const { return typingRouteCache_.has_value(); }

private:
    struct EventKey {
        int32_t processIdentifier = 0;
        double timestamp = 0;
        std::optional<uint64_t> sourceTimestampUptimeNanoseconds;
        uint16_t keyCode = 0;
        bool operator==(const EventKey&) const = default;
    };
    struct RefreshKey {
        std::string routingIdentifier;
        int32_t processIdentifier = 0;
        bool operator==(const RefreshKey&) const = default;
    };
    struct CachedRefreshRoute {
        RefreshKey key;
        OpenAIDesktopSurfaceRoute route = OpenAIDesktopSurfaceRoute::unsupported;
        OpenAIDesktopRouteAcquisitionDisposition acquisitionDisposition;
        std::optional<HostFocusBoundaryCaptureFence::Snapshot> stableFocusBoundarySnapshot;
    };
    struct CachedEventRoute {
        EventKey key;
        OpenAIDesktopSurfaceRoute route = OpenAIDesktopSurfaceRoute::unsupported;
    };
    struct PointerRouteSnapshot {
        PointerEventObservation observation;
        OpenAIDesktopSurfaceRoute route = OpenAIDesktopSurfaceRoute::unsupported;
    };
    struct TypingRouteCache {
        int32_t processIdentifier = 0;
        OpenAIDesktopSurfaceRoute route = OpenAIDesktopSurfaceRoute::unsupported;
        HostFocusBoundaryCaptureFence::Snapshot focusBoundarySnapshot;
        uint64_t expiresAtUptimeNanoseconds = 0;
    };
    struct CachedFocusRoute {
        int32_t processIdentifier = 0;
        OpenAIDesktopSurfaceRoute route = OpenAIDesktopSurfaceRoute::unsupported;
        std::shared_ptr<const OpenAIDesktopRouteFocusToken> focusToken;
    };
    struct ResolvedRoute {
        OpenAIDesktopSurfaceRoute route = OpenAIDesktopSurfaceRoute::unsupported;
        OpenAIDesktopRouteAcquisitionDisposition acquisitionDisposition;
    };

    CachedRefreshRoute refreshRoute(const RuntimeSurfaceProofRefresh& refresh);
    CachedRefreshRoute revalidatedCachedRefreshRoute(
        CachedRefreshRoute cached, HostFocusBoundaryCaptureFence::Snapshot currentFocusBoundarySnapshot);
    void primeTypingRouteIfCurrent(const CachedRefreshRoute& entry, int32_t processIdentifier, bool shouldPrime);
    std::optional<OpenAIDesktopSurfaceRoute> validatedCachedRoute(int32_t processIdentifier, std::string_view source);
    ResolvedRoute resolvedRouteWithDisposition(int32_t processIdentifier, std::string_view source,
                                               OpenAIDesktopRouteReadIntent readIntent);
    OpenAIDesktopSurfaceRoute resolvedRoute(int32_t processIdentifier, std::string_view source,
                                            OpenAIDesktopRouteReadIntent readIntent);

    RouteProbeReader routeProbeReader_;
    CachedFocusValidator cachedFocusValidator_;
    std::optional<CachedEventRoute> cachedEventRoute_;
    std::optional<CachedRefreshRoute> cachedRefreshRoute_;
    std::optional<PointerRouteSnapshot> cachedPointerRoute_;
    std::optional<TypingRouteCache> typingRouteCache_;
    std::optional<CachedFocusRoute> cachedFocusRoute_;
};

}  // namespace corvaline
