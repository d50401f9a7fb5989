#include "Application/Runtime/Adapters/BrowserPageApp.h"

#include <utility>

namespace corvaline {

BrowserPageApp::BrowserPageApp(const SupportedApp& row, PageCheck isProductPage)
    : appBundleId_(row.bundleId()),
      isProductPage_(isProductPage),
      binding_(BrowserHostObservationBinding::make()),
      processTarget_(std::make_shared<RuntimeAXProcessTarget>()),
      executorRootProvider_([processTarget = processTarget_, binding = binding_]() -> std::optional<AXUIElement> {
          if (!processTarget->processIdentifier) return std::nullopt;
          return binding->validatedRoot(*processTarget->processIdentifier);
      }) {}

RuntimeAdapterRoutingDecision BrowserPageApp::decision(std::optional<int32_t> eventProcessIdentifier,
                                                       const std::string& targetBundleId, const std::string& appBundleId,
                                                       const RuntimeBrowserRouteSnapshot& snapshot, PageCheck isProductPage) {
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

std::optional<std::string> BrowserPageApp::routeURL(const BrowserHostObservationBinding& binding) {
    auto proof = binding.routeProof();
    if (!proof) return std::nullopt;
    return std::move(proof->url);
}

std::function<std::optional<std::string>()> BrowserPageApp::routeURLProvider() const {
    return [binding = binding_] { return routeURL(*binding); };
}

// At once, as the reset is handed on.
Async<std::unique_ptr<RuntimeAppAftermath>> BrowserPageApp::willReset(std::optional<std::string>) {
    binding_->clear();
    return noAftermath();
}

}  // namespace corvaline
