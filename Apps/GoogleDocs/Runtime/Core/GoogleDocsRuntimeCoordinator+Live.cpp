// The coordinator as each browser runs it: the factory wires the host, the journal, the output
// executor, the product and the accessibility preparer together around one binding of the
// browser's observed page. The output side is GoogleDocsRuntimeCoordinator+LiveOutput.cpp.

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/BrowserPageApp.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Apps/GoogleDocs/Diagnostics/GoogleDocsPipelineDiagnostics.h"
#include "Apps/GoogleDocs/GoogleDocsApp.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"

#include <utility>

namespace corvaline {

std::shared_ptr<GoogleDocsRuntimeCoordinator> GoogleDocsRuntimeCoordinator::live(std::shared_ptr<GoogleDocsRuntimeHost> host,
                                                                                 std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate) {
    const GoogleDocsRuntimeHostIdentity identity = host->identity();
    const SupportedApp& app = GoogleDocsRuntimeHostIdentity::app(identity.browserKind);
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    std::shared_ptr<BrowserHostObservationBinding> binding = BrowserHostObservationBinding::make();
    auto journal = std::make_shared<GoogleDocsDraftTruthSession>(identity.browserKind);
    LiveOutput output = liveOutput(host, processTarget, binding, journal);

    auto preparer = std::make_shared<const GoogleDocsAccessibilityPreparer>(
        std::make_shared<const GoogleDocsKeyboardShortcutInjector>(),
        [host, binding](const AXUIElement& root) { return host->accessibilityReadiness(root, BrowserPageApp::routeURL(*binding)); },
        GoogleDocsAccessibilityPreparer::Configuration{.screenReaderReadinessTimeoutNanoseconds = 3'000'000'000,
                                                       .brailleReadinessTimeoutNanoseconds = 1'000'000'000,
                                                       .pollIntervalNanoseconds = 50'000'000});

    std::shared_ptr<GoogleDocsRuntimeCoordinator> coordinator = make(Arguments{
        .outputExecutor = std::move(output.executor),
        .makeWritingContract = GoogleDocsApp::writingContractMaker(app),
        .host = host,
        .appBundleId = identity.appBundleID,
        .diagnosticNamespace = identity.diagnosticNamespace,
        .runtimeAdapterID = identity.runtimeAdapterID,
        .draftTruthSession = journal,
        .tabCaptureGate = tabCaptureGate,
        .browserHostObservationBinding = binding,
        .googleDocsRootProvider = [binding](int32_t processIdentifier) { return binding->validatedRoot(processIdentifier); },
        .googleDocsContractsReadAttemptReader =
            [host, binding](const std::optional<AXUIElement>& root, uint64_t revisionId,
                            const GoogleDocsScopedInputBuffer& inputBuffer) {
                return host->surfaceContractsReadAttempt(root, BrowserPageApp::routeURL(*binding), revisionId, inputBuffer);
            },
        .googleDocsSuggestionSurfaceReadReader =
            [host, binding](const std::optional<AXUIElement>& root, uint64_t revisionId,
                            const GoogleDocsScopedInputBuffer& inputBuffer) -> std::optional<GoogleDocsRuntimeSuggestionSurfaceRead> {
            std::optional<GoogleDocsSuggestionSurfaceRead> read =
                host->suggestionSurfaceRead(root, BrowserPageApp::routeURL(*binding), revisionId, inputBuffer);
            if (!read) return std::nullopt;
            return GoogleDocsRuntimeSuggestionSurfaceRead{.surface = std::move(read->surface),
                                                          .observation = std::move(read->observation)};
        },
        .processTarget = processTarget,
        .googleDocsAccessibilityPreparer =
            [preparer](AXUIElement root, int32_t processIdentifier, std::string preparationContext) {
                return preparer->prepareIfNeeded(std::move(root), processIdentifier, std::move(preparationContext));
            },
        .googleDocsStructuralDiscoveryPreparer = [host, binding](int32_t processIdentifier) -> Async<void> {
            std::optional<AXUIElement> root = binding->validatedRoot(processIdentifier);
            if (!root) co_return;
            host->prepareLiveSurfaceRead(*root);
            std::optional<std::string> pageURL = BrowserPageApp::routeURL(*binding);
            co_await host->prepareStructuralDiscovery(std::move(root), std::move(pageURL));
        },
        .googleDocsStructuralDiscoveryRequired = [host](int32_t) { return host->requiresStructuralDiscovery(); },
    });
    output.attach(coordinator);
    return coordinator;
}

}  // namespace corvaline
