#include "Application/Runtime/Pipeline/Router/RuntimeBrowserRouteSnapshot.h"

namespace corvaline {

RuntimeBrowserRouteAvailability RuntimeBrowserRouteSnapshot::availability() const {
    if (const auto* available = observation->routeEvidence.as<BrowserHostRouteEvidence::Available>()) {
        return RuntimeBrowserRouteAvailability::available(available->proof.url);
    }
    return RuntimeBrowserRouteAvailability::unavailable(
        observation->routeEvidence.as<BrowserHostRouteEvidence::Unavailable>()->reason);
}

bool RuntimeBrowserRouteSnapshot::isAvailable() const {
    return observation->routeEvidence.is<BrowserHostRouteEvidence::Available>();
}

bool RuntimeBrowserRouteSnapshot::hasSameHostIdentity(const RuntimeBrowserRouteSnapshot& newer) const {
    const auto& mine = observation->focusIdentity;
    const auto& theirs = newer.observation->focusIdentity;
    if (observation->processIdentity != newer.observation->processIdentity) return false;
    if (!mine.focusedWindowIdentity || mine.focusedWindowIdentity != theirs.focusedWindowIdentity) return false;
    if (mine.selectedRouteIdentity) {
        if (mine.focusedElementIdentity != theirs.focusedElementIdentity) return false;
        if (theirs.selectedRouteIdentity != mine.selectedRouteIdentity) return false;
        return !mine.selectedTabIdentity || theirs.selectedTabIdentity == mine.selectedTabIdentity;
    }
    if (!mine.focusedElementIdentity || mine.focusedElementIdentity != theirs.focusedElementIdentity) return false;
    return !theirs.focusedWebAreaIdentity || mine.focusedWebAreaIdentity == theirs.focusedWebAreaIdentity;
}

RuntimeBrowserRouteAvailability RuntimeBrowserRouteAvailability::available(std::string url) {
    return {Available{std::move(url)}};
}

RuntimeBrowserRouteAvailability RuntimeBrowserRouteAvailability::unavailable(
    BrowserHostObservationUnavailableReason reason) {
    return {Unavailable{reason}};
}

template class CaseVariant<
    RuntimeBrowserRouteAvailability::Available, RuntimeBrowserRouteAvailability::Unavailable>;

}  // namespace corvaline
