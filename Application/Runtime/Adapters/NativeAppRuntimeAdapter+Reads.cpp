// The coordinator's reads and resets, which reach the adapter through a weak reference.

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"

namespace corvaline {

Async<NativeAppRuntimeAdapter::ContractsReadResult> NativeAppRuntimeAdapter::readContractsThrough(
    std::weak_ptr<NativeAppRuntimeAdapter> adapter, std::optional<AXUIElement> root, uint64_t revisionId) {
    std::shared_ptr<NativeAppRuntimeAdapter> alive = adapter.lock();
    if (!alive) co_return ContractsReadResult::unavailable(false, "runtimeAdapterDeallocated");
    // The app, not the adapter: the read may outlive a release of the adapter.
    std::shared_ptr<RuntimeApp> app = alive->app_;
    alive.reset();
    co_return co_await app->readContracts(std::move(root), revisionId);
}

Async<void> NativeAppRuntimeAdapter::resetThrough(std::weak_ptr<NativeAppRuntimeAdapter> adapter,
                                                  std::optional<std::string> surfaceID, std::string reason) {
    if (std::shared_ptr<NativeAppRuntimeAdapter> alive = adapter.lock()) {
        co_await alive->performReset(std::move(surfaceID), std::move(reason), false);
    }
}

}  // namespace corvaline
