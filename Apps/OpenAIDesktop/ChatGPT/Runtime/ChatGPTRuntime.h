#pragma once

// The ChatGPT composer of the OpenAI desktop app behind the router: the native runtime over the
// composer's reads and output, with the app's route behaviour (OpenAIDesktopRouteBehavior.h) for
// the ChatGPT route. The app also hosts the Codex task composer; the shared route resolver
// decides which of the two owns the focus. Built once at launch by live(); everything it builds
// lives for the process. Main thread only.

#include <memory>

#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"

namespace corvaline {

class ChatGPTNativeMacLiveSurfaceHost;
class ChatGPTNativeMacSurfaceAdapter;
class ChatGPTNativeMacOutputExecutor;
class NativeAppRuntimeAdapter;
class OpenAIDesktopRuntimeRouteResolver;

struct ChatGPTRuntime {
    ChatGPTRuntime() = delete;

    // What assemble() builds, before make() gives it its route behaviour.
    struct Assembly {
        NativeAppRuntimeArguments arguments;
        std::shared_ptr<ChatGPTNativeMacLiveSurfaceHost> host;
        std::shared_ptr<ChatGPTNativeMacOutputExecutor> outputExecutor;
    };

    // The ChatGPT desktop row.
    static const SupportedApp& app();
    static Assembly assemble(const SupportedApp& app, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                             const RuntimeTelemetry& telemetry = {});
    static std::shared_ptr<NativeAppRuntimeAdapter> make(Assembly assembly,
                                                         std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver);
    static std::shared_ptr<NativeAppRuntimeAdapter> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                         std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver);

    // The composer's two reads, boxed for the runtime (ChatGPTRuntimeReads.cpp).
    static NativeAppRuntimeArguments::ContractsReader contractsReader(const ChatGPTNativeMacSurfaceAdapter& surfaceAdapter);
    static NativeAppRuntimeArguments::SuggestionSurfaceReader suggestionSurfaceReader(
        const ChatGPTNativeMacSurfaceAdapter& surfaceAdapter);
};

}  // namespace corvaline
