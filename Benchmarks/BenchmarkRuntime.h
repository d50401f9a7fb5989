#pragma once

// What the runtime benchmarks (NativeRuntime, GoogleDocsRuntime) drive: a scripted engine, the
// runtimes a benchmark builds, and the router over them. Compiled once, in a library of its own:
// the engine and the wait for the timed pipeline's model work in BenchmarkRuntime+Model.cpp, the
// router in BenchmarkRuntime+Router.cpp; a benchmark builds its runtimes in a source of its own,
// the only one that parses the runtime adapters' headers. Main thread only, on the benchmark's
// executor.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Core/Concurrency/Task.h"

namespace corvaline {

class AutocompletePipeline;
class InferenceEngine;
struct KeystrokeEvent;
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

// The runtimes a benchmark routes between, as their factories build them, and the autocomplete
// pipeline of the one it times.
struct BenchmarkRuntimes {
    std::vector<std::shared_ptr<RuntimeAdapter>> adapters;
    std::shared_ptr<AutocompletePipeline> timedAutocomplete;
};
using BenchmarkRuntimesFactory = BenchmarkRuntimes (*)(const std::shared_ptr<RuntimeTabCaptureGate>& gate,
                                                       const RuntimeTelemetry& telemetry);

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
