#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"

#include <utility>

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Apps/GoogleDocs/Diagnostics/GoogleDocsPipelineDiagnostics.h"

namespace corvaline {

// -------------------------------------------------------------------------------------------------
// Construction and the reads through the journal.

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
    contractsReader_ =
        contractsReadClosure(draftTruthSession_, std::move(arguments.googleDocsContractsReadAttemptReader), activeSurfaceTracker_);
    suggestionSurfaceReader_ =
        suggestionSurfaceClosure(draftTruthSession_, std::move(arguments.googleDocsSuggestionSurfaceReadReader), activeSurfaceTracker_);
    outputExecutor_ = std::move(arguments.outputExecutor);
    makeWritingContract_ = std::move(arguments.makeWritingContract);
}

Async<RuntimeSurfaceContractsReadResult> GoogleDocsRuntimeCoordinator::readContracts(std::optional<AXUIElement> root,
                                                                                     uint64_t revisionId) {
    co_return contractsReader_(root, revisionId);
}

std::optional<SuggestionSurfaceState> GoogleDocsRuntimeCoordinator::readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                                          uint64_t revisionId) {
    return suggestionSurfaceReader_(root, revisionId);
}

RuntimeAppWriting GoogleDocsRuntimeCoordinator::writingContract(const Contracts& contracts,
                                                                const std::optional<SuggestionInteraction>& interaction) {
    return RuntimeAppWriting::available(makeWritingContract_(contracts, interaction));
}

AutocompleteSessionConfiguration GoogleDocsRuntimeCoordinator::sessionConfiguration() const {
    return host_->autocompleteConfiguration();
}

bool GoogleDocsRuntimeCoordinator::defersReplacementRender(RuntimeTabCaptureGate& gate) const {
    return host_->shouldDeferReplacementRender(gate);
}

void GoogleDocsRuntimeCoordinator::activeProcessDidChange(std::optional<int32_t> processIdentifier) {
    if (processTarget_) processTarget_->processIdentifier = processIdentifier;
}

bool GoogleDocsRuntimeCoordinator::hostObservationIsCurrent(int32_t processIdentifier) const {
    return browserHostObservationBinding_->isCurrent(processIdentifier);
}

SuggestionKeystrokeUnsupportedProjectionBehavior GoogleDocsRuntimeCoordinator::unsupportedProjectionBehavior(
    const KeystrokeEvent& event) const {
    return event.isGenericHostTextMutation() ? SuggestionKeystrokeUnsupportedProjectionBehavior::invalidateSurface
                                             : SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface;
}

SuggestionKeystrokeProjectionDisplayReadiness GoogleDocsRuntimeCoordinator::projectedDisplayReadiness(
    const KeystrokeEvent& event) const {
    return host_->projectedDisplayReadiness(event);
}

bool GoogleDocsRuntimeCoordinator::projectsEnterAsNewline(const KeystrokeEvent& event) const {
    return host_->projectsEnterAsNewline(event);
}

GoogleDocsRuntimeCoordinator::ContractsReadResultReader GoogleDocsRuntimeCoordinator::contractsReadClosure(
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

GoogleDocsRuntimeCoordinator::SuggestionSurfaceReader GoogleDocsRuntimeCoordinator::suggestionSurfaceClosure(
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
