// The keystroke road's runtime: the native app runtime adapter over the field's app and its
// engine.

#include "Tests/EndToEnd/KeystrokeRoadWorldParts.h"

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace corvaline::keystroke_road {

std::shared_ptr<RuntimeAdapter> wireAdapter(KeystrokeRoadStack& stack,
                                            std::shared_ptr<AcceptedSuggestionUsageRecording> usageRecorder) {
    stack.adapter = Adapter::make(Adapter::Arguments{
        .runtimeAdapterID = kAdapterID,
        .appBundleId = kBundle,
        .diagnosticNamespace = kNamespace,
        .app = stack.app,
        .engine = stack.autocomplete,
        .tabCaptureGate = stack.gate,
        .acceptedSuggestionUsageRecorder = std::move(usageRecorder),
    });
    return stack.adapter;
}

}  // namespace corvaline::keystroke_road
