#include "Apps/Teams/TeamsApp.h"

#include "Application/Runtime/ProductPipelines/NativeChatAppParts.h"
#include "Apps/Teams/Contract/TeamsSurfaceProductContract.h"
#include "Apps/Teams/Diagnostics/TeamsPipelineDiagnostics.h"
#include "Apps/Teams/Extraction/TeamsNativeMacSurfaceAdapter.h"
#include "Apps/Teams/Output/TeamsNativeMacOutputExecutor.h"
#include "Apps/Teams/Product/TeamsChatProductAdapter.h"

namespace corvaline {

namespace {

using Parts = NativeChatAppParts<TeamsSurfaceProductContract, TeamsPipelineDiagnostics, TeamsNativeMacSurfaceAdapter,
                                 TeamsNativeMacOutputExecutor, TeamsChatProductAdapter>;

}  // namespace

SupportedApp TeamsApp::row() {
    return {.id = "teams",
            .displayName = "Microsoft Teams",
            .host = RuntimeHostID::teams,
            .hostBundleId = bundleId,
            .hostDisplayName = "Microsoft Teams",
            .runtimeAdapterID = "teams.nativeMac",
            .diagnosticNamespace = "teams",
            .activatesWebAccessibility = true,
            .makeApp = &Parts::runtimeApp};
}

}  // namespace corvaline
