// What the coordinator asks back of the runtime that owns it.

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"

namespace corvaline {

std::optional<AXUIElement> NativeAppRuntimeAdapter::preparedRoot(int32_t processIdentifier) {
    std::optional<AXUIElement> root = app_->root(processIdentifier);
    if (root) prepareHostAccessibilityBridgeIfNeeded(*root, processIdentifier, "coordinatorRoot");
    return root;
}

}  // namespace corvaline
