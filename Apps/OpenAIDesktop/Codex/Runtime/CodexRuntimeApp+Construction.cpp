// The Codex app's construction: its live parts, the executor over the composer's surface adapter
// and the product. Apart from the flow, whose runtime header together with the executor's would
// take its compile past the memory line.

#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeApp.h"

#include <string>
#include <utility>

#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Application/Runtime/ProductPipelines/AgentChatPipelineSupport.h"
#include "Apps/OpenAIDesktop/Codex/CodexNativeMacLiveSurfaceHost.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacPlacementRecoveryCoordinator.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureStore.h"
#include "Apps/OpenAIDesktop/Codex/Output/CodexNativeMacOutputExecutor.h"
#include "Apps/OpenAIDesktop/Codex/Product/CodexChatProductAdapter.h"
#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeInteractionSession.h"
#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

CodexRuntimeApp::Parts CodexRuntimeApp::liveParts() {
    auto host = std::make_shared<CodexNativeMacLiveSurfaceHost>();
    auto store = std::make_shared<CodexResponseSelectionCaptureStore>();
    auto session = std::make_shared<CodexLiveRuntimeInteractionSession>(std::make_shared<CodexNativeMacInteractionSurfaceSession>(
        [host](int32_t processIdentifier) { return host->root(processIdentifier); }, store));
    return Parts{.host = std::move(host), .responseSelectionStore = std::move(store), .interactionSession = std::move(session)};
}

CodexRuntimeApp::CodexRuntimeApp(const SupportedApp& row, std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver,
                                 Parts parts)
    : OpenAIDesktopComposerApp(OpenAIDesktopSurfaceRoute::codex, std::string(row.bundleId()), std::move(routeResolver)),
      host_(std::move(parts.host)),
      store_(std::move(parts.responseSelectionStore)),
      surfaceAdapter_(store_),
      placementRecovery_(std::make_shared<CodexNativeMacPlacementRecoveryCoordinator>()),
      outputExecutor_(CodexNativeMacOutputExecutor::make(surfaceAdapter_, std::make_shared<const NativeKeyboardTextInjector>(),
                                                         [host = host_] { return host->rootForActiveProcess(); })),
      session_(std::move(parts.interactionSession)) {
    auto writingAdapter = std::make_shared<const ChatWritingAdapter>();
    productAdapter_ = std::make_shared<const CodexChatProductAdapter>(writingAdapter);
    makeWritingContract_ = AgentChatPipelineSupport::makeWritingContract<CodexSurfaceProductContract>(
        std::string(row.bundleId()), std::string(row.writingEventNamespace()),
        [product = productAdapter_](const CodexSurfaceProductContract& contract) { return product->chatContract(contract); },
        std::move(writingAdapter));
}

CodexRuntimeApp::~CodexRuntimeApp() = default;

bool CodexRuntimeApp::projectsEnterAsNewlineFor(const KeystrokeEvent& event) {
    const KeyboardModifierFlags& modifiers = event.modifiers;
    return (modifiers.contains(KeyboardModifierFlags::shift) || modifiers.contains(KeyboardModifierFlags::option)) &&
           !modifiers.contains(KeyboardModifierFlags::control) && !modifiers.contains(KeyboardModifierFlags::command);
}

AppOutputExecutor CodexRuntimeApp::outputExecutor() const { return AppOutputExecutor::of(outputExecutor_); }

std::optional<AXUIElement> CodexRuntimeApp::root(int32_t processIdentifier) { return host_->root(processIdentifier); }

void CodexRuntimeApp::activeProcessDidChange(std::optional<int32_t> processIdentifier) {
    host_->selectActiveProcess(processIdentifier);
}

std::shared_ptr<RuntimeApp> CodexApp::runtimeApp(const SupportedApp& app, const AppRuntimeInputs& inputs) {
    return std::make_shared<CodexRuntimeApp>(app, inputs.routeResolver, CodexRuntimeApp::liveParts());
}

}  // namespace corvaline
