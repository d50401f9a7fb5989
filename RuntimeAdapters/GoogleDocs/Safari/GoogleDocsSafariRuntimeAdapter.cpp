#include "RuntimeAdapters/GoogleDocs/Safari/GoogleDocsSafariRuntimeAdapter.h"

#include "RuntimeAdapters/GoogleDocs/Safari/GoogleDocsSafariRuntimeHost.h"

namespace corvaline {

std::shared_ptr<GoogleDocsSafariRuntimeAdapter> GoogleDocsSafariRuntimeAdapter::live(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    auto host = std::make_shared<GoogleDocsSafariRuntimeHost>(GoogleDocsSafariSurfaceAdapter());
    return std::make_shared<GoogleDocsSafariRuntimeAdapter>(GoogleDocsRuntimeCoordinator::live(host, tabCaptureGate));
}

std::shared_ptr<RuntimeAdapter> GoogleDocsSafariRuntimeAdapter::live(const SupportedApp&, const AppRuntimeInputs& inputs) {
    return live(inputs.tabCaptureGate);
}

}  // namespace corvaline
