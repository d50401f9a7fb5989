#include "Apps/GoogleDocs/Runtime/Chrome/GoogleDocsChromeRuntimeAdapter.h"

#include "Apps/GoogleDocs/GoogleDocsApp.h"
#include "Apps/GoogleDocs/Runtime/Chrome/GoogleDocsChromeRuntimeHost.h"

namespace corvaline {

std::shared_ptr<GoogleDocsRuntimeCoordinator> GoogleDocsChromeRuntimeAdapter::live(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate, const RuntimeTelemetry& telemetry) {
    auto host = std::make_shared<GoogleDocsChromeRuntimeHost>(GoogleDocsChromeSurfaceAdapter(),
                                                              LiveAXHostAccessibilityBridgeActivator());
    return GoogleDocsRuntimeCoordinator::live(host, tabCaptureGate, telemetry);
}

std::shared_ptr<RuntimeAdapter> GoogleDocsApp::chromeRuntimeAdapter(const SupportedApp&, const AppRuntimeInputs& inputs) {
    return GoogleDocsChromeRuntimeAdapter::live(inputs.tabCaptureGate, inputs.telemetry);
}

}  // namespace corvaline
