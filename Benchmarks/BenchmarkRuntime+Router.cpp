#include "Benchmarks/BenchmarkRuntime.h"

#include <optional>
#include <utility>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefresh.h"
#include "Application/Runtime/Pipeline/Router/RuntimePipelineRouter.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Application/Runtime/Telemetry/RuntimeTelemetry.h"
#include "Application/Services/Productivity/ApplicationRuntimeTelemetry.h"
#include "InputEvents/Models/KeystrokeEvent.h"

namespace corvaline::benchmarks {

namespace {

// What the router hears when the app becomes the active one: a read of its own, not one a key asked for.
RuntimeSurfaceProofRefresh appSwitch(const std::string& bundleId, int32_t process) {
    return RuntimeSurfaceProofRefresh(RuntimeSurfaceProofRefreshReason::appSwitch,
                                      RuntimeSurfaceProofRefreshOrigin::independent(), bundleId, process, false, false,
                                      std::nullopt, std::nullopt, std::nullopt);
}

}  // namespace

RoutedRuntimes RoutedRuntimes::make(BenchmarkRuntimesFactory makeRuntimes) {
    auto gate = RuntimeTabCaptureGate::make();
    BenchmarkRuntimes runtimes = makeRuntimes(gate, applicationRuntimeTelemetry());
    auto router = std::make_shared<RuntimePipelineRouter>(runtimes.adapters, gate);
    return RoutedRuntimes{.gate = std::move(gate),
                          .router = std::move(router),
                          .timedAutocomplete = std::move(runtimes.timedAutocomplete)};
}

Task<void> RoutedRuntimes::refreshOnAppSwitch(const std::string& bundleId, int32_t process) const {
    return Task<void>::start([router = router, refresh = appSwitch(bundleId, process)]() -> Async<void> {
        co_await router->refreshSurfaceProof(refresh);
    });
}

Task<void> RoutedRuntimes::handle(const KeystrokeEvent& key, const std::string& bundleId) const {
    return Task<void>::start([router = router, key, bundleId]() -> Async<void> {
        co_await router->handle(key, std::nullopt, bundleId);
    });
}

Task<void> RoutedRuntimes::reset(const std::string& reason) const {
    return Task<void>::start([router = router, reason]() -> Async<void> {
        co_await router->reset(std::nullopt, reason);
    });
}

bool RoutedRuntimes::hasVisibleAcceptance(int32_t process) const { return gate->hasVisibleAcceptance(process); }

}  // namespace corvaline::benchmarks
