// Google Docs in Chrome as its row builds it: the Docs app over the Chrome host, once at launch;
// it lives for the process.

#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Apps/GoogleDocs/GoogleDocsApp.h"
#include "Apps/GoogleDocs/Runtime/Chrome/GoogleDocsChromeRuntimeHost.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"

namespace corvaline {

std::shared_ptr<RuntimeApp> GoogleDocsApp::chromeRuntimeApp(const SupportedApp&, const AppRuntimeInputs& inputs) {
    auto host = std::make_shared<GoogleDocsChromeRuntimeHost>(GoogleDocsChromeSurfaceAdapter(),
                                                              LiveAXHostAccessibilityBridgeActivator());
    return GoogleDocsRuntimeCoordinator::live(std::move(host), inputs.tabCaptureGate);
}

}  // namespace corvaline
