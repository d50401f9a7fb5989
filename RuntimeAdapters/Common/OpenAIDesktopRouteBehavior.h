#pragma once

// The behaviour of one composer of the OpenAI desktop app (ChatGPT's, Codex's) in the native
// runtime: the shared route resolver decides, event by event, which composer owns the focus, and
// this one claims only what it routes to its own composer. A pre-typing acquisition after an app
// switch, and its retry, wait for the app to settle; a captured Tab's resolution ends the typing
// route, so that the next key probes again. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "RuntimeAdapters/Common/NativeAppBehavior.h"
#include "RuntimeAdapters/Common/OpenAIDesktopRuntimeRouteResolver.h"

namespace corvaline {

class OpenAIDesktopRouteBehavior : public NativeAppBehavior {
public:
    OpenAIDesktopRouteBehavior(OpenAIDesktopSurfaceRoute ownRoute, std::string appBundleId,
                               std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver);

    const std::shared_ptr<OpenAIDesktopRuntimeRouteResolver>& routeResolver() const { return routeResolver_; }
    const std::string& appBundleId() const { return appBundleId_; }

    uint64_t pretypingAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const override;
    RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(
        const RuntimeSurfaceProofRefresh& refresh) const override;
    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent& event) const override;
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event) const override;
    RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh& refresh) const override;
    void inputResolutionDidComplete(const KeystrokeEvent& event) override;

protected:
    RuntimeAdapterRoutingDecision decision(OpenAIDesktopSurfaceRoute route) const {
        return route == ownRoute_ ? RuntimeAdapterRoutingDecision::handle : RuntimeAdapterRoutingDecision::skip;
    }

    std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver_;

private:
    OpenAIDesktopSurfaceRoute ownRoute_;
    std::string appBundleId_;
};

}  // namespace corvaline
