#include "Application/Runtime/App/RuntimeApp.h"

#include <utility>

#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

namespace {

constexpr float chromiumActivationTimeoutSeconds = 0.05F;

}  // namespace

RuntimeApp::Fields RuntimeApp::contractsDiagnosticFields(const Contracts& contracts) const {
    return contracts.product ? contracts.product->diagnosticFields(contracts.suggestionSurface) : Fields{};
}

std::optional<AXUIElement> RuntimeApp::root(int32_t processIdentifier) { return AXUIElement::application(processIdentifier); }

AXHostAccessibilityBridgeActivationReport RuntimeApp::activateHostAccessibilityBridge(const AXUIElement& root, int32_t) {
    return LiveAXHostAccessibilityBridgeActivator().activateChromiumAccessibility(root, chromiumActivationTimeoutSeconds, false);
}

Async<RuntimeAppKeyPlan> RuntimeAppKeyPlan::handledNow() { co_return handled(); }

Async<RuntimeAppKeyPlan> RuntimeApp::willHandleKey(NativeAppRuntimeAdapter&, KeystrokeEvent, std::string) {
    return RuntimeAppKeyPlan::handledNow();
}

Async<void> RuntimeApp::observePointerEvent(PointerEventObservation, std::string) { co_return; }

Async<bool> RuntimeApp::runtimeGoesOn() { co_return true; }

Async<std::unique_ptr<RuntimeAppAftermath>> RuntimeApp::noAftermath() { co_return nullptr; }

Async<bool> RuntimeApp::willRefreshSurfaceProof(NativeAppRuntimeAdapter&, RuntimeSurfaceProofRefresh) { return runtimeGoesOn(); }

Async<std::unique_ptr<RuntimeAppAftermath>> RuntimeApp::willReset(std::optional<std::string>) { return noAftermath(); }

Async<RuntimeAutocompletePipelineMutationResult> updateSessionWithFullRead(
    std::shared_ptr<RuntimeApp> app, std::shared_ptr<RuntimeAutocompleteEngine> engine, RuntimeSurfaceContracts contracts,
    std::optional<SuggestionInteraction> interaction, std::optional<RuntimeHostTextMutationCommitFence> commitFence,
    RuntimeAutocompleteEngine::ShouldApply shouldApply) {
    CORVALINE_ASSERT_MAIN_THREAD();
    RuntimeAppWriting writing = app->writingContract(contracts, interaction);
    if (const auto* unavailable = writing.as<RuntimeAppWriting::Unavailable>()) {
        std::optional<std::string> surfaceID = contracts.suggestionSurface.surfaceID;
        co_return co_await engine->handleProductWritingContractUnavailable(std::move(surfaceID), unavailable->reason,
                                                                           std::move(commitFence), std::move(shouldApply));
    }
    auto* available = std::get_if<RuntimeAppWriting::Available>(&writing.value);
    co_return co_await engine->update(std::move(available->contract), std::move(contracts.suggestionSurface),
                                      std::move(interaction), std::move(commitFence), std::move(shouldApply));
}

}  // namespace corvaline
