#include "Application/Runtime/Adapters/BrowserPageRuntimeAdapter.h"

#include <utility>

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"

namespace corvaline {

RuntimeAdapterRoutingDecision BrowserPageRuntimeSupport::decision(std::optional<int32_t> eventProcessIdentifier,
                                                                  const std::string& targetBundleId,
                                                                  const std::string& appBundleId,
                                                                  const RuntimeBrowserRouteSnapshot& snapshot,
                                                                  PageCheck isProductPage) {
    using Decision = RuntimeAdapterRoutingDecision;
    if (!snapshot.observation) return Decision::skip;
    const BrowserHostProcessIdentity& identity = snapshot.observation->processIdentity;
    if (identity.targetBundleId != targetBundleId) return Decision::skip;
    if (!eventProcessIdentifier || *eventProcessIdentifier != identity.processIdentifier) return Decision::skip;
    if (targetBundleId != appBundleId) return Decision::skip;
    const auto* available = snapshot.observation->routeEvidence.as<BrowserHostRouteEvidence::Available>();
    if (!available) return Decision::skip;
    return isProductPage(available->proof.url) ? Decision::handle : Decision::skip;
}

std::optional<std::string> BrowserPageRuntimeSupport::routeURL(const BrowserHostObservationBinding& binding) {
    auto proof = binding.routeProof();
    if (!proof) return std::nullopt;
    return std::move(proof->url);
}

std::function<std::optional<AXUIElement>()> BrowserPageRuntimeSupport::executorRootProvider(
    std::shared_ptr<RuntimeAXProcessTarget> processTarget, std::shared_ptr<BrowserHostObservationBinding> binding) {
    return [processTarget = std::move(processTarget), binding = std::move(binding)]() -> std::optional<AXUIElement> {
        if (!processTarget->processIdentifier) return std::nullopt;
        return binding->validatedRoot(*processTarget->processIdentifier);
    };
}

BrowserPageRuntimeAdapter::BrowserPageRuntimeAdapter(Arguments arguments,
                                                     std::shared_ptr<BrowserHostObservationBinding> binding,
                                                     BrowserPageRuntimeSupport::PageCheck isProductPage)
    : runtime_(Runtime::make(std::move(arguments))), binding_(std::move(binding)), isProductPage_(isProductPage) {}

BrowserPageRuntimeAdapter::~BrowserPageRuntimeAdapter() = default;

Async<void> BrowserPageRuntimeAdapter::observePointerEvent(PointerEventObservation, std::string) { co_return; }

std::string BrowserPageRuntimeAdapter::runtimeAdapterID() const { return runtime_->runtimeAdapterID(); }

bool BrowserPageRuntimeAdapter::canHandle(const std::string& targetBundleId) const {
    return runtime_->canHandle(targetBundleId);
}

Async<void> BrowserPageRuntimeAdapter::handle(KeystrokeEvent event, std::optional<SuggestionOpportunity> suggestionOpportunity,
                                              std::string targetBundleId) {
    return runtime_->handle(std::move(event), std::move(suggestionOpportunity), std::move(targetBundleId));
}

Async<void> BrowserPageRuntimeAdapter::refreshSurfaceProof(RuntimeSurfaceProofRefresh refresh) {
    return runtime_->refreshSurfaceProof(std::move(refresh));
}

Async<RuntimePhysicalSuggestionClearSettlement> BrowserPageRuntimeAdapter::clearPhysicalSuggestionDisplay() {
    return runtime_->clearPhysicalSuggestionDisplay();
}

void BrowserPageRuntimeAdapter::cancelPendingWork(const std::string& reason) { runtime_->cancelPendingWork(reason, false); }

Async<void> BrowserPageRuntimeAdapter::reset(std::optional<std::string> surfaceID, std::string reason) {
    binding_->clear();
    return runtime_->reset(std::move(surfaceID), std::move(reason), false);
}

RuntimeAdapterRoutingDecision BrowserPageRuntimeAdapter::decision(std::optional<int32_t> processIdentifier,
                                                                  const std::string& targetBundleId,
                                                                  const RuntimeBrowserRouteSnapshot& snapshot) const {
    return BrowserPageRuntimeSupport::decision(processIdentifier, targetBundleId, runtime_->appBundleId(), snapshot,
                                               isProductPage_);
}

}  // namespace corvaline
