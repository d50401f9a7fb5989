#include "RuntimeAdapters/GoogleDocs/Core/GoogleDocsRuntimeCoordinator.h"

#include <utility>

#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Pipelines/GoogleDocs/GoogleDocsPipelineDiagnostics.h"
#include "RuntimeAdapters/Common/NativeAppRuntimeAdapter.h"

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

// -------------------------------------------------------------------------------------------------
// Construction and the reads through the journal.

Async<RuntimePhysicalSuggestionClearSettlement> GoogleDocsRuntimeCoordinator::clearPhysicalSuggestionDisplay() {
    return runtime_->clearPhysicalSuggestionDisplay();
}

std::shared_ptr<GoogleDocsRuntimeCoordinator> GoogleDocsRuntimeCoordinator::make(Arguments arguments) {
    CORVALINE_ASSERT_MAIN_THREAD();
    return std::make_shared<GoogleDocsRuntimeCoordinator>(Private{}, std::move(arguments));
}

GoogleDocsRuntimeCoordinator::GoogleDocsRuntimeCoordinator(Private, Arguments arguments)
    : runtimeAdapterID_(arguments.runtimeAdapterID),
      appBundleId_(arguments.appBundleId),
      diagnosticNamespace_(arguments.diagnosticNamespace),
      host_(arguments.host),
      draftTruthSession_(arguments.draftTruthSession),
      tabCaptureGate_(arguments.tabCaptureGate),
      processTarget_(arguments.processTarget),
      routeRootProvider_(arguments.googleDocsRootProvider),
      browserHostObservationBinding_(arguments.browserHostObservationBinding),
      docsAccessibilityPreparer_(std::move(arguments.googleDocsAccessibilityPreparer)),
      structuralDiscoveryPreparer_(std::move(arguments.googleDocsStructuralDiscoveryPreparer)),
      structuralDiscoveryRequired_(std::move(arguments.googleDocsStructuralDiscoveryRequired)),
      activeSurfaceTracker_(std::make_shared<GoogleDocsActiveSurfaceTracker>()) {
    std::shared_ptr<GoogleDocsRuntimeHost> host = host_;
    std::shared_ptr<BrowserHostObservationBinding> binding = browserHostObservationBinding_;
    runtime_ = Runtime::make(Runtime::Arguments{
        .runtimeAdapterID = arguments.runtimeAdapterID,
        .appBundleId = arguments.appBundleId,
        .diagnosticNamespace = arguments.diagnosticNamespace,
        .pipeline = std::move(arguments.googleDocsPipeline),
        .tabCaptureGate = arguments.tabCaptureGate,
        .rootProvider = std::move(arguments.googleDocsRootProvider),
        .contractsReadResultReader = contractsReadClosure(
            draftTruthSession_, std::move(arguments.googleDocsContractsReadAttemptReader), activeSurfaceTracker_),
        .suggestionSurfaceReader = suggestionSurfaceClosure(
            draftTruthSession_, std::move(arguments.googleDocsSuggestionSurfaceReadReader), activeSurfaceTracker_),
        .contractsDiagnosticFields = std::move(arguments.contractsDiagnosticFields),
        .processTarget = std::move(arguments.processTarget),
        .activeProcessDidChange = {},
        .hostObservationIsCurrent = [binding](int32_t processIdentifier) { return binding->isCurrent(processIdentifier); },
        .hostObservationCanAdvanceAfterTextMutation = [](int32_t) { return false; },
        // The Chrome host switches the browser's accessibility on itself before a live read.
        .hostAccessibilityBridgeActivator = {},
        .unsupportedTextMutationBoundary = [](const KeystrokeEvent&) { return false; },
        .unsupportedProjectionBehavior =
            [](const KeystrokeEvent& event) {
                return event.isGenericHostTextMutation() ? SuggestionKeystrokeUnsupportedProjectionBehavior::invalidateSurface
                                                         : SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface;
            },
        .projectedDisplayReadiness = [host](const KeystrokeEvent& event) { return host->projectedDisplayReadiness(event); },
        .projectEnterAsNewline = [host](const KeystrokeEvent& event) { return host->projectsEnterAsNewline(event); },
        .textMutationProjectionDidResolve = [](const NativeAppTextMutationProjectionResolution&) {},
        .acceptedSuggestionUsageRecorder = std::move(arguments.acceptedSuggestionUsageRecorder),
        .refreshDelayNanoseconds = arguments.refreshDelayNanoseconds,
        .firstSurfaceAcquisitionRetryLimit = arguments.firstSurfaceAcquisitionRetryLimit,
        .bufferedTabRepeatAcceptancePolicy = NativeAppBufferedTabRepeatAcceptancePolicy::immediateAndAfterRefresh,
    });
}

NativeAppRuntimeArguments::ContractsReadResultReader GoogleDocsRuntimeCoordinator::contractsReadClosure(
    std::shared_ptr<GoogleDocsDraftTruthSession> journal, ContractsReadAttemptReader reader,
    std::shared_ptr<GoogleDocsActiveSurfaceTracker> tracker) {
    using Result = Runtime::ContractsReadResult;
    return [journal = std::move(journal), reader = std::move(reader), tracker = std::move(tracker)](
               const std::optional<AXUIElement>& root, uint64_t revisionId) -> Result {
        // The snapshot goes with the read and is reconciled after it, so that typing journaled
        // meanwhile makes the journal refuse the result.
        const GoogleDocsScopedInputBuffer snapshot = journal->snapshot();
        const GoogleDocsSurfaceContractsReadAttempt attempt = reader(root, revisionId, snapshot);
        if (const auto* retryable = attempt.as<GoogleDocsSurfaceContractsReadAttempt::RetryableUnavailable>()) {
            return Result::unavailable(true, retryable->reason);
        }
        if (const auto* definitive = attempt.as<GoogleDocsSurfaceContractsReadAttempt::DefinitiveUnavailable>()) {
            return Result::unavailable(false, definitive->reason);
        }
        const GoogleDocsSurfaceContractsRead& read = *attempt.availableValue();
        const SuggestionSurfaceState& surface = read.contracts.suggestionSurface;
        if (!journal->reconcile(snapshot, surface, read.observation.draftSource, read.observation.selectionProjectionAnchor)) {
            return Result::unavailable(true, "draftTruthReconciliationRejected");
        }
        tracker->surfaceID = surface.surfaceID;
        return Result::available(runtimeSurfaceContracts(
            read.contracts, &productThenSurfaceFields<GoogleDocsPipelineDiagnostics, GoogleDocsSurfaceProductContract>));
    };
}

NativeAppRuntimeArguments::SuggestionSurfaceReader GoogleDocsRuntimeCoordinator::suggestionSurfaceClosure(
    std::shared_ptr<GoogleDocsDraftTruthSession> journal, SuggestionSurfaceReadReader reader,
    std::shared_ptr<GoogleDocsActiveSurfaceTracker> tracker) {
    return [journal = std::move(journal), reader = std::move(reader), tracker = std::move(tracker)](
               const std::optional<AXUIElement>& root, uint64_t revisionId) -> std::optional<SuggestionSurfaceState> {
        if (!reader) return std::nullopt;
        const GoogleDocsScopedInputBuffer snapshot = journal->snapshot();
        std::optional<GoogleDocsRuntimeSuggestionSurfaceRead> read = reader(root, revisionId, snapshot);
        if (!read) return std::nullopt;
        if (read->observation && !journal->reconcile(snapshot, read->surface, read->observation->draftSource,
                                                     read->observation->selectionProjectionAnchor)) {
            return std::nullopt;
        }
        tracker->surfaceID = read->surface.surfaceID;
        return std::move(read->surface);
    };
}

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

RuntimeAdapterRoutingDecision GoogleDocsRuntimeCoordinator::routingDecision(const std::string& targetBundleId,
                                                                             std::optional<int32_t> processIdentifier,
                                                                             const RuntimeBrowserRouteSnapshot& snapshot) {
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
