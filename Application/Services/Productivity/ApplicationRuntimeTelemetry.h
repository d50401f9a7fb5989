#pragma once

// The services the application's runtimes report to: the process's product analytics service
// and accepted-suggestion usage recorder. A source that hands them to the runtime adapters names
// them through this, without the services' own headers. Main thread only.

#include "Application/Runtime/Telemetry/RuntimeTelemetry.h"

namespace corvaline {

RuntimeTelemetry applicationRuntimeTelemetry();

}  // namespace corvaline
