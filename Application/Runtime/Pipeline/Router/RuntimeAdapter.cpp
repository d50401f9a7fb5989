#include "Application/Runtime/Pipeline/Router/RuntimeAdapter.h"

#include <utility>

namespace corvaline {

std::string_view name(RuntimeAdapterRoutingDecision decision) {
    switch (decision) {
        case RuntimeAdapterRoutingDecision::handle: return "handle";
        case RuntimeAdapterRoutingDecision::skip: return "skip";
        case RuntimeAdapterRoutingDecision::deferToBundleMatch: return "deferToBundleMatch";
    }
    return "skip";
}

std::string_view name(RuntimePretypingRouteAcquisitionState state) {
    switch (state) {
        case RuntimePretypingRouteAcquisitionState::notApplicable: return "notApplicable";
        case RuntimePretypingRouteAcquisitionState::available: return "available";
        case RuntimePretypingRouteAcquisitionState::transientlyUnavailable: return "transientlyUnavailable";
        case RuntimePretypingRouteAcquisitionState::definitivelyUnavailable: return "definitivelyUnavailable";
    }
    return "notApplicable";
}

namespace {

RuntimeAdapterRoutingDecision bundleMatchDecision(const RuntimeAdapter& adapter, const std::string& targetBundleId) {
    return adapter.canHandle(targetBundleId) ? RuntimeAdapterRoutingDecision::deferToBundleMatch
                                             : RuntimeAdapterRoutingDecision::skip;
}

}  // namespace

RuntimeAdapterRoutingDecision RuntimeAdapter::routingDecision(const KeystrokeEvent&,
                                                              const std::string& targetBundleId) const {
    return bundleMatchDecision(*this, targetBundleId);
}

RuntimeAdapterRoutingDecision RuntimeAdapter::routingDecision(const PointerEventObservation&,
                                                              const std::string& targetBundleId) const {
    return bundleMatchDecision(*this, targetBundleId);
}

RuntimeAdapterRoutingDecision RuntimeAdapter::routingDecision(const RuntimeSurfaceProofRefresh&,
                                                              const std::string& targetBundleId) const {
    return bundleMatchDecision(*this, targetBundleId);
}

Async<void> RuntimeAdapter::observePointerEvent(PointerEventObservation, std::string) { co_return; }

Async<RuntimePhysicalSuggestionClearSettlement> RuntimeAdapter::clearPhysicalSuggestionDisplay() {
    co_return RuntimePhysicalSuggestionClearSettlement::notCommitted;
}

Async<void> RuntimeAdapter::reset(std::optional<std::string> surfaceID, RuntimeResetContext context) {
    co_await reset(std::move(surfaceID), std::move(context.diagnosticReason));
}

Async<void> RuntimeAdapter::reset(std::optional<std::string> surfaceID) {
    auto context = RuntimeResetContext{.kind = RuntimeResetKind::requested(), .diagnosticReason = "resetRequested"};
    co_await reset(std::move(surfaceID), std::move(context));
}

}  // namespace corvaline
