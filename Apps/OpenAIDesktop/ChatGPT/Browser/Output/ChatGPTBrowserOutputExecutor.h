#pragma once

// Draws suggestions at the caret of the ChatGPT composer in a Chrome or Safari page and types
// accepted text into it: the ChatGPT executor's roads, reading through the browser adapter. The
// page URL is asked for afresh at every read, so a tab that left ChatGPT between the suggestion
// and the draw (or the Tab) gives no surface (or no target), and every fresh read carries the
// browser surface identifier, which a proof from another page or browser does not match.

#include "Apps/OpenAIDesktop/ChatGPT/Browser/Extraction/ChatGPTBrowserSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/ChatGPT/Output/ChatGPTGhostTextOverlay.h"
#include "SurfaceAdapters/Output/CaretMovingOutputExecutorTemplate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvaline {

class ChatGPTBrowserOutputExecutor final
    : public CaretMovingOutputExecutorTemplate<ChatGPTBrowserOutputExecutor, ChatGPTBrowserSurfaceAdapter,
                                               ChatGPTGhostTextDisplaying, ChatGPTBrowserInjectionTarget,
                                               ChatGPTCaretPositioning> {
public:
    // Main thread; the current page URL, absent when none is known.
    using RouteURLProvider = std::function<std::optional<std::string>()>;

    using CaretMovingOutputExecutorTemplate::make;

    // The runtime's form: the ChatGPT overlay in the browser's scope, the positioner, and both
    // reads asking `routeURLProvider` for the page.
    static std::shared_ptr<ChatGPTBrowserOutputExecutor> make(ChatGPTBrowserSurfaceAdapter surfaceAdapter,
                                                              std::shared_ptr<const NativeTextInjecting> textInjector,
                                                              RootProvider rootProvider,
                                                              RouteURLProvider routeURLProvider);

    static GhostTextRenderDiagnostics::Scope diagnosticScope(ChatGPTBrowserKind browserKind);

    static RenderSurfaceProvider renderSurfaceProvider(ChatGPTBrowserSurfaceAdapter surfaceAdapter,
                                                       RouteURLProvider routeURLProvider);
    static InjectionTargetProvider injectionTargetProvider(ChatGPTBrowserSurfaceAdapter surfaceAdapter,
                                                           RouteURLProvider routeURLProvider);
    // Without a route there is no page, and so nothing to read.
    static RenderSurfaceProvider defaultRenderSurfaceProvider(ChatGPTBrowserSurfaceAdapter surfaceAdapter);

private:
    friend NativeMacOutputExecutorTemplate;
    ChatGPTBrowserOutputExecutor() = default;
};

}  // namespace corvaline
