#include "RuntimeAdapters/GoogleDocs/Safari/GoogleDocsSafariRuntimeAdapter.h"

#include "RuntimeAdapters/GoogleDocs/Core/GoogleDocsRuntimeParts.h"
#include "RuntimeAdapters/GoogleDocs/Safari/GoogleDocsSafariRuntimeHost.h"

namespace corvaline {

std::shared_ptr<GoogleDocsSafariRuntimeAdapter> GoogleDocsSafariRuntimeAdapter::live(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate, const RuntimeTelemetry& telemetry) {
    auto host = std::make_shared<GoogleDocsSafariRuntimeHost>(GoogleDocsSafariSurfaceAdapter());
    return std::make_shared<GoogleDocsSafariRuntimeAdapter>(GoogleDocsRuntimeCoordinator::live(host, tabCaptureGate, telemetry));
}

std::shared_ptr<RuntimeAdapter> GoogleDocsRuntimeParts::safariRuntimeAdapter(const SupportedApp&, const AppRuntimeInputs& inputs) {
    return GoogleDocsSafariRuntimeAdapter::live(inputs.tabCaptureGate, inputs.telemetry);
}

}  // namespace corvaline
