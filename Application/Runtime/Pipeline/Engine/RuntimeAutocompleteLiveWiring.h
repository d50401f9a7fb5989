#pragma once

// Builds one product runtime's AutocompletePipeline with everything it drives (the hand-off over
// the app's output executor, the local model executor, a text measurer with its own cache, the
// session and the telemetry sink) and binds the pipeline's display and acceptance callbacks to
// the one shared Tab capture gate. What the pipeline publishes reaches the gate only while this
// runtime is the gate's active publisher: the check and the act share one acquisition of the
// gate's lock, so a runtime replaced as publisher in between can never publish.
//
// Main thread. The wiring keeps no state: the pipeline owns what it builds, and every gate
// callback holds the gate strongly with copies of the runtime's identifiers.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "AutoComplete/Session/AutocompleteSessionConfiguration.h"
#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"

namespace corvaline {

class AutocompletePipeline;
class AutocompleteTelemetrySink;
class RuntimeTabCaptureGate;
class SuggestionAcceptanceToken;
class SuggestionHandoffCoordinator;
struct AutocompleteTabCaptureUpdate;
struct SuggestionAcceptanceCaptureContract;

// Only declarations of the pipeline, the gate and the hand-off here: the products' factories
// include this header, and none of them needs those classes' insides to wire one together.
class RuntimeAutocompleteLiveWiring final {
public:
    RuntimeAutocompleteLiveWiring() = delete;

    // The hand-off's and the pipeline's own closure types, spelled out (the source checks that
    // they stay the same).
    using ShouldDeferReplacementRender = std::function<bool()>;

    // The pipeline's three gate callbacks.
    struct GateCallbacks {
        std::function<void(const AutocompleteTabCaptureUpdate& update)> onTabCaptureUpdate;
        std::function<bool(const SuggestionAcceptanceCaptureContract& contract)> onExactPhysicalAcceptanceSettlement;
        std::function<bool(const SuggestionAcceptanceToken& token)> hasExactPhysicalAcceptanceOwner;
    };

    // `runtimeAdapterID` is the publisher this runtime talks to the gate as; `appBundleId` names
    // the app in diagnostics. The output executor is both renderer and injector. Without a
    // telemetry sink the pipeline counts nothing; the product runtimes' factories pass the sink
    // of the telemetry the entry gives them (RuntimeTelemetry).
    template <class OutputExecutor>
        requires std::is_base_of_v<SuggestionSurfaceRendering, OutputExecutor> &&
            std::is_base_of_v<SuggestionSurfaceInjecting, OutputExecutor>
    static std::shared_ptr<AutocompletePipeline> makeAutocompletePipeline(
        const std::string& runtimeAdapterID, const std::string& appBundleId,
        const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate, const std::shared_ptr<OutputExecutor>& outputExecutor,
        AutocompleteSessionConfiguration configuration, ShouldDeferReplacementRender shouldDeferReplacementRender,
        std::shared_ptr<AutocompleteTelemetrySink> autocompleteTelemetry = nullptr) {
        return makeAutocompletePipeline(runtimeAdapterID, appBundleId, tabCaptureGate,
                                        std::shared_ptr<SuggestionSurfaceRendering>(outputExecutor),
                                        std::shared_ptr<SuggestionSurfaceInjecting>(outputExecutor),
                                        std::move(configuration), std::move(shouldDeferReplacementRender),
                                        std::move(autocompleteTelemetry));
    }

    // Each callback acts only while `runtimeAdapterID` is the gate's active publisher; otherwise
    // it changes nothing and answers false.
    static GateCallbacks gateCallbacks(const std::string& runtimeAdapterID, const std::string& appBundleId,
                                       const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);

    // Defers a replacement render while the gate holds an acceptance the visible suggestion must
    // outlive, without asking the product; otherwise the product's closure decides.
    static ShouldDeferReplacementRender replacementRenderDeferral(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                                  ShouldDeferReplacementRender shouldDeferReplacementRender);

    // The same, for an output executor handed over as its two interfaces.
    static std::shared_ptr<AutocompletePipeline> makeAutocompletePipeline(
        const std::string& runtimeAdapterID, const std::string& appBundleId,
        const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
        std::shared_ptr<SuggestionSurfaceRendering> renderer, std::shared_ptr<SuggestionSurfaceInjecting> injector,
        AutocompleteSessionConfiguration configuration, ShouldDeferReplacementRender shouldDeferReplacementRender,
        std::shared_ptr<AutocompleteTelemetrySink> autocompleteTelemetry);

private:
    static std::shared_ptr<SuggestionHandoffCoordinator> makeSuggestionHandoff(
        std::shared_ptr<SuggestionSurfaceRendering> renderer, std::shared_ptr<SuggestionSurfaceInjecting> injector,
        const std::string& runtimeAdapterID, const std::string& appBundleId,
        const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
        ShouldDeferReplacementRender shouldDeferReplacementRender);
};

}  // namespace corvaline
