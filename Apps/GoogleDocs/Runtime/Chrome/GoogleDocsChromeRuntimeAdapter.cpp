#include "Apps/GoogleDocs/Runtime/Chrome/GoogleDocsChromeRuntimeAdapter.h"

#include "Apps/GoogleDocs/GoogleDocsApp.h"
#include "Apps/GoogleDocs/Runtime/Chrome/GoogleDocsChromeRuntimeHost.h"

namespace corvaline {

std::shared_ptr<GoogleDocsChromeRuntimeAdapter> GoogleDocsChromeRuntimeAdapter::live(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate, const RuntimeTelemetry& telemetry) {
    auto host = std::make_shared<GoogleDocsChromeRuntimeHost>(GoogleDocsChromeSurfaceAdapter(),
                                                              LiveAXHostAccessibilityBridgeActivator());
    return std::make_shared<GoogleDocsChromeRuntimeAdapter>(GoogleDocsRuntimeCoordinator::live(host, tabCaptureGate, telemetry));
}

std::shared_ptr<RuntimeAdapter> GoogleDocsApp::chromeRuntimeAdapter(const SupportedApp&, const AppRuntimeInputs& inputs) {
    return GoogleDocsChromeRuntimeAdapter::live(inputs.tabCaptureGate, inputs.telemetry);
}

}  // namespace corvaline
