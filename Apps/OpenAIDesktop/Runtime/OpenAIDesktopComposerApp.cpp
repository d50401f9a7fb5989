#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopComposerApp.h"

#include <utility>

#include "Application/Runtime/Adapters/AppSwitchAcquisitionDelay.h"

namespace corvaline {

OpenAIDesktopComposerApp::OpenAIDesktopComposerApp(OpenAIDesktopSurfaceRoute ownRoute, std::string appBundleId,
                                                   std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver)
    : routeResolver_(std::move(routeResolver)), ownRoute_(ownRoute), appBundleId_(std::move(appBundleId)) {}

uint64_t OpenAIDesktopComposerApp::pretypingAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const {
    return AppSwitchAcquisitionDelay::nanoseconds(refresh);
}

RuntimePretypingRouteAcquisitionState OpenAIDesktopComposerApp::pretypingRouteAcquisitionState(
    const RuntimeSurfaceProofRefresh& refresh) const {
    if (refresh.targetBundleId().value_or(std::string()) != appBundleId_) {
        return RuntimePretypingRouteAcquisitionState::notApplicable;
    }
    return routeResolver_->pretypingRouteAcquisitionState(refresh);
}

RuntimeAdapterRoutingDecision OpenAIDesktopComposerApp::routingDecision(const KeystrokeEvent& event) const {
    return decision(routeResolver_->route(event));
}

RuntimeAdapterRoutingDecision OpenAIDesktopComposerApp::routingDecision(const PointerEventObservation& event) const {
    return decision(routeResolver_->route(event));
}

RuntimeAdapterRoutingDecision OpenAIDesktopComposerApp::routingDecision(const RuntimeSurfaceProofRefresh& refresh) const {
    return decision(routeResolver_->route(refresh));
}

void OpenAIDesktopComposerApp::inputResolutionDidComplete(const KeystrokeEvent& event) {
    if (event.type.is<KeystrokeType::Tab>()) routeResolver_->clearTypingRoute();
}

}  // namespace corvaline
