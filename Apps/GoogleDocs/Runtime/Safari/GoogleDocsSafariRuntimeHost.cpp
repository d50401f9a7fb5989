#include "Apps/GoogleDocs/Runtime/Safari/GoogleDocsSafariRuntimeHost.h"

#include "Apps/GoogleDocs/Core/State/GoogleDocsDraftTruthSession.h"
#include "Apps/GoogleDocs/Safari/Output/GoogleDocsSafariClipboardPasteInjector.h"
#include "Apps/GoogleDocs/Safari/Output/GoogleDocsSafariOutputExecutor.h"

#include <utility>

namespace corvaline {

GoogleDocsRuntimeHostIdentity GoogleDocsSafariRuntimeHost::safariIdentity() {
    return GoogleDocsRuntimeHostIdentity::of(GoogleDocsBrowserKind::safari);
}

GoogleDocsSafariRuntimeHost::GoogleDocsSafariRuntimeHost(GoogleDocsSafariSurfaceAdapter surfaceAdapter)
    : GoogleDocsFacadeRuntimeHost(safariIdentity(),
                                  GoogleDocsRuntimeInputPolicy{.enterBehavior = GoogleDocsEnterInputBehavior::projectedNewline}),
      surfaceAdapter_(std::move(surfaceAdapter)) {}

AppOutputExecutor GoogleDocsSafariRuntimeHost::makeOutputExecutor(GoogleDocsRuntimeOutputContext context) {
    auto shared = std::make_shared<const GoogleDocsRuntimeOutputContext>(std::move(context));
    const GoogleDocsSafariSurfaceAdapter facade = surfaceAdapter_;
    GoogleDocsSafariOutputExecutor::Callbacks callbacks{
        .processIdentifierProvider =
            [shared]() -> std::optional<int32_t> {
            return shared->processTarget ? shared->processTarget->processIdentifier : std::nullopt;
        },
        .livePlacementProvider =
            [shared, facade]() -> std::optional<GoogleDocsPlacementProof> {
            if (!shared->processTarget || !shared->processTarget->processIdentifier) return std::nullopt;
            std::optional<AXUIElement> root = shared->validatedRootProvider(*shared->processTarget->processIdentifier);
            if (!root) return std::nullopt;
            return facade.placementProof(root, shared->routeURLProvider());
        },
        .liveSurfaceProvider = shared->liveSurfaceProvider,
        .didInjectText = shared->didRecordInjectedText,
        .didInject = shared->didCompleteInjection,
        // The reason is not passed on.
        .onPostPasteProofFailed =
            [shared](const std::string& surfaceID, const std::string&, std::optional<uint64_t> segment) {
                if (segment) shared->didRejectInjectedTextProof(*segment, surfaceID);
            },
        .onPostPasteProofSucceeded =
            [shared](const std::string& surfaceID, std::optional<uint64_t> segment) {
                if (segment) shared->didConfirmInjectedTextProof(*segment, surfaceID);
            },
        .onPostPasteTransactionFinishedWithoutConsumptionProof =
            [shared](const std::string& surfaceID, uint64_t segment, const std::string& reason) {
                shared->didFinishInjectedTextTransactionWithoutConsumptionProof(segment, surfaceID, reason);
            },
        .recordFontSizeProof =
            [facade](const std::string& surfaceID, const std::string& text, const SuggestionPlacement& before,
                     const SuggestionPlacement& after) { facade.recordFontSizeProof(surfaceID, text, before, after); },
        .canInjectIntoSurface = shared->canInjectIntoSurface,
    };
    auto executor = std::make_shared<GoogleDocsSafariOutputExecutor>(
        std::make_shared<GoogleDocsSafariClipboardPasteInjector>(), std::move(callbacks), GoogleDocsSafariPostPasteProofConfiguration::shipped());
    outputExecutor_ = executor;
    return AppOutputExecutor::of(executor);
}

void GoogleDocsSafariRuntimeHost::cancelPendingOutputWork(std::string_view reason) {
    if (std::shared_ptr<GoogleDocsSafariOutputExecutor> executor = outputExecutor_.lock()) {
        executor->cancelPendingInjectionProofs(reason);
    }
}

}  // namespace corvaline
