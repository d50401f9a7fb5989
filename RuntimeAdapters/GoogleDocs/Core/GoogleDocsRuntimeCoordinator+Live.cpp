// The coordinator as each browser runs it: the factory wires the host, the journal, the output
// executor, the pipelines and the accessibility preparer together around one binding of the
// browser's observed page.

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Pipelines/Common/AppProductPipeline.h"
#include "Pipelines/GoogleDocs/GoogleDocsPipelineDiagnostics.h"
#include "RuntimeAdapters/Common/NativeAppRuntimeAdapter.h"
#include "RuntimeAdapters/GoogleDocs/Core/GoogleDocsRuntimeCoordinator.h"

#include <utility>

namespace corvaline {

namespace {

// Links the output executor's callbacks to the coordinator, which it reaches weakly. It keeps the
// journal's mutation fence of the last accepted text until the injection completes, so that one
// completion starts the host settlement of exactly that text.
class GoogleDocsInjectionSettlementRelay final {
public:
    explicit GoogleDocsInjectionSettlementRelay(std::shared_ptr<GoogleDocsDraftTruthSession> draftTruthSession)
        : draftTruthSession_(std::move(draftTruthSession)) {}

    void setRuntimeAdapter(const std::shared_ptr<GoogleDocsRuntimeCoordinator>& coordinator) { runtimeAdapter_ = coordinator; }

    std::optional<uint64_t> didRecordInjectedText(const std::string& text, const std::string& surfaceID) {
        const std::optional<uint64_t> segment = draftTruthSession_->recordInjectedText(text, surfaceID);
        // A text the journal ignored starts no settlement at its completion.
        recordedMutationFence_ = segment ? draftTruthSession_->snapshot().mutationFence() : std::nullopt;
        return segment;
    }
    void didCompleteInjection(const SuggestionAuthorizedInjection& injection, const SuggestionSurfaceState& surface) {
        const std::optional<uint64_t> fence = std::exchange(recordedMutationFence_, std::nullopt);
        if (!fence) return;
        if (std::shared_ptr<GoogleDocsRuntimeCoordinator> coordinator = runtimeAdapter_.lock()) {
            coordinator->injectionDidRecordDraftTruthMutation(injection, surface, *fence);
        }
    }
    void didConfirmInjectedTextProof(uint64_t segment, const std::string& surfaceID) {
        const bool consumed = draftTruthSession_->markInjectedTextHostConsumed(segment, surfaceID);
        std::shared_ptr<GoogleDocsRuntimeCoordinator> coordinator = runtimeAdapter_.lock();
        if (consumed && coordinator) coordinator->scheduleInjectedTextVerificationIfNeeded(surfaceID, true);
    }
    void didRejectInjectedTextProof(uint64_t segment, const std::string& surfaceID) {
        recordedMutationFence_.reset();
        if (std::shared_ptr<GoogleDocsRuntimeCoordinator> coordinator = runtimeAdapter_.lock()) {
            coordinator->injectedTextProofDidFail(draftTruthSession_->rollbackInjectedText(segment, surfaceID));
        }
    }
    void didFinishWithoutConsumptionProof(uint64_t segment, const std::string& surfaceID, const std::string& reason) {
        if (std::shared_ptr<GoogleDocsRuntimeCoordinator> coordinator = runtimeAdapter_.lock()) {
            coordinator->injectedTextTransactionDidFinishWithoutConsumptionProof(segment, surfaceID, reason);
        }
    }

private:
    std::shared_ptr<GoogleDocsDraftTruthSession> draftTruthSession_;
    std::optional<uint64_t> recordedMutationFence_;
    std::weak_ptr<GoogleDocsRuntimeCoordinator> runtimeAdapter_;
};

std::optional<std::string> routeURL(const BrowserHostObservationBinding& binding) {
    std::optional<BrowserHostRouteProof> proof = binding.routeProof();
    return proof ? std::optional(std::move(proof->url)) : std::nullopt;
}

}  // namespace

std::shared_ptr<GoogleDocsRuntimeCoordinator> GoogleDocsRuntimeCoordinator::live(std::shared_ptr<GoogleDocsRuntimeHost> host,
                                                                                 std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate,
                                                                                 const RuntimeTelemetry& telemetry) {
    const GoogleDocsRuntimeHostIdentity identity = host->identity();
    const SupportedApp& app = GoogleDocsRuntimeHostIdentity::app(identity.browserKind);
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    std::shared_ptr<BrowserHostObservationBinding> binding = BrowserHostObservationBinding::make();
    auto journal = std::make_shared<GoogleDocsDraftTruthSession>(identity.browserKind);
    auto relay = std::make_shared<GoogleDocsInjectionSettlementRelay>(journal);

    GoogleDocsRuntimeOutputContext context{
        .processTarget = processTarget,
        .validatedRootProvider = [binding](int32_t processIdentifier) { return binding->validatedRoot(processIdentifier); },
        .routeURLProvider = [binding] { return routeURL(*binding); },
        .draftTruthSession = journal,
        .canInjectIntoSurface =
            makeRouteInjectionGuard(processTarget, identity.appBundleID, identity.diagnosticNamespace, binding),
        .liveSurfaceProvider =
            [processTarget, binding, host](uint64_t revisionId) -> std::optional<SuggestionSurfaceState> {
            if (!processTarget->processIdentifier) return std::nullopt;
            std::optional<AXUIElement> root = binding->validatedRoot(*processTarget->processIdentifier);
            if (!root) return std::nullopt;
            host->prepareLiveSurfaceRead(*root);
            return host->suggestionSurfaceState(root, routeURL(*binding), revisionId);
        },
        .didRecordInjectedText = [relay](const std::string& text,
                                         const std::string& surfaceID) { return relay->didRecordInjectedText(text, surfaceID); },
        .didCompleteInjection = [relay](const SuggestionAuthorizedInjection& injection,
                                        const SuggestionSurfaceState& surface) { relay->didCompleteInjection(injection, surface); },
        .didConfirmInjectedTextProof = [relay](uint64_t segment,
                                               const std::string& surfaceID) { relay->didConfirmInjectedTextProof(segment, surfaceID); },
        .didRejectInjectedTextProof = [relay](uint64_t segment,
                                              const std::string& surfaceID) { relay->didRejectInjectedTextProof(segment, surfaceID); },
        .didFinishInjectedTextTransactionWithoutConsumptionProof =
            [relay](uint64_t segment, const std::string& surfaceID, const std::string& reason) {
                relay->didFinishWithoutConsumptionProof(segment, surfaceID, reason);
            },
    };
    const GoogleDocsRuntimeOutputExecutor outputExecutor = host->makeOutputExecutor(std::move(context));

    std::shared_ptr<AutocompletePipeline> autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        identity.runtimeAdapterID, identity.appBundleID, tabCaptureGate, outputExecutor.renderer, outputExecutor.injector,
        host->autocompleteConfiguration(),
        [host, gate = std::weak_ptr<RuntimeTabCaptureGate>(tabCaptureGate)] {
            std::shared_ptr<RuntimeTabCaptureGate> alive = gate.lock();
            return alive && host->shouldDeferReplacementRender(*alive);
        },
        telemetry.autocomplete);
    auto pipeline = AppProductPipeline::make(app, autocomplete);

    auto preparer = std::make_shared<const GoogleDocsAccessibilityPreparer>(
        std::make_shared<const GoogleDocsKeyboardShortcutInjector>(),
        [host, binding](const AXUIElement& root) { return host->accessibilityReadiness(root, routeURL(*binding)); },
        GoogleDocsAccessibilityPreparer::Configuration{.screenReaderReadinessTimeoutNanoseconds = 3'000'000'000,
                                                       .brailleReadinessTimeoutNanoseconds = 1'000'000'000,
                                                       .pollIntervalNanoseconds = 50'000'000});

    std::shared_ptr<GoogleDocsRuntimeCoordinator> coordinator = make(Arguments{
        .googleDocsPipeline = pipeline,
        .host = host,
        .appBundleId = identity.appBundleID,
        .diagnosticNamespace = identity.diagnosticNamespace,
        .runtimeAdapterID = identity.runtimeAdapterID,
        .draftTruthSession = journal,
        .tabCaptureGate = tabCaptureGate,
        .browserHostObservationBinding = binding,
        .googleDocsRootProvider = [binding](int32_t processIdentifier) { return binding->validatedRoot(processIdentifier); },
        .googleDocsContractsReadAttemptReader =
            [host, binding](const std::optional<AXUIElement>& root, uint64_t revisionId,
                            const GoogleDocsScopedInputBuffer& inputBuffer) {
                return host->surfaceContractsReadAttempt(root, routeURL(*binding), revisionId, inputBuffer);
            },
        .googleDocsSuggestionSurfaceReadReader =
            [host, binding](const std::optional<AXUIElement>& root, uint64_t revisionId,
                            const GoogleDocsScopedInputBuffer& inputBuffer) -> std::optional<GoogleDocsRuntimeSuggestionSurfaceRead> {
            std::optional<GoogleDocsSuggestionSurfaceRead> read =
                host->suggestionSurfaceRead(root, routeURL(*binding), revisionId, inputBuffer);
            if (!read) return std::nullopt;
            return GoogleDocsRuntimeSuggestionSurfaceRead{.surface = std::move(read->surface),
                                                          .observation = std::move(read->observation)};
        },
        .processTarget = processTarget,
        .googleDocsAccessibilityPreparer =
            [preparer](AXUIElement root, int32_t processIdentifier, std::string preparationContext) {
                return preparer->prepareIfNeeded(std::move(root), processIdentifier, std::move(preparationContext));
            },
        .googleDocsStructuralDiscoveryPreparer = [host, binding](int32_t processIdentifier) -> Async<void> {
            std::optional<AXUIElement> root = binding->validatedRoot(processIdentifier);
            if (!root) co_return;
            host->prepareLiveSurfaceRead(*root);
            std::optional<std::string> pageURL = routeURL(*binding);
            co_await host->prepareStructuralDiscovery(std::move(root), std::move(pageURL));
        },
        .googleDocsStructuralDiscoveryRequired = [host](int32_t) { return host->requiresStructuralDiscovery(); },
        .refreshDelayNanoseconds = app.refreshDelayNanoseconds,
        .firstSurfaceAcquisitionRetryLimit = 3,
        .contractsDiagnosticFields = Runtime::productReadDiagnosticFields(),
        .acceptedSuggestionUsageRecorder = telemetry.acceptedSuggestionUsage,
    });
    relay->setRuntimeAdapter(coordinator);
    return coordinator;
}

}  // namespace corvaline
