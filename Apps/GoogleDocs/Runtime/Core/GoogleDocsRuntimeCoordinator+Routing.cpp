// The Docs coordinator's browser routing: which key a Docs page owns (and whether a Tab is the
// gate's captured one), the page binding it reads through, the route a Tab's acceptance must
// still be on, and the draft-truth scopes of a document.

#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include <string>
#include <utility>

namespace corvaline {

namespace {

// The binding's page as a Docs route, while the binding holds a readable page of this process.
std::optional<GoogleDocsBrowserRoute> currentRoute(const BrowserHostObservationBinding& binding, int32_t processIdentifier) {
    if (!binding.isCurrent(processIdentifier)) return std::nullopt;
    std::optional<BrowserHostRouteProof> proof = binding.routeProof();
    if (!proof) return std::nullopt;
    return GoogleDocsBrowserRoute::make(std::move(proof->url));
}

bool routeEvidenceAgrees(const RuntimeBrowserRouteSnapshot& bound, const RuntimeBrowserRouteSnapshot& newer) {
    const RuntimeBrowserRouteAvailability old = bound.availability();
    const RuntimeBrowserRouteAvailability fresh = newer.availability();
    const auto* oldURL = old.as<RuntimeBrowserRouteAvailability::Available>();
    const auto* freshURL = fresh.as<RuntimeBrowserRouteAvailability::Available>();
    if (!oldURL || !freshURL) return !oldURL && !freshURL;
    return oldURL->url == freshURL->url;
}

}  // namespace

std::function<bool(const SuggestionSurfaceState&)> GoogleDocsRuntimeCoordinator::makeRouteInjectionGuard(
    std::shared_ptr<RuntimeAXProcessTarget> processTarget, std::string, std::string,
    std::shared_ptr<BrowserHostObservationBinding> browserHostObservationBinding) {
    return [processTarget = std::move(processTarget),
            binding = std::move(browserHostObservationBinding)](const SuggestionSurfaceState& surface) {
        if (!processTarget || !processTarget->processIdentifier) return false;
        const std::optional<GoogleDocsBrowserRoute> route = currentRoute(*binding, *processTarget->processIdentifier);
        return route && route->matches(surface.surfaceID);
    };
}

// -------------------------------------------------------------------------------------------------
// Browser routing.

RuntimeAdapterRoutingDecision GoogleDocsRuntimeCoordinator::observedProcessDecision(
    std::optional<int32_t> processIdentifier, const std::string& targetBundleId,
    const RuntimeBrowserRouteSnapshot& snapshot) const {
    if (!processIdentifier || !snapshot.observation ||
        *processIdentifier != snapshot.observation->processIdentity.processIdentifier) {
        return RuntimeAdapterRoutingDecision::skip;
    }
    return routingDecision(targetBundleId, processIdentifier, snapshot);
}

RuntimeAdapterRoutingDecision GoogleDocsRuntimeCoordinator::routingDecision(const std::string& targetBundleId,
                                                                            std::optional<int32_t> processIdentifier,
                                                                            const RuntimeBrowserRouteSnapshot& snapshot) const {
    const auto skip = [&] {
        if (processIdentifier) routeCache_.erase(*processIdentifier);
        return RuntimeAdapterRoutingDecision::skip;
    };
    if (targetBundleId != appBundleId_ || !snapshot.observation ||
        snapshot.observation->processIdentity.targetBundleId != targetBundleId) {
        return skip();
    }
    if (!processIdentifier) return RuntimeAdapterRoutingDecision::skip;
    const BrowserHostObservation& observation = *snapshot.observation;
    if (*processIdentifier != observation.processIdentity.processIdentifier) return skip();
    const auto* available = observation.routeEvidence.as<BrowserHostRouteEvidence::Available>();
    if (!available) return skip();
    GoogleDocsBrowserRoute route = GoogleDocsBrowserRoute::make(available->proof.url);
    if (!route.isGoogleDocsDocument()) return skip();
    routeCache_[*processIdentifier] = GoogleDocsRouteCacheEntry{.processIdentifier = *processIdentifier, .route = std::move(route)};
    return RuntimeAdapterRoutingDecision::handle;
}

bool GoogleDocsRuntimeCoordinator::isCapturedTab(const KeystrokeEvent& event) const {
    return event.type.is<KeystrokeType::Tab>() && tabCaptureGate_->hasCapturedTab(event);
}

void GoogleDocsRuntimeCoordinator::bindBrowserHostObservation(const RuntimeBrowserRouteSnapshot& snapshot) {
    const bool matches = boundBrowserRouteSnapshot_ && boundBrowserRouteSnapshot_->observation && snapshot.observation &&
                         boundBrowserRouteSnapshot_->hasSameHostIdentity(snapshot) &&
                         snapshot.hasSameHostIdentity(*boundBrowserRouteSnapshot_) &&
                         routeEvidenceAgrees(*boundBrowserRouteSnapshot_, snapshot);
    // Another page or place: the host forgets the editor it retained.
    if (!matches) host_->invalidateRetainedSurfaceObservation();
    browserHostObservationBinding_->bind(snapshot.observation);
    boundBrowserRouteSnapshot_ = snapshot;
}

void GoogleDocsRuntimeCoordinator::clearBrowserHostObservation() {
    boundBrowserRouteSnapshot_.reset();
    browserHostObservationBinding_->clear();
    host_->invalidateRetainedSurfaceObservation();
}

GoogleDocsRouteAcceptanceValidation GoogleDocsRuntimeCoordinator::googleDocsRouteAcceptanceValidation(
    std::optional<int32_t> processIdentifier, const std::string& surfaceID) const {
    GoogleDocsRouteAcceptanceValidation validation{
        .allowsAcceptance = false,
        .reason = "documentMismatch",
        .processIdentifier = processIdentifier,
        .routeURL = std::nullopt,
        .routeDocumentID = std::nullopt,
        .surfaceID = surfaceID,
        .surfaceDocumentID = GoogleDocsBrowserRoute::documentIDFromSurfaceID(surfaceID),
    };
    if (!processIdentifier) {
        validation.reason = "missingProcessIdentifier";
        return validation;
    }
    if (std::optional<GoogleDocsBrowserRoute> route = currentRoute(*browserHostObservationBinding_, *processIdentifier)) {
        validation.routeURL = route->url;
        validation.routeDocumentID = route->documentID;
        if (route->matches(surfaceID)) {
            validation.allowsAcceptance = true;
            validation.reason = "matchedDocument";
        }
    }
    return validation;
}

const GoogleDocsRouteCacheEntry* GoogleDocsRuntimeCoordinator::fullRoute(int32_t processIdentifier) const {
    const auto entry = routeCache_.find(processIdentifier);
    if (entry == routeCache_.end()) return nullptr;
    const GoogleDocsBrowserRoute& route = entry->second.route;
    return route.documentID && route.documentTabID ? &entry->second : nullptr;
}

std::string GoogleDocsRuntimeCoordinator::draftTruthScopeIdentifier(int32_t processIdentifier, const std::string& documentID,
                                                                    const std::string& documentTabID) const {
    const std::string browser = draftTruthSession_->browserKind() == GoogleDocsBrowserKind::chrome ? "chrome" : "safari";
    return browser + ":" + std::to_string(processIdentifier) + ":" + documentID + ":" + documentTabID + ":" +
           std::to_string(focusBoundaryResetGeneration_);
}

bool GoogleDocsRuntimeCoordinator::beginDraftTruthScope(int32_t processIdentifier, std::optional<uint64_t> generationFence,
                                                        std::optional<uint64_t> resolutionFence,
                                                        bool allowsUnmutatedBaselineAcquisition) {
    const GoogleDocsRouteCacheEntry* entry = fullRoute(processIdentifier);
    if (!entry) {
        clearDraftTruth();
        return false;
    }
    const std::string& documentID = *entry->route.documentID;
    const std::string& documentTabID = *entry->route.documentTabID;
    draftTruthSession_->begin(
        GoogleDocsDraftTruthScope{.opaqueID = draftTruthScopeIdentifier(processIdentifier, documentID, documentTabID),
                                  .expectedDocumentID = documentID,
                                  .expectedDocumentTabID = documentTabID,
                                  .browserKind = draftTruthSession_->browserKind(),
                                  .processIdentifier = processIdentifier},
        generationFence, resolutionFence, allowsUnmutatedBaselineAcquisition);
    return true;
}

}  // namespace corvaline
