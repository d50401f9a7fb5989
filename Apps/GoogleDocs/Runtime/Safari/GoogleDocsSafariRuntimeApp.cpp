// Google Docs in Safari as its row builds it: the Docs app over the Safari host, once at launch;
// it lives for the process.

#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Apps/GoogleDocs/GoogleDocsApp.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"
#include "Apps/GoogleDocs/Runtime/Safari/GoogleDocsSafariRuntimeHost.h"

namespace corvaline {

std::shared_ptr<RuntimeApp> GoogleDocsApp::safariRuntimeApp(const SupportedApp&, const AppRuntimeInputs& inputs) {
    auto host = std::make_shared<GoogleDocsSafariRuntimeHost>(GoogleDocsSafariSurfaceAdapter());
    return GoogleDocsRuntimeCoordinator::live(std::move(host), inputs.tabCaptureGate);
}

}  // namespace corvaline
