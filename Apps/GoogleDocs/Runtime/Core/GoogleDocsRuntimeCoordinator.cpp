#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"

#include <utility>

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Apps/GoogleDocs/Diagnostics/GoogleDocsPipelineDiagnostics.h"

namespace corvaline {

namespace {

// Docs as the runtime inside the coordinator reads it: through the journal, at the page the
// binding holds, rooted at the bound observation; its product and its keys as the host says.
class GoogleDocsRuntimeReads final : public RuntimeApp {
public:
    GoogleDocsRuntimeReads(std::shared_ptr<GoogleDocsRuntimeHost> host, std::shared_ptr<BrowserHostObservationBinding> binding,
                           std::shared_ptr<RuntimeAXProcessTarget> processTarget,
                           GoogleDocsRuntimeCoordinator::RootProvider rootProvider,
                           GoogleDocsRuntimeCoordinator::ContractsReadResultReader contractsReader,
                           GoogleDocsRuntimeCoordinator::SuggestionSurfaceReader suggestionSurfaceReader,
                           WritingContractMaker makeWritingContract)
        : host_(std::move(host)),
          binding_(std::move(binding)),
          processTarget_(std::move(processTarget)),
          rootProvider_(std::move(rootProvider)),
          contractsReader_(std::move(contractsReader)),
          suggestionSurfaceReader_(std::move(suggestionSurfaceReader)),
          makeWritingContract_(std::move(makeWritingContract)) {}

    Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) override {
        co_return contractsReader_(root, revisionId);
    }
    std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                uint64_t revisionId) override {
        return suggestionSurfaceReader_(root, revisionId);
    }
    // The coordinator builds the engine over the host's executor itself.
    AppOutputExecutor outputExecutor() const override { return {}; }
    RuntimeAppWriting writingContract(const Contracts& contracts, const std::optional<SuggestionInteraction>& interaction) override {
        return RuntimeAppWriting::available(makeWritingContract_(contracts, interaction));
    }
    std::optional<AXUIElement> root(int32_t processIdentifier) override { return rootProvider_(processIdentifier); }
    void activeProcessDidChange(std::optional<int32_t> processIdentifier) override {
        if (processTarget_) processTarget_->processIdentifier = processIdentifier;
    }
    bool hostObservationIsCurrent(int32_t processIdentifier) const override { return binding_->isCurrent(processIdentifier); }
    SuggestionKeystrokeUnsupportedProjectionBehavior unsupportedProjectionBehavior(const KeystrokeEvent& event) const override {
        return event.isGenericHostTextMutation() ? SuggestionKeystrokeUnsupportedProjectionBehavior::invalidateSurface
                                                 : SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface;
    }
    SuggestionKeystrokeProjectionDisplayReadiness projectedDisplayReadiness(const KeystrokeEvent& event) const override {
        return host_->projectedDisplayReadiness(event);
    }
    bool projectsEnterAsNewline(const KeystrokeEvent& event) const override { return host_->projectsEnterAsNewline(event); }

private:
    std::shared_ptr<GoogleDocsRuntimeHost> host_;
    std::shared_ptr<BrowserHostObservationBinding> binding_;
    std::shared_ptr<RuntimeAXProcessTarget> processTarget_;
    GoogleDocsRuntimeCoordinator::RootProvider rootProvider_;
    GoogleDocsRuntimeCoordinator::ContractsReadResultReader contractsReader_;
    GoogleDocsRuntimeCoordinator::SuggestionSurfaceReader suggestionSurfaceReader_;
    WritingContractMaker makeWritingContract_;
};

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
    runtime_ = Runtime::make(NativeAppRuntimeArguments{
        .runtimeAdapterID = arguments.runtimeAdapterID,
        .appBundleId = arguments.appBundleId,
        .diagnosticNamespace = arguments.diagnosticNamespace,
        .app = std::make_shared<GoogleDocsRuntimeReads>(
            host_, browserHostObservationBinding_, arguments.processTarget, std::move(arguments.googleDocsRootProvider),
            contractsReadClosure(draftTruthSession_, std::move(arguments.googleDocsContractsReadAttemptReader),
                                 activeSurfaceTracker_),
            suggestionSurfaceClosure(draftTruthSession_, std::move(arguments.googleDocsSuggestionSurfaceReadReader),
                                     activeSurfaceTracker_),
            std::move(arguments.makeWritingContract)),
        .engine = std::move(arguments.engine),
        .tabCaptureGate = arguments.tabCaptureGate,
        .acceptedSuggestionUsageRecorder = std::move(arguments.acceptedSuggestionUsageRecorder),
        .refreshDelayNanoseconds = arguments.refreshDelayNanoseconds,
        .firstSurfaceAcquisitionRetryLimit = arguments.firstSurfaceAcquisitionRetryLimit,
        .bufferedTabRepeatAcceptancePolicy = NativeAppBufferedTabRepeatAcceptancePolicy::immediateAndAfterRefresh,
        // The Chrome host switches the browser's accessibility on itself before a live read.
        .activatesHostAccessibilityBridge = false,
    });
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
