#include "Application/Runtime/Startup/ModelStartup.h"

#include "Diagnostics/DiagnosticLog.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

Async<ModelStartupResult> ModelStartup::load(std::shared_ptr<ModelStartupEngine> engine) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const uint64_t started = Clock::uptimeNanoseconds();
    DiagnosticLog::log([] { return std::string("[App] Loading model..."); });
    co_await engine->load();
    const double durationMs = double(Clock::uptimeNanoseconds() - started) / 1e6;

    if (co_await engine->ready()) {
        const std::optional<ModelReleaseDescriptor> descriptor = co_await engine->loadedModelReleaseDescriptor();
        if (descriptor) {
            DiagnosticLog::log([&] {
                return "[App] Model runtime ready: cacheNamespace=" + descriptor->cacheNamespace +
                       ", identity=" + descriptor->identity;
            });
        }
        co_return ModelStartupResult{.ready = true, .durationMs = durationMs, .failureDescription = std::nullopt, .descriptor = descriptor};
    }
    std::optional<std::string> failure = co_await engine->lastLoadFailureDescription();
    co_return ModelStartupResult{.ready = false, .durationMs = durationMs, .failureDescription = std::move(failure)};
}

}  // namespace corvaline
