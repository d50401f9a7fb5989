#include "RuntimeAdapters/NativeMacAppRuntimeAdapter.h"

namespace corvaline {

std::optional<AXUIElement> NativeMacRuntimeSupport::applicationElement(int32_t processIdentifier) {
    return AXUIElement::application(processIdentifier);
}

NativeMacRuntimeSupport::ExecutorRootProvider NativeMacRuntimeSupport::executorRootProvider(
    std::shared_ptr<RuntimeAXProcessTarget> processTarget, bool activatesChromiumAccessibility) {
    return [processTarget = std::move(processTarget), activatesChromiumAccessibility]() -> std::optional<AXUIElement> {
        if (!processTarget->processIdentifier) return std::nullopt;
        AXUIElement root = AXUIElement::application(*processTarget->processIdentifier);
        if (activatesChromiumAccessibility) {
            (void)LiveAXHostAccessibilityBridgeActivator().activateChromiumAccessibility(root, chromiumActivationTimeoutSeconds,
                                                                                         false);
        }
        return root;
    };
}

NativeMacRuntimeSupport::BridgeActivator NativeMacRuntimeSupport::chromiumBridgeActivator() {
    return [](const AXUIElement& root, int32_t) {
        return LiveAXHostAccessibilityBridgeActivator().activateChromiumAccessibility(root, chromiumActivationTimeoutSeconds,
                                                                                      false);
    };
}

bool NativeMacRuntimeSupport::refreshKeepsDraftTruth(const RuntimeSurfaceProofRefresh& refresh) {
    return refresh.reason() == RuntimeSurfaceProofRefreshReason::viewportChanged ||
           refresh.reason() == RuntimeSurfaceProofRefreshReason::nonTextKeyCommand;
}

}  // namespace corvaline
