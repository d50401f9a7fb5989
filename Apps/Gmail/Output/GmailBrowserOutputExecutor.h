#pragma once

// Draws suggestions over the Gmail compose body in Chrome or Safari and types accepted text into
// it, on the native executor template. Renders and injections re-read the body through the
// browser adapter in the surface-only scope, so they retain and invalidate the runtime's lease;
// the page URL is asked for afresh at every read. The executor never moves the caret and never
// re-reads the page after posting.

#include "Apps/Gmail/Extraction/GmailBrowserSurfaceAdapter.h"
#include "Apps/Gmail/Output/GmailGhostTextOverlay.h"
#include "SurfaceAdapters/Output/NativeMacOutputExecutorTemplate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvaline {

struct GmailBrowserInjectionTarget {
    SuggestionSurfaceState surface;
    AXUIElement element;  // the compose body
};

class GmailBrowserOutputExecutor final
    : public NativeMacOutputExecutorTemplate<GmailBrowserOutputExecutor, GmailBrowserSurfaceAdapter,
                                             GmailGhostTextDisplaying, GmailBrowserInjectionTarget> {
public:
    // Main thread; the page URL of the bound browser host observation, absent when none is bound.
    using RouteURLProvider = std::function<std::optional<std::string>()>;

    using NativeMacOutputExecutorTemplate::make;

    // The runtime's form: the Gmail overlay of the adapter's browser and both reads asking
    // `routeURLProvider` for the page.
    static std::shared_ptr<GmailBrowserOutputExecutor> make(GmailBrowserSurfaceAdapter surfaceAdapter,
                                                            std::shared_ptr<const NativeTextInjecting> textInjector,
                                                            RootProvider rootProvider,
                                                            RouteURLProvider routeURLProvider);

    static RenderSurfaceProvider renderSurfaceProvider(GmailBrowserSurfaceAdapter surfaceAdapter,
                                                       RouteURLProvider routeURLProvider);
    static InjectionTargetProvider injectionTargetProvider(GmailBrowserSurfaceAdapter surfaceAdapter,
                                                           RouteURLProvider routeURLProvider);
    // Without a provider no current surface can be read: every render is rejected.
    static RenderSurfaceProvider defaultRenderSurfaceProvider(const GmailBrowserSurfaceAdapter& surfaceAdapter);

private:
    friend NativeMacOutputExecutorTemplate;
    GmailBrowserOutputExecutor() = default;
};

}  // namespace corvaline
