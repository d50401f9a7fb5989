#include "Apps/GoogleDocs/Runtime/Chrome/GoogleDocsChromeRuntimeHost.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Apps/GoogleDocs/Chrome/Output/GoogleDocsChromeOutputExecutor.h"
#include "Apps/GoogleDocs/Core/State/GoogleDocsDraftTruthSession.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

#include <utility>

namespace corvaline {

namespace {

constexpr float kChromiumAccessibilityTimeoutSeconds = 0.05f;

// The validated root of the process the runtime serves, with Chromium's tree switched on.
std::optional<AXUIElement> preparedRoot(const GoogleDocsRuntimeOutputContext& context,
                                        const LiveAXHostAccessibilityBridgeActivator& activator) {
    if (!context.processTarget || !context.processTarget->processIdentifier) return std::nullopt;
    std::optional<AXUIElement> root = context.validatedRootProvider(*context.processTarget->processIdentifier);
    if (!root) return std::nullopt;
    (void)activator.activateChromiumAccessibility(*root, kChromiumAccessibilityTimeoutSeconds, false);
    return root;
}

}  // namespace

GoogleDocsRuntimeHostIdentity GoogleDocsChromeRuntimeHost::chromeIdentity() {
    return GoogleDocsRuntimeHostIdentity::of(GoogleDocsBrowserKind::chrome);
}

GoogleDocsChromeRuntimeHost::GoogleDocsChromeRuntimeHost(GoogleDocsChromeSurfaceAdapter surfaceAdapter,
                                                         LiveAXHostAccessibilityBridgeActivator bridgeActivator)
    : GoogleDocsFacadeRuntimeHost(chromeIdentity(),
                                  GoogleDocsRuntimeInputPolicy{.enterBehavior = GoogleDocsEnterInputBehavior::focusBoundary}),
      surfaceAdapter_(std::move(surfaceAdapter)),
      bridgeActivator_(bridgeActivator) {}

void GoogleDocsChromeRuntimeHost::prepareLiveSurfaceRead(const AXUIElement& root) const {
    (void)bridgeActivator_.activateChromiumAccessibility(root, kChromiumAccessibilityTimeoutSeconds, false);
}

bool GoogleDocsChromeRuntimeHost::shouldDeferReplacementRender(RuntimeTabCaptureGate& tabCaptureGate) const {
    return tabCaptureGate.hasOrderedTextMutationInFlight();
}

AppOutputExecutor GoogleDocsChromeRuntimeHost::makeOutputExecutor(GoogleDocsRuntimeOutputContext context) {
    auto shared = std::make_shared<const GoogleDocsRuntimeOutputContext>(std::move(context));
    const GoogleDocsChromeSurfaceAdapter facade = surfaceAdapter_;
    const LiveAXHostAccessibilityBridgeActivator activator = bridgeActivator_;
    GoogleDocsChromeOutputExecutor::Configuration configuration{
        .textInjector = std::make_shared<const NativeKeyboardTextInjector>(),
        .didInjectText =
            [shared](const std::string& text, const std::string& surfaceID) {
                (void)shared->didRecordInjectedText(text, surfaceID);
            },
        .didInject = shared->didCompleteInjection,
        .canInjectIntoSurface = shared->canInjectIntoSurface,
        .liveSurfaceProvider = shared->liveSurfaceProvider,
        .liveInjectionSurfaceProvider =
            [shared, facade, activator](const SuggestionSurfaceState& currentProof,
                                        const SuggestionSurfaceState& renderedProof) -> std::optional<SuggestionSurfaceState> {
            std::optional<AXUIElement> root = preparedRoot(*shared, activator);
            if (!root) return std::nullopt;
            return facade.injectionSurfaceState(root, shared->routeURLProvider(), currentProof.revisionId, currentProof,
                                                renderedProof, shared->draftTruthSession->snapshot());
        },
        .renderSurfaceAuthorizationProvider =
            [shared, facade, activator](const SuggestionSurfaceState& currentProof,
                                        const SuggestionSurfaceState& renderedProof) {
                std::optional<AXUIElement> root = preparedRoot(*shared, activator);
                if (!root) return GoogleDocsChromeRenderSurfaceAuthorizationResult::definitiveRejected();
                return facade.renewingRenderSurfaceAuthorizationResult(root, shared->routeURLProvider(),
                                                                       currentProof.revisionId, currentProof,
                                                                       renderedProof, *shared->draftTruthSession);
            },
        .allowsFullSurfaceInjectionFallback = false,
        .diagnosticAppBundleId = identity().appBundleID,
        .diagnosticBrowserKind = identity().browserKind == GoogleDocsBrowserKind::chrome ? "chrome" : "safari",
    };
    return AppOutputExecutor::of(GoogleDocsChromeOutputExecutor::make(std::move(configuration)));
}

}  // namespace corvaline
