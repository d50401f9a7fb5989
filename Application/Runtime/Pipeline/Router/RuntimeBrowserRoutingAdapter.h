#pragma once

// A runtime whose product lives inside a web browser and is recognised by the page the router
// observed rather than by bundle identifier alone. The router asks only the snapshot forms of
// the routing decisions, and counts a browser adapter as declining when it has no snapshot to
// offer; the plain decisions therefore decline by default.

#include "Application/Runtime/Pipeline/Router/RuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Router/RuntimeBrowserRouteSnapshot.h"

#include <string>

namespace corvaline {

class RuntimeBrowserRoutingAdapter : public RuntimeAdapter {
public:
    RuntimeBrowserRoutingAdapter* browserRouting() override { return this; }

    // Adopt this page observation as the one the adapter reads and validates against.
    virtual void bindBrowserHostObservation(const RuntimeBrowserRouteSnapshot& snapshot) = 0;
    virtual void clearBrowserHostObservation() = 0;

    using RuntimeAdapter::routingDecision;
    virtual RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent& event, const std::string& targetBundleId,
                                                          const RuntimeBrowserRouteSnapshot& snapshot) const = 0;
    virtual RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh& refresh,
                                                          const std::string& targetBundleId,
                                                          const RuntimeBrowserRouteSnapshot& snapshot) const = 0;
    virtual RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event,
                                                          const std::string& targetBundleId,
                                                          const RuntimeBrowserRouteSnapshot& snapshot) const = 0;

    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent&, const std::string&) const override {
        return RuntimeAdapterRoutingDecision::skip;
    }
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation&, const std::string&) const override {
        return RuntimeAdapterRoutingDecision::skip;
    }
    RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh&, const std::string&) const override {
        return RuntimeAdapterRoutingDecision::skip;
    }
};

}  // namespace corvaline
