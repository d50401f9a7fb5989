#include "Apps/WhatsApp/WhatsAppApp.h"

#include "Application/Runtime/ProductPipelines/NativeChatAppParts.h"
#include "Apps/WhatsApp/Contract/WhatsAppSurfaceProductContract.h"
#include "Apps/WhatsApp/Diagnostics/WhatsAppPipelineDiagnostics.h"
#include "Apps/WhatsApp/Extraction/WhatsAppNativeMacSurfaceAdapter.h"
#include "Apps/WhatsApp/Output/WhatsAppNativeMacOutputExecutor.h"
#include "Apps/WhatsApp/Product/WhatsAppChatProductAdapter.h"

namespace corvaline {

namespace {

using Parts = NativeChatAppParts<WhatsAppSurfaceProductContract, WhatsAppPipelineDiagnostics, WhatsAppNativeMacSurfaceAdapter,
                                 WhatsAppNativeMacOutputExecutor, WhatsAppChatProductAdapter>;

}  // namespace

SupportedApp WhatsAppApp::row() {
    return {.id = "whatsapp",
            .displayName = "WhatsApp",
            .host = RuntimeHostID::whatsApp,
            .hostBundleId = bundleId,
            .hostDisplayName = "WhatsApp",
            .runtimeAdapterID = "whatsapp.nativeMac",
            .diagnosticNamespace = "whatsapp",
            .eventNamespace = "whatsApp",
            .makeApp = &Parts::runtimeApp};
}

}  // namespace corvaline
