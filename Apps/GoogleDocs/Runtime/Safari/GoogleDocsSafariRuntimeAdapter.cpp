#include "Apps/GoogleDocs/Runtime/Safari/GoogleDocsSafariRuntimeAdapter.h"

#include "Apps/GoogleDocs/GoogleDocsApp.h"
#include "Apps/GoogleDocs/Runtime/Safari/GoogleDocsSafariRuntimeHost.h"

namespace corvaline {

std::shared_ptr<GoogleDocsRuntimeCoordinator> GoogleDocsSafariRuntimeAdapter::live(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate, const RuntimeTelemetry& telemetry) {
    auto host = std::make_shared<GoogleDocsSafariRuntimeHost>(GoogleDocsSafariSurfaceAdapter());
    return GoogleDocsRuntimeCoordinator::live(host, tabCaptureGate, telemetry);
}

std::shared_ptr<RuntimeAdapter> GoogleDocsApp::safariRuntimeAdapter(const SupportedApp&, const AppRuntimeInputs& inputs) {
    return GoogleDocsSafariRuntimeAdapter::live(inputs.tabCaptureGate, inputs.telemetry);
}

}  // namespace corvaline
