// The coordinator's resets, which reach the adapter through a weak reference.

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"

namespace corvaline {

Async<void> NativeAppRuntimeAdapter::resetThrough(std::weak_ptr<NativeAppRuntimeAdapter> adapter,
                                                  std::optional<std::string> surfaceID, std::string reason) {
    if (std::shared_ptr<NativeAppRuntimeAdapter> alive = adapter.lock()) {
        co_await alive->performReset(std::move(surfaceID), std::move(reason), false);
    }
}

}  // namespace corvaline
