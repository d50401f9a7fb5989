#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteLiveWiring.h"

#include <type_traits>
#include <utility>

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Application/Runtime/Pipeline/TextMeasurement/AppKitAutocompleteTextMeasurer.h"
#include "Application/Runtime/Telemetry/AutocompleteTelemetrySink.h"
#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"
#include "Application/Runtime/Pipeline/Engine/LocalAutocompleteModelExecutor.h"
#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "SurfaceAdapters/Projection/SurfaceAdapterSuggestionSurfaceProjector.h"

namespace corvaline {

static_assert(std::is_same_v<RuntimeAutocompleteLiveWiring::ShouldDeferReplacementRender,
                             SuggestionHandoffCoordinator::ShouldDeferReplacementRender>);
static_assert(std::is_same_v<decltype(RuntimeAutocompleteLiveWiring::GateCallbacks::onTabCaptureUpdate),
                             AutocompletePipeline::TabCaptureUpdateHandler>);
static_assert(std::is_same_v<decltype(RuntimeAutocompleteLiveWiring::GateCallbacks::onExactPhysicalAcceptanceSettlement),
                             AutocompletePipeline::ExactPhysicalAcceptanceSettlementApplier>);
static_assert(std::is_same_v<decltype(RuntimeAutocompleteLiveWiring::GateCallbacks::hasExactPhysicalAcceptanceOwner),
                             AutocompletePipeline::ExactPhysicalAcceptanceOwnerValidator>);

RuntimeAutocompleteLiveWiring::GateCallbacks RuntimeAutocompleteLiveWiring::gateCallbacks(
    const std::string& runtimeAdapterID, const std::string& appBundleId,
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    // The gate's publisher-checked forms: each asks for the active publisher and acts under the
    // same lock acquisition.
    auto onTabCaptureUpdate = [gate = tabCaptureGate, publisher = runtimeAdapterID,
                               bundle = appBundleId](const AutocompleteTabCaptureUpdate& update) {
        using Update = AutocompleteTabCaptureUpdate;
        if (const auto* available = std::get_if<Update::Available>(&update.value)) {
            gate->setVisibleAcceptanceAvailable(available->contract, bundle, publisher);
        } else if (const auto* settle = std::get_if<Update::SettleExactPhysicalAcceptance>(&update.value)) {
            gate->settleExactPhysicalAcceptance(settle->contract, bundle, publisher);
        } else if (std::holds_alternative<Update::SwallowUntilNextState>(update.value)) {
            gate->swallowPlainTabsUntilCaptureStateChanges(publisher);
        } else if (std::holds_alternative<Update::PrepareReplacementAndSwallowUntilNextState>(update.value)) {
            gate->prepareReplacementAndSwallowPlainTabs(publisher);
        } else if (std::holds_alternative<Update::RevokeAndSwallowUntilNextState>(update.value)) {
            gate->revokeVisibleAcceptanceAndSwallowPlainTabs(publisher);
        } else if (std::holds_alternative<Update::Unavailable>(update.value)) {
            gate->setVisibleAcceptanceAvailable(std::nullopt, bundle, publisher);
        }
        // `unchanged` leaves the gate alone.
    };
    auto onExactPhysicalAcceptanceSettlement = [gate = tabCaptureGate, publisher = runtimeAdapterID,
                                                bundle = appBundleId](const SuggestionAcceptanceCaptureContract& contract) {
        return gate->settleExactPhysicalAcceptance(contract, bundle, publisher);
    };
    auto hasExactPhysicalAcceptanceOwner = [gate = tabCaptureGate,
                                            publisher = runtimeAdapterID](const SuggestionAcceptanceToken& token) {
        return gate->hasExactPhysicalAcceptanceOwner(token, publisher);
    };
    return GateCallbacks{.onTabCaptureUpdate = std::move(onTabCaptureUpdate),
                         .onExactPhysicalAcceptanceSettlement = std::move(onExactPhysicalAcceptanceSettlement),
                         .hasExactPhysicalAcceptanceOwner = std::move(hasExactPhysicalAcceptanceOwner)};
}

RuntimeAutocompleteLiveWiring::ShouldDeferReplacementRender RuntimeAutocompleteLiveWiring::replacementRenderDeferral(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate, ShouldDeferReplacementRender shouldDeferReplacementRender) {
    return [gate = tabCaptureGate, product = std::move(shouldDeferReplacementRender)] {
        // A captured or not yet posted acceptance still needs the visible suggestion.
        if (gate->requiresPhysicalDisplayDeferral()) return true;
        return product ? product() : false;
    };
}

std::shared_ptr<SuggestionHandoffCoordinator> RuntimeAutocompleteLiveWiring::makeSuggestionHandoff(
    std::shared_ptr<SuggestionSurfaceRendering> renderer, std::shared_ptr<SuggestionSurfaceInjecting> injector,
    const std::string& runtimeAdapterID, const std::string& appBundleId,
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate, ShouldDeferReplacementRender shouldDeferReplacementRender) {
    auto claimProvider = [gate = tabCaptureGate] { return gate->capturePhysicalDisplayClaim(); };
    auto committer = [gate = tabCaptureGate, publisher = runtimeAdapterID, bundle = appBundleId](
                         const SuggestionPhysicalDisplayClaim& claim,
                         const std::optional<SuggestionAcceptanceCaptureContract>& nextVisibleCapture,
                         const SuggestionHandoffCoordinator::PhysicalDisplayMutation& mutation) {
        return gate->commitPhysicalDisplayChange(claim, nextVisibleCapture, publisher, bundle,
                                                 [&mutation] { return mutation(); });
    };
    auto refusal = [gate = tabCaptureGate, publisher = runtimeAdapterID] {
        return gate->refusesEveryPhysicalDisplayChange(publisher);
    };
    return SuggestionHandoffCoordinator::make(
        std::move(renderer), std::move(injector),
        replacementRenderDeferral(tabCaptureGate, std::move(shouldDeferReplacementRender)), std::move(claimProvider),
        std::move(committer), std::move(refusal));
}

std::shared_ptr<AutocompletePipeline> RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
    const std::string& runtimeAdapterID, const std::string& appBundleId,
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate, std::shared_ptr<SuggestionSurfaceRendering> renderer,
    std::shared_ptr<SuggestionSurfaceInjecting> injector, AutocompleteSessionConfiguration configuration,
    ShouldDeferReplacementRender shouldDeferReplacementRender, std::shared_ptr<AutocompleteTelemetrySink> autocompleteTelemetry) {
    if (!autocompleteTelemetry) autocompleteTelemetry = std::make_shared<NoOpAutocompleteTelemetrySink>();
    auto modelExecutor = std::make_shared<LocalAutocompleteModelExecutor>(ApplicationModelEngine::selection(), appBundleId);
    std::shared_ptr<SuggestionHandoffCoordinator> handoff =
        makeSuggestionHandoff(std::move(renderer), std::move(injector), runtimeAdapterID, appBundleId, tabCaptureGate,
                              std::move(shouldDeferReplacementRender));
    GateCallbacks callbacks = gateCallbacks(runtimeAdapterID, appBundleId, tabCaptureGate);
    auto projector = [](const SuggestionSurfaceState& surface, const std::string& acceptedText) {
        return SurfaceAdapterSuggestionSurfaceProjector::projectAcceptedText(acceptedText, surface);
    };
    auto measurer = std::make_shared<AppKitAutocompleteTextMeasurer>();
    return std::make_shared<AutocompletePipeline>(
        std::move(measurer), std::move(configuration),
        AutocompletePipeline::Collaborators{
            .modelExecutor = std::move(modelExecutor),
            .suggestionHandoff = std::move(handoff),
            .acceptedSurfaceProjector = std::move(projector),
            .onTabCaptureUpdate = std::move(callbacks.onTabCaptureUpdate),
            .onExactPhysicalAcceptanceSettlement = std::move(callbacks.onExactPhysicalAcceptanceSettlement),
            .hasExactPhysicalAcceptanceOwner = std::move(callbacks.hasExactPhysicalAcceptanceOwner),
            .onModelExecutionCompleted = nullptr,
            .autocompleteTelemetry = std::move(autocompleteTelemetry),
            .diagnosticAppBundleId = appBundleId,
            .stableWritingProjectionMaximumAgeNanoseconds =
                AutocompletePipeline::defaultStableWritingProjectionMaximumAgeNanoseconds,
            .uptimeNanoseconds = nullptr,
        });
}

}  // namespace corvaline
