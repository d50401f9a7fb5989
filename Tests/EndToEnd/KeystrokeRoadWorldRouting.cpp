// The keystroke road's router: the part that hands one app's input to its runtime adapter, and
// the stack that joins the world's parts in the order a runtime makes them.

#include "Tests/EndToEnd/KeystrokeRoadWorldParts.h"

#include "Application/Runtime/Pipeline/Engine/LocalAutocompleteModelExecutor.h"
#include "Application/Runtime/Pipeline/Router/RuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Router/RuntimeInputEventHandling.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace corvaline::keystroke_road {
namespace {

// Whether the input is meant for the adapter's app.
bool servesTarget(const RuntimeAdapter& adapter, const std::optional<std::string>& targetBundleId) {
    return targetBundleId && adapter.canHandle(*targetBundleId);
}

}  // namespace

// The router's part for one app: makes its adapter the gate's publisher when input reaches it
// and forwards everything to it.
class OneAdapterInputHandler final : public RuntimeInputEventHandling {
public:
    OneAdapterInputHandler(std::shared_ptr<RuntimeAdapter> adapter, std::shared_ptr<RuntimeTabCaptureGate> gate)
        : adapter_(std::move(adapter)), gate_(std::move(gate)) {}

    using RuntimeInputEventHandling::beginActiveReset;

    std::optional<int32_t> protectedTargetProcessIdentifierForIndeterminateFrontmost() override {
        return adapter_->protectedInteractionTargetProcessIdentifier();
    }
    uint64_t pretypingSurfaceAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) override {
        return adapter_->pretypingSurfaceAcquisitionDelayNanoseconds(refresh);
    }
    Async<void> handle(KeystrokeEvent event, std::optional<SuggestionOpportunity> opportunity,
                       std::optional<std::string> targetBundleId) override {
        if (!servesTarget(*adapter_, targetBundleId)) co_return;
        gate_->activatePublisher(adapter_->runtimeAdapterID());
        co_await adapter_->handle(std::move(event), std::move(opportunity), std::move(*targetBundleId));
    }
    Async<void> observePointerEvent(PointerEventObservation event, std::optional<std::string> targetBundleId) override {
        return adapter_->observePointerEvent(std::move(event), targetBundleId.value_or(""));
    }
    void observeHostDeliveredPointerDrag(const PointerEventObservation& event,
                                         const std::optional<std::string>& targetBundleId) override {
        adapter_->observeHostDeliveredPointerDrag(event, targetBundleId.value_or(""));
    }
    void inputResolutionDidComplete(const KeystrokeEvent& event, const std::optional<std::string>& targetBundleId) override {
        if (servesTarget(*adapter_, targetBundleId)) adapter_->inputResolutionDidComplete(event, *targetBundleId);
    }
    Async<void> refreshSurfaceProof(RuntimeSurfaceProofRefresh refresh) override {
        if (!servesTarget(*adapter_, refresh.targetBundleId())) co_return;
        gate_->activatePublisher(adapter_->runtimeAdapterID());
        co_await adapter_->refreshSurfaceProof(std::move(refresh));
    }
    Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay(std::string) override {
        return adapter_->clearPhysicalSuggestionDisplay();
    }
    void cancelIdleModelPreparationForInteractiveInput() override {
        LocalAutocompleteModelExecutor::cancelIdlePreparationForInteractiveInput();
    }
    void cancelActivePendingWork(const std::string& reason) override { adapter_->cancelPendingWork(reason); }
    void cancelActivePendingWork(const RuntimeResetContext& context) override { adapter_->cancelPendingWork(context); }
    Async<void> resetActive(std::string reason) override { return adapter_->reset(std::nullopt, std::move(reason)); }
    Async<void> resetActive(RuntimeResetContext context) override { return adapter_->reset(std::nullopt, std::move(context)); }
    Async<void> reset(std::optional<std::string> surfaceID, std::string reason) override {
        return adapter_->reset(std::move(surfaceID), std::move(reason));
    }
    Async<void> reset(std::optional<std::string> surfaceID, RuntimeResetContext context) override {
        return adapter_->reset(std::move(surfaceID), std::move(context));
    }

private:
    // The native app runtime adapter, called through the operations every runtime adapter has.
    std::shared_ptr<RuntimeAdapter> adapter_;
    std::shared_ptr<RuntimeTabCaptureGate> gate_;
};

KeystrokeRoadStack::KeystrokeRoadStack(int32_t processIdentifier, std::shared_ptr<const AXReading<AXUIElement>> reader,
                                       std::shared_ptr<AcceptedSuggestionUsageRecording> usageRecorder)
    : process(processIdentifier),
      gate(RuntimeTabCaptureGate::make()),
      output(std::make_shared<OneFieldOutputExecutor>()),
      surfaceAdapter(makeOneFieldSurfaceAdapter(std::move(reader))) {
    wireInputMonitor(*this);
    wirePipeline(*this);
    handler = std::make_shared<OneAdapterInputHandler>(wireAdapter(*this, std::move(usageRecorder)), gate);
    wireInputController(*this, handler);
}

void resetIdleModelPreparationForTesting() { LocalAutocompleteModelExecutor::resetIdlePreparationForTesting(); }

}  // namespace corvaline::keystroke_road
