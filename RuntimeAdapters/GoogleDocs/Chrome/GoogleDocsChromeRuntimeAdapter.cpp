#include "RuntimeAdapters/GoogleDocs/Chrome/GoogleDocsChromeRuntimeAdapter.h"

#include "RuntimeAdapters/GoogleDocs/Chrome/GoogleDocsChromeRuntimeHost.h"

namespace corvaline {

std::shared_ptr<GoogleDocsChromeRuntimeAdapter> GoogleDocsChromeRuntimeAdapter::live(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    auto host = std::make_shared<GoogleDocsChromeRuntimeHost>(GoogleDocsChromeSurfaceAdapter(),
                                                              LiveAXHostAccessibilityBridgeActivator());
    return std::make_shared<GoogleDocsChromeRuntimeAdapter>(GoogleDocsRuntimeCoordinator::live(host, tabCaptureGate));
}

}  // namespace corvaline
