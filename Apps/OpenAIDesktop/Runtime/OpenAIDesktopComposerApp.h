#pragma once

// What the two composers of the OpenAI desktop app (ChatGPT's, Codex's) share as apps of the
// native runtime: the shared route resolver decides, event by event, which composer owns the
// focus, and each claims only what it routes to its own composer; the host roots every read and
// the executor at the process the runtime serves. A pre-typing acquisition after an app
// switch, and its retry, wait for the app to settle; a captured Tab's resolution ends the typing
// route, so that the next key probes again. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "Application/Runtime/App/RuntimeApp.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"

namespace corvaline {

class OpenAIDesktopComposerApp : public RuntimeApp {
public:
    OpenAIDesktopComposerApp(OpenAIDesktopSurfaceRoute ownRoute, std::string appBundleId,
                             std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver);

    const std::shared_ptr<OpenAIDesktopRuntimeRouteResolver>& routeResolver() const { return routeResolver_; }
    const std::string& appBundleId() const { return appBundleId_; }

    uint64_t pretypingAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const override;
    RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(
        const RuntimeSurfaceProofRefresh& refresh) const override;
    using RuntimeApp::routingDecision;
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
