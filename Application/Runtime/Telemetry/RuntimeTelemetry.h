#pragma once

#include <memory>

#include "Application/Runtime/Telemetry/AcceptedSuggestionUsageRecording.h"
#include "Application/Runtime/Telemetry/AutocompleteTelemetrySink.h"

namespace corvaline {

// Where a runtime reports what happened: autocomplete's content-free counts and each accepted
// Tab step. The runtime only knows these two interfaces; the application passes its analytics
// service and usage recorder when it builds the runtimes. A runtime given neither reports
// nowhere (a test's, a benchmark's).
struct RuntimeTelemetry {
    std::shared_ptr<AutocompleteTelemetrySink> autocomplete = nullptr;
    std::shared_ptr<AcceptedSuggestionUsageRecording> acceptedSuggestionUsage = nullptr;
};

}  // namespace corvaline
