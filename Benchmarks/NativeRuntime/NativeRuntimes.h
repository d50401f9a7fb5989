#pragma once

// The runtimes the native-runtime benchmark routes between (NativeRuntimeAdapters.cpp): the six
// native-app runtimes as their factories build them, Slack's first, timing the generic runtime
// Slack's adapter forwards to.

#include "Benchmarks/BenchmarkRuntime.h"

#include <memory>

namespace corvaline::benchmarks::native_runtime {

BenchmarkRuntimes nativeAppRuntimes(const std::shared_ptr<RuntimeTabCaptureGate>& gate, const RuntimeTelemetry& telemetry);

}  // namespace corvaline::benchmarks::native_runtime
