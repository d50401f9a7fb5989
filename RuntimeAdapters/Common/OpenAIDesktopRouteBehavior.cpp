#include "RuntimeAdapters/Common/OpenAIDesktopRouteBehavior.h"

#include <utility>

#include "RuntimeAdapters/Common/AppSwitchAcquisitionDelay.h"

namespace corvaline {

OpenAIDesktopRouteBehavior::OpenAIDesktopRouteBehavior(OpenAIDesktopSurfaceRoute ownRoute, std::string appBundleId,
                                                       std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver)
    : routeResolver_(std::move(routeResolver)), ownRoute_(ownRoute), appBundleId_(std::move(appBundleId)) {}

uint64_t OpenAIDesktopRouteBehavior::pretypingAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const {
    return AppSwitchAcquisitionDelay::nanoseconds(refresh);
}

RuntimePretypingRouteAcquisitionState OpenAIDesktopRouteBehavior::pretypingRouteAcquisitionState(
    const RuntimeSurfaceProofRefresh& refresh) const {
    if (refresh.targetBundleId().value_or(std::string()) != appBundleId_) {
        return RuntimePretypingRouteAcquisitionState::notApplicable;
    }
    return routeResolver_->pretypingRouteAcquisitionState(refresh);
}

RuntimeAdapterRoutingDecision OpenAIDesktopRouteBehavior::routingDecision(const KeystrokeEvent& event) const {
    return decision(routeResolver_->route(event));
}

RuntimeAdapterRoutingDecision OpenAIDesktopRouteBehavior::routingDecision(const PointerEventObservation& event) const {
    return decision(routeResolver_->route(event));
}

RuntimeAdapterRoutingDecision OpenAIDesktopRouteBehavior::routingDecision(const RuntimeSurfaceProofRefresh& refresh) const {
    return decision(routeResolver_->route(refresh));
}

void OpenAIDesktopRouteBehavior::inputResolutionDidComplete(const KeystrokeEvent& event) {
    if (event.type.is<KeystrokeType::Tab>()) routeResolver_->clearTypingRoute();
}

}  // namespace corvaline
