#include "Apps/Messages/MessagesApp.h"

#include "Application/Runtime/ProductPipelines/NativeChatAppParts.h"
#include "Apps/Messages/Contract/MessagesSurfaceProductContract.h"
#include "Apps/Messages/Diagnostics/MessagesPipelineDiagnostics.h"
#include "Apps/Messages/Extraction/MessagesNativeMacSurfaceAdapter.h"
#include "Apps/Messages/Output/MessagesNativeMacOutputExecutor.h"
#include "Apps/Messages/Product/MessagesChatProductAdapter.h"

namespace corvaline {

namespace {

using Parts = NativeChatAppParts<MessagesSurfaceProductContract, MessagesPipelineDiagnostics, MessagesNativeMacSurfaceAdapter,
                                 MessagesNativeMacOutputExecutor, MessagesChatProductAdapter>;

}  // namespace

SupportedApp MessagesApp::row() {
    return {.id = "messages",
            .displayName = "Messages",
            .host = RuntimeHostID::messages,
            .hostBundleId = bundleId,
            .hostDisplayName = "Messages",
            .runtimeAdapterID = "messages.nativeMac",
            .diagnosticNamespace = "messages",
            .makeApp = &Parts::runtimeApp};
}

}  // namespace corvaline
