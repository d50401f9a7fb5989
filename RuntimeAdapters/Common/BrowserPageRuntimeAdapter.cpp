#include "RuntimeAdapters/Common/BrowserPageRuntimeAdapter.h"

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

BrowserPageRuntimeAdapter::BrowserPageRuntimeAdapter(Runtime::Arguments arguments,
                                                     std::shared_ptr<BrowserHostObservationBinding> binding,
                                                     BrowserPageRuntimeSupport::PageCheck isProductPage)
    : runtime_(Runtime::make(std::move(arguments))), binding_(std::move(binding)), isProductPage_(isProductPage) {}

BrowserPageRuntimeAdapter::~BrowserPageRuntimeAdapter() = default;

Async<void> BrowserPageRuntimeAdapter::observePointerEvent(PointerEventObservation, std::string) { co_return; }

}  // namespace corvaline
