#pragma once

// The runtimes the Docs runtime benchmark routes between (GoogleDocsRuntimeAdapters.cpp): both
// Docs browser runtimes as their factories build them, Chrome's first, timing the generic runtime
// that Chrome's coordinator runs.

#include "Benchmarks/BenchmarkRuntime.h"

#include <memory>

namespace corvaline::benchmarks::docs_runtime {

BenchmarkRuntimes docsRuntimes(const std::shared_ptr<RuntimeTabCaptureGate>& gate, const RuntimeTelemetry& telemetry);

}  // namespace corvaline::benchmarks::docs_runtime
