#pragma once

// What the runtime benchmarks (NativeRuntime, GoogleDocsRuntime) drive: a scripted engine, the
// runtimes a benchmark builds, and the router over them. Compiled once, in a library of its own,
// each source parsing one heavy header: the engine and the entry's services
// (BenchmarkRuntime+Model.cpp), the autocomplete pipeline of the timed runtime
// (BenchmarkRuntime+Pipeline.cpp) and the router
// (BenchmarkRuntime+Router.cpp); a benchmark builds its runtimes in a source of its own. Main
// thread only, on the benchmark's executor.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Core/Concurrency/Task.h"

namespace corvaline {

class AutocompletePipeline;
class InferenceEngine;
struct KeystrokeEvent;
class NativeAppRuntimeAdapter;
class RuntimeAdapter;
class RuntimePipelineRouter;
class RuntimeTabCaptureGate;
struct RuntimeTelemetry;
class ScriptedInferenceBackend;

namespace benchmarks {

// A scripted engine behind the application's model selection, in place of the shared engine from
// install() until restore().
struct ScriptedModel {
    std::shared_ptr<ScriptedInferenceBackend> backend;
    std::shared_ptr<InferenceEngine> engine;
    std::shared_ptr<InferenceEngine> previous;

    static ScriptedModel install();
    // Loads the engine; whether it is then ready.
    Task<bool> load() const;
    // The prefixes of the next run the engine is asked for.
    void enqueue(std::vector<std::string> prefixes) const;
    // The shared engine and the model selection as they were before install().
    void restore() const;
};

// The services the application's entry has the runtimes report to.
RuntimeTelemetry applicationTelemetry();

// The runtimes a benchmark routes between, as their factories build them, and the generic runtime
// that serves the one it times.
struct BenchmarkRuntimes {
    std::vector<std::shared_ptr<RuntimeAdapter>> adapters;
    std::shared_ptr<NativeAppRuntimeAdapter> timedRuntime;
};
using BenchmarkRuntimesFactory = BenchmarkRuntimes (*)(const std::shared_ptr<RuntimeTabCaptureGate>& gate,
                                                       const RuntimeTelemetry& telemetry);

// The autocomplete pipeline under a runtime's product pipeline.
std::shared_ptr<AutocompletePipeline> autocompleteOf(const std::shared_ptr<NativeAppRuntimeAdapter>& runtime);

// Those runtimes behind the router, over one tab-capture gate, reporting to the application's
// services.
struct RoutedRuntimes {
    std::shared_ptr<RuntimeTabCaptureGate> gate;
    std::shared_ptr<RuntimePipelineRouter> router;
    std::shared_ptr<AutocompletePipeline> timedAutocomplete;

    static RoutedRuntimes make(BenchmarkRuntimesFactory runtimes);

    // The router's read of the app `bundleId`'s `process` after an app switch.
    Task<void> refreshOnAppSwitch(const std::string& bundleId, int32_t process) const;
    // The router's handling of `key` for the app `bundleId`, with no suggestion opportunity.
    Task<void> handle(const KeystrokeEvent& key, const std::string& bundleId) const;
    // The router's reset of every runtime.
    Task<void> reset(const std::string& reason) const;
    // Until the timed runtime's pipeline has no model work left.
    Task<void> waitForTimedModelIdle() const;
    bool hasVisibleAcceptance(int32_t process) const;
};

}  // namespace benchmarks
}  // namespace corvaline
