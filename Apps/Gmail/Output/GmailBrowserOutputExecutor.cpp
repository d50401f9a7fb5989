#include "Apps/Gmail/Output/GmailBrowserOutputExecutor.h"

#include "Accessibility/LiveAXReader.h"

#include <utility>

namespace corvaline {

std::shared_ptr<GmailBrowserOutputExecutor> GmailBrowserOutputExecutor::make(
    GmailBrowserSurfaceAdapter surfaceAdapter, std::shared_ptr<const NativeTextInjecting> textInjector,
    RootProvider rootProvider, RouteURLProvider routeURLProvider) {
    auto overlay = std::make_shared<GmailGhostTextOverlay>(surfaceAdapter.browserKind());
    auto surfaces = renderSurfaceProvider(surfaceAdapter, routeURLProvider);
    auto targets = injectionTargetProvider(surfaceAdapter, std::move(routeURLProvider));
    return make(std::move(surfaceAdapter), std::move(textInjector), std::move(overlay), std::move(rootProvider),
                std::move(surfaces), std::move(targets));
}

GmailBrowserOutputExecutor::RenderSurfaceProvider GmailBrowserOutputExecutor::renderSurfaceProvider(
    GmailBrowserSurfaceAdapter surfaceAdapter, RouteURLProvider routeURLProvider) {
    // The surface the injection target would carry, read the same way.
    return [targets = injectionTargetProvider(std::move(surfaceAdapter), std::move(routeURLProvider))](
               const AXUIElement& root, uint64_t revisionId) -> std::optional<SuggestionSurfaceState> {
        auto target = targets(root, revisionId);
        if (!target) return std::nullopt;
        return std::move(target->surface);
    };
}

GmailBrowserOutputExecutor::InjectionTargetProvider GmailBrowserOutputExecutor::injectionTargetProvider(
    GmailBrowserSurfaceAdapter surfaceAdapter, RouteURLProvider routeURLProvider) {
    return [surfaceAdapter = std::move(surfaceAdapter), routeURLProvider = std::move(routeURLProvider)](
               const AXUIElement& root, uint64_t revisionId) -> std::optional<GmailBrowserInjectionTarget> {
        const LiveAXReader reader;
        const auto pageURL = routeURLProvider ? routeURLProvider() : std::nullopt;
        const auto read = surfaceAdapter.liveComposeRead(std::optional<AXUIElement>(root), pageURL, revisionId, reader,
                                                         GmailBodyReadScope::surfaceOnly);
        if (!read) return std::nullopt;
        auto surface = GmailSuggestionSurfaceStateBuilder::build(read->facts);
        if (!surface) return std::nullopt;
        return GmailBrowserInjectionTarget{.surface = std::move(*surface), .element = read->candidate.element};
    };
}

GmailBrowserOutputExecutor::RenderSurfaceProvider GmailBrowserOutputExecutor::defaultRenderSurfaceProvider(
    const GmailBrowserSurfaceAdapter&) {
    return [](const AXUIElement&, uint64_t) { return std::optional<SuggestionSurfaceState>(); };
}

}  // namespace corvaline
