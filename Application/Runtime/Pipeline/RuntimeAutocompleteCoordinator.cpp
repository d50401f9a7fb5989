#include "Application/Runtime/Pipeline/RuntimeAutocompleteCoordinator.h"

namespace corvaline {

std::shared_ptr<RuntimeAutocompleteCoordinator> RuntimeAutocompleteCoordinator::make(Arguments arguments) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto coordinator = std::make_shared<RuntimeAutocompleteCoordinator>(Private{}, std::move(arguments));
    std::weak_ptr<RuntimeAutocompleteCoordinator> weak = coordinator;
    coordinator->pipeline_->setWritingProjectionLeaseExpirationHandler(
        [weak](const WritingProjectionLeaseRevalidationRequirement& requirement) {
            if (std::shared_ptr<RuntimeAutocompleteCoordinator> alive = weak.lock()) {
                alive->writingProjectionLeaseDidExpire(requirement);
            }
        });
    return coordinator;
}

RuntimeAutocompleteCoordinator::RuntimeAutocompleteCoordinator(Private, Arguments arguments)
    : pipeline_(std::move(arguments.pipeline)),
      diagnosticNamespace_(std::move(arguments.diagnosticNamespace)),
      appBundleId_(std::move(arguments.appBundleId)),
      appBundleIdProvider_(std::move(arguments.appBundleIdProvider)),
      rootProvider_(std::move(arguments.rootProvider)),
      activeProcessIdentifier_(std::move(arguments.activeProcessIdentifier)),
      hostObservationIsCurrent_(std::move(arguments.hostObservationIsCurrent)),
      contractsReader_(std::move(arguments.contractsReader)),
      suggestionSurfaceReader_(std::move(arguments.suggestionSurfaceReader)),
      contractsDiagnosticFields_(std::move(arguments.contractsDiagnosticFields)),
      makeRevisionId_(std::move(arguments.makeRevisionId)),
      resetRuntime_(std::move(arguments.resetRuntime)),
      refreshDidComplete_(std::move(arguments.refreshDidComplete)),
      defaultRefreshDelayNanoseconds_(
          std::max(arguments.defaultRefreshDelayNanoseconds, settlementPolicy().minimumRetryDelayNanoseconds())),
      firstSurfaceAcquisitionRetryLimit_(std::max(
          {arguments.firstSurfaceAcquisitionRetryLimit, settlementPolicy().firstSurfaceAcquisitionRetryLimit(), int64_t{0}})),
      viewportFullContextRecoveryQuietPeriodNanoseconds_(settlementPolicy().viewportFullContextRecoveryQuietPeriodNanoseconds()) {}

const AutocompleteSurfaceSettlementPolicy& RuntimeAutocompleteCoordinator::settlementPolicy() {
    return AutocompleteSurfaceSettlementPolicy::premium();
}

}  // namespace corvaline
