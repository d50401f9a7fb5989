#pragma once

// The ChatGPT composer of the OpenAI desktop app behind the router. The app also hosts the Codex
// task composer; the shared route resolver decides, event by event, which of the two adapters
// owns the focus, and this one claims only what it routes to ChatGPT. Built once at launch by
// live(); everything it builds lives for the process. Main thread only.

#include <cstdint>
#include <memory>
#include <string_view>

#include "Application/Runtime/Adapters/AppSwitchAcquisitionDelay.h"
#include "Application/Runtime/Adapters/NativeMacAppRuntimeAdapter.h"

namespace corvaline {

class ChatGPTNativeMacLiveSurfaceHost;
class ChatGPTNativeMacSurfaceAdapter;
class ChatGPTNativeMacOutputExecutor;
class OpenAIDesktopRuntimeRouteResolver;

class ChatGPTRuntimeAdapter final : public NativeMacAppRuntimeAdapter {
public:
    // What live() builds, before the adapter takes it.
    struct Assembly {
        Arguments arguments;
        std::shared_ptr<ChatGPTNativeMacLiveSurfaceHost> host;
        std::shared_ptr<ChatGPTNativeMacOutputExecutor> outputExecutor;
    };

    // The ChatGPT desktop row.
    static const SupportedApp& app();
    static Assembly assemble(const SupportedApp& app, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                             const RuntimeTelemetry& telemetry = {});
    static std::shared_ptr<ChatGPTRuntimeAdapter> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                       std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver);

    ChatGPTRuntimeAdapter(Assembly assembly, std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver);

    // 80 ms for a pre-typing acquisition after an app switch, else none.
    uint64_t pretypingSurfaceAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const override {
        return AppSwitchAcquisitionDelay::nanoseconds(refresh);
    }
    uint64_t pretypingRouteAcquisitionRetryDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const override {
        return AppSwitchAcquisitionDelay::nanoseconds(refresh);
    }
    RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(
        const RuntimeSurfaceProofRefresh& refresh) const override;
    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent& event,
                                                  const std::string& targetBundleId) const override;
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event,
                                                  const std::string& targetBundleId) const override;
    RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh& refresh,
                                                  const std::string& targetBundleId) const override;
    void inputResolutionDidComplete(const KeystrokeEvent& event, const std::string& targetBundleId) override;

    const std::shared_ptr<OpenAIDesktopRuntimeRouteResolver>& routeResolver() const { return routeResolver_; }

private:
    // The composer's two reads, boxed for the runtime (ChatGPTRuntimeReads.cpp).
    static NativeAppRuntimeArguments::ContractsReader contractsReader(const ChatGPTNativeMacSurfaceAdapter& surfaceAdapter);
    static NativeAppRuntimeArguments::SuggestionSurfaceReader suggestionSurfaceReader(
        const ChatGPTNativeMacSurfaceAdapter& surfaceAdapter);

    std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver_;
    std::shared_ptr<ChatGPTNativeMacLiveSurfaceHost> host_;
};

}  // namespace corvaline
