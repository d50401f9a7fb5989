// The live Docs coordinator's output side: the host's output executor over the journal, whose
// callbacks reach the coordinator through a relay.

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/BrowserPageApp.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"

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

}  // namespace

GoogleDocsRuntimeCoordinator::LiveOutput GoogleDocsRuntimeCoordinator::liveOutput(
    const std::shared_ptr<GoogleDocsRuntimeHost>& host, const std::shared_ptr<RuntimeAXProcessTarget>& processTarget,
    const std::shared_ptr<BrowserHostObservationBinding>& binding,
    const std::shared_ptr<GoogleDocsDraftTruthSession>& journal) {
    const GoogleDocsRuntimeHostIdentity identity = host->identity();
    auto relay = std::make_shared<GoogleDocsInjectionSettlementRelay>(journal);

    GoogleDocsRuntimeOutputContext context{
        .processTarget = processTarget,
        .validatedRootProvider = [binding](int32_t processIdentifier) { return binding->validatedRoot(processIdentifier); },
        .routeURLProvider = [binding] { return BrowserPageApp::routeURL(*binding); },
        .draftTruthSession = journal,
        .canInjectIntoSurface =
            makeRouteInjectionGuard(processTarget, identity.appBundleID, identity.diagnosticNamespace, binding),
        .liveSurfaceProvider =
            [processTarget, binding, host](uint64_t revisionId) -> std::optional<SuggestionSurfaceState> {
            if (!processTarget->processIdentifier) return std::nullopt;
            std::optional<AXUIElement> root = binding->validatedRoot(*processTarget->processIdentifier);
            if (!root) return std::nullopt;
            host->prepareLiveSurfaceRead(*root);
            return host->suggestionSurfaceState(root, BrowserPageApp::routeURL(*binding), revisionId);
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
    return LiveOutput{.executor = host->makeOutputExecutor(std::move(context)),
                      .attach = [relay](const std::shared_ptr<GoogleDocsRuntimeCoordinator>& coordinator) {
                          relay->setRuntimeAdapter(coordinator);
                      }};
}

}  // namespace corvaline
