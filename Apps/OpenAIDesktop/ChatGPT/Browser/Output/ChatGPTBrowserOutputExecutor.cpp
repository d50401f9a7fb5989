#include "Apps/OpenAIDesktop/ChatGPT/Browser/Output/ChatGPTBrowserOutputExecutor.h"

#include "SurfaceAdapters/Browser/BrowserHosts.h"

#include <utility>

namespace corvaline {

std::shared_ptr<ChatGPTBrowserOutputExecutor> ChatGPTBrowserOutputExecutor::make(
    ChatGPTBrowserSurfaceAdapter surfaceAdapter, std::shared_ptr<const NativeTextInjecting> textInjector,
    RootProvider rootProvider, RouteURLProvider routeURLProvider) {
    auto overlay = std::make_shared<ChatGPTGhostTextOverlay>(diagnosticScope(surfaceAdapter.browserKind()));
    auto surfaces = renderSurfaceProvider(surfaceAdapter, routeURLProvider);
    auto targets = injectionTargetProvider(surfaceAdapter, std::move(routeURLProvider));
    return make(std::move(surfaceAdapter), std::move(textInjector), std::move(overlay),
                std::make_shared<ChatGPTNativeMacCaretPositioner>(), std::move(rootProvider), std::move(surfaces),
                std::move(targets));
}

GhostTextRenderDiagnostics::Scope ChatGPTBrowserOutputExecutor::diagnosticScope(ChatGPTBrowserKind browserKind) {
    const bool safari = browserKind == ChatGPTBrowserKind::safari;
    return GhostTextRenderDiagnostics::Scope{
        .eventName = "chatgpt.surface.render.placement",
        .subsystem = safari ? "surface.chatgpt.safari" : "surface.chatgpt.chrome",
        .appBundleId = std::string(safari ? safariBrowserHost.bundleId : chromeBrowserHost.bundleId)};
}

ChatGPTBrowserOutputExecutor::RenderSurfaceProvider ChatGPTBrowserOutputExecutor::renderSurfaceProvider(
    ChatGPTBrowserSurfaceAdapter surfaceAdapter, RouteURLProvider routeURLProvider) {
    return [surfaceAdapter = std::move(surfaceAdapter), routeURLProvider = std::move(routeURLProvider)](
               const AXUIElement& root, uint64_t revisionId) -> std::optional<SuggestionSurfaceState> {
        const auto pageURL = routeURLProvider ? routeURLProvider() : std::nullopt;
        return surfaceAdapter.suggestionSurfaceState(std::optional<AXUIElement>(root), pageURL, revisionId);
    };
}

ChatGPTBrowserOutputExecutor::InjectionTargetProvider ChatGPTBrowserOutputExecutor::injectionTargetProvider(
    ChatGPTBrowserSurfaceAdapter surfaceAdapter, RouteURLProvider routeURLProvider) {
    return [surfaceAdapter = std::move(surfaceAdapter), routeURLProvider = std::move(routeURLProvider)](
               const AXUIElement& root, uint64_t revisionId) -> std::optional<ChatGPTBrowserInjectionTarget> {
        const auto pageURL = routeURLProvider ? routeURLProvider() : std::nullopt;
        return surfaceAdapter.injectionTarget(std::optional<AXUIElement>(root), pageURL, revisionId);
    };
}

ChatGPTBrowserOutputExecutor::RenderSurfaceProvider ChatGPTBrowserOutputExecutor::defaultRenderSurfaceProvider(
    ChatGPTBrowserSurfaceAdapter surfaceAdapter) {
    return renderSurfaceProvider(std::move(surfaceAdapter), nullptr);
}

}  // namespace corvaline
