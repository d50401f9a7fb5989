// The keystroke road's runtime: the native app runtime adapter over the pipeline and the field's
// readers.

#include "Tests/EndToEnd/KeystrokeRoadWorldParts.h"

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace corvaline::keystroke_road {
namespace {

// The app's own element: where every read of the field starts.
std::optional<AXUIElement> applicationRoot(int32_t processIdentifier) { return AXUIElement::application(processIdentifier); }

}  // namespace

std::shared_ptr<RuntimeAdapter> wireAdapter(KeystrokeRoadStack& stack,
                                            std::shared_ptr<AcceptedSuggestionUsageRecording> usageRecorder) {
    stack.adapter = Adapter::make(Adapter::Arguments{
        .runtimeAdapterID = kAdapterID,
        .appBundleId = kBundle,
        .diagnosticNamespace = kNamespace,
        .pipeline = stack.pipeline,
        .tabCaptureGate = stack.gate,
        .rootProvider = applicationRoot,
        .contractsReader = oneFieldContractsReader(stack),
        .suggestionSurfaceReader = oneFieldSurfaceReader(stack),
        .acceptedSuggestionUsageRecorder = std::move(usageRecorder),
    });
    return stack.adapter;
}

}  // namespace corvaline::keystroke_road
