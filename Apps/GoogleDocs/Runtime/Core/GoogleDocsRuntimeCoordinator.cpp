#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"

#include <utility>

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Apps/GoogleDocs/Diagnostics/GoogleDocsPipelineDiagnostics.h"

namespace corvaline {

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

}  // namespace corvaline
