#pragma once

// One supported app on the simulated desktop, served by the system's real input road: the input
// monitor and its tap thread, the Tab capture gate, the input controller, one native app runtime
// adapter over the live-wired pipeline stack, the ghost-text panel and the keyboard injector.
// Only the product is the test's own: a one-field contract, a surface adapter that reads the
// field through the live accessibility reader, and a handler that stands in for the router.
// Free of the test framework, so the keystroke-road benchmark builds the same world.

#include "Accessibility/LiveAXReader.h"
#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/Runtime/Pipeline/LocalAutocompleteModelExecutor.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Runtime/Pipeline/RuntimeInputEventHandling.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/Pipeline/RuntimeTabCaptureGate.h"
#include "Application/UI/State/AppState.h"
#include "InputEvents/Implementation/EventPostAuthorizationState.h"
#include "InputEvents/Implementation/InputMonitor.h"
#include "Pipelines/Common/WritingAutocompleteRuntimePipeline.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Core/Identifiers.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Model/InferenceBackend.h"
#include "RuntimeAdapters/Common/NativeAppRuntimeAdapter.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/Common/Output/NativeMacGhostTextDisplaying.h"
#include "SurfaceAdapters/Common/Output/NativeMacOutputExecutorTemplate.h"
#include "SurfaceAdapters/Common/Overlay/AppKitGhostTextOverlayRenderer.h"
#include "WritingAdapters/PlainTextWritingAdapter.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvaline::keystroke_road {

inline constexpr const char* kAdapterID = "testSurface.nativeMac";
inline constexpr const char* kBundle = "com.apple.Notes";
inline constexpr const char* kNamespace = "testSurface";

inline std::filesystem::path oneFieldFixture(const std::filesystem::path& fixtures) {
    return fixtures / "Accessibility" / "TestSurface" / "one-field.json";
}

// The product's view of the field: which field it is and what the writer has typed.
struct OneFieldContract {
    std::string surfaceID;
    std::string draft;
    bool operator==(const OneFieldContract&) const = default;
};

using Contracts = SurfaceContracts<OneFieldContract>;
using Adapter = NativeAppRuntimeAdapter;
using Pipeline = WritingAutocompleteRuntimePipeline;

// Reads the focused field through the given reader with a fixed set of requests: the focused element, its value, its
// selected range, the bounds of the caret range and its frame (position and size). The font is
// the one the app draws the field in; the field does not report it.
class OneFieldSurfaceAdapter final {
public:
    static constexpr float timeout = 0.25f;

    explicit OneFieldSurfaceAdapter(std::shared_ptr<const AXReading<AXUIElement>> reader) : reader_(std::move(reader)) {}

    // "testSurface:" and the stable hash of the process and the field's identity, joined by U+001F.
    static std::string surfaceID(int32_t processIdentifier, std::string_view fieldIdentity) {
        std::string joined = std::to_string(processIdentifier);
        joined.push_back('\x1F');
        joined.append(fieldIdentity);
        return "testSurface:" + lowerHex64(fnv1a64(joined));
    }

    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId) const {
        if (!root) return std::nullopt;
        const auto field = reader_->elementAttribute("AXFocusedUIElement", *root, timeout);
        if (!field) return std::nullopt;
        const auto value = reader_->stringAttribute("AXValue", *field, timeout);
        const auto selection = reader_->textRangeAttribute("AXSelectedTextRange", *field, timeout);
        if (!value || !selection) return std::nullopt;
        const auto identity = reader_->stableIdentity(*field);
        if (!identity) return std::nullopt;
        SuggestionSurfaceState surface{.surfaceID = surfaceID(root->processIdentifier(), *identity),
                                       .revisionId = revisionId,
                                       .surroundingContextObservationRevision = std::nullopt,
                                       .draft = *value,
                                       .placementReadiness = SuggestionPlacementReadiness::definitiveUnavailable(),
                                       .canInject = false,
                                       .proofKind = SuggestionSurfaceProofKind::live,
                                       .projectionBaseDraft = std::nullopt};
        // Only a caret at the end of the text is offered a continuation.
        const auto length = static_cast<int64_t>(text::utf16Length(*value));
        if (selection->length != 0 || selection->location != length) return surface;
        const auto caret = reader_->boundsForTextRange(*selection, *field, timeout);
        const auto frame = reader_->frame(*field, timeout);
        if (!caret || !frame) {
            surface.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
            return surface;
        }
        const SuggestionRect composeFrame{frame->origin.x, frame->origin.y, frame->size.width, frame->size.height};
        const SuggestionRect caretRect{caret->origin.x, caret->origin.y, caret->size.width, caret->size.height};
        surface.placementReadiness = SuggestionPlacementReadiness::ready(SuggestionPlacement{
            .composeFrame = composeFrame,
            .caretRect = caretRect,
            .remainingInlineWidth = composeFrame.x + composeFrame.width - (caretRect.x + caretRect.width),
            .lineHeight = caretRect.height,
            .fontName = "Helvetica",
            .fontSize = 13,
        });
        surface.canInject = true;
        return surface;
    }

    std::optional<Contracts> surfaceContracts(const std::optional<AXUIElement>& root, uint64_t revisionId) const {
        auto surface = suggestionSurfaceState(root, revisionId);
        if (!surface) return std::nullopt;
        OneFieldContract product{.surfaceID = surface->surfaceID, .draft = surface->draft};
        return Contracts{.product = std::move(product), .suggestionSurface = std::move(*surface)};
    }

private:
    std::shared_ptr<const AXReading<AXUIElement>> reader_;
};

// The field's text with nothing before it, through the plain-text writing adapter: the whole of it
// is the writer's own text, in the prompt as in the draft.
inline WritingAutocompleteContract oneFieldWritingContract(const RuntimeSurfaceContracts& contracts) {
    const std::string& draft = productContract<OneFieldContract>(contracts).draft;
    return PlainTextWritingAdapter().autocompleteContract(PlainTextProductWritingContract{
        .surfaceID = contracts.suggestionSurface.surfaceID,
        .revisionId = contracts.suggestionSurface.revisionId,
        .surroundingContextObservationRevision = contracts.suggestionSurface.surroundingContextObservationRevision,
        .context = "",
        .contextBoundary = "",
        .userContext = draft,
        .userDraft = draft,
    });
}

// Draws through the shared panel renderer at the caret and types accepted text with the keyboard
// injector, each post cleared by the authorization the pipeline hands over.
class OneFieldOutputExecutor final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
public:
    OneFieldOutputExecutor()
        : renderer_(AppKitGhostTextOverlayRenderer::make(AppKitGhostTextOverlayRenderer::Configuration{
              .diagnosticScope = {.eventName = "testSurfaceGhostText", .subsystem = kNamespace, .appBundleId = kBundle},
              .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
          })),
          injector_(std::make_shared<NativeKeyboardTextInjector>()) {}

    const std::shared_ptr<AppKitGhostTextOverlayRenderer>& renderer() const { return renderer_; }
    // Runs at the start of every render, with the plan being drawn.
    std::function<void(const SuggestionDisplayPlan& plan)> willRender;
    // Runs before every injection is typed.
    std::function<void()> willInject;

    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override {
        if (willRender) willRender(plan);
        const auto* ready = surfaceProof.placementReadiness.as<SuggestionPlacementReadiness::Ready>();
        if (!ready) co_return commit->reject(SuggestionRenderRejectionReason::missingPlacement(), hide());
        auto show = AppKitRendererGhostTextOverlaySteps::prepareShow(*renderer_, plan.suggestionText(), ready->placement);
        if (!show) co_return commit->reject(SuggestionRenderRejectionReason::overlayRejected(), hide());
        co_return commit->show(surfaceProof, *show, hide());
    }
    Async<bool> clear(SuggestionDisplayPlan, std::shared_ptr<SuggestionClearCommit> commit) override {
        co_return commit->perform(hide());
    }
    Async<bool> clearSuggestion(std::optional<std::string>, std::shared_ptr<SuggestionClearCommit> commit) override {
        co_return commit->perform(hide());
    }

    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection, SuggestionSurfaceState,
                                            SuggestionSurfaceState,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                            std::function<bool()> shouldContinue) override {
        if (willInject) willInject();
        if (!postAuthorization || !shouldContinue()) {
            co_return SuggestionInjectionResult::notAttempted("acceptanceInvalidatedBeforePost");
        }
        co_return NativeMacOutputSteps::post(injection.textToInject(), *injector_, *postAuthorization,
                                             NativeMacKeyboardPost{}, nullptr);
    }

private:
    // Hides whatever panel is on screen when it runs.
    std::function<void()> hide() const {
        return [renderer = renderer_] { AppKitRendererGhostTextOverlaySteps::prepareHide(*renderer)(); };
    }

    std::shared_ptr<AppKitGhostTextOverlayRenderer> renderer_;
    std::shared_ptr<NativeKeyboardTextInjector> injector_;
};

// The router's part for one app: makes its adapter the gate's publisher when input reaches it
// and forwards everything to it.
class OneAdapterInputHandler final : public RuntimeInputEventHandling {
public:
    OneAdapterInputHandler(std::shared_ptr<Adapter> adapter, std::shared_ptr<RuntimeTabCaptureGate> gate)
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
        if (!targetBundleId || !adapter_->canHandle(*targetBundleId)) co_return;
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
        if (targetBundleId && adapter_->canHandle(*targetBundleId)) adapter_->inputResolutionDidComplete(event, *targetBundleId);
    }
    Async<void> refreshSurfaceProof(RuntimeSurfaceProofRefresh refresh) override {
        if (!refresh.targetBundleId() || !adapter_->canHandle(*refresh.targetBundleId())) co_return;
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
    std::shared_ptr<Adapter> adapter_;
    std::shared_ptr<RuntimeTabCaptureGate> gate_;
};

// The stack, built the way a product runtime builds it, over one launched app.
struct KeystrokeRoadStack {
    int32_t process = 0;
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
    std::shared_ptr<OneFieldOutputExecutor> output = std::make_shared<OneFieldOutputExecutor>();
    std::shared_ptr<AutocompletePipeline> autocomplete;
    std::shared_ptr<Pipeline> pipeline;
    std::shared_ptr<OneFieldSurfaceAdapter> surfaceAdapter;
    std::shared_ptr<Adapter> adapter;
    std::shared_ptr<OneAdapterInputHandler> handler;
    std::shared_ptr<EventPostAuthorizationState> eventPostAuthorization = std::make_shared<EventPostAuthorizationState>(
        [] { return true; }, [] { return true; }, std::vector<std::string>{});
    std::shared_ptr<InputMonitor> monitor = std::make_shared<InputMonitor>(eventPostAuthorization);
    std::shared_ptr<InputController> controller;
    std::shared_ptr<AppState> appState = std::make_shared<AppState>();

    KeystrokeRoadStack(int32_t processIdentifier, std::shared_ptr<const AXReading<AXUIElement>> reader,
                       std::shared_ptr<AcceptedSuggestionUsageRecording> usageRecorder)
        : process(processIdentifier), surfaceAdapter(std::make_shared<OneFieldSurfaceAdapter>(std::move(reader))) {
        autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
            kAdapterID, kBundle, gate, output, AutocompleteSessionConfiguration(5, 4), [] { return false; });
        pipeline = std::make_shared<Pipeline>(
            autocomplete, std::string(kBundle), kNamespace,
            [](const RuntimeSurfaceContracts& contracts, const std::optional<SuggestionInteraction>&) {
                return oneFieldWritingContract(contracts);
            });
        adapter = Adapter::make(Adapter::Arguments{
            .runtimeAdapterID = kAdapterID,
            .appBundleId = kBundle,
            .diagnosticNamespace = kNamespace,
            .pipeline = pipeline,
            .tabCaptureGate = gate,
            .rootProvider = [](int32_t pid) -> std::optional<AXUIElement> { return AXUIElement::application(pid); },
            .contractsReader = [surfaceAdapter = surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
                return runtimeSurfaceContracts(surfaceAdapter->surfaceContracts(root, revisionId));
            },
            .suggestionSurfaceReader = [surfaceAdapter = surfaceAdapter](const std::optional<AXUIElement>& root,
                                                                         uint64_t revisionId) {
                return surfaceAdapter->suggestionSurfaceState(root, revisionId);
            },
            .acceptedSuggestionUsageRecorder = std::move(usageRecorder),
        });
        handler = std::make_shared<OneAdapterInputHandler>(adapter, gate);
        controller = InputController::make(monitor, handler, gate, [] { return InputEventAccessProbeReport{}; });
    }
};

// Lets a real backend be asked, and answers who asked it what.
class RecordingBackend final : public InferenceBackend {
public:
    explicit RecordingBackend(std::shared_ptr<InferenceBackend> backend) : backend_(std::move(backend)) {}

    std::vector<InferenceExecutionRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    InferenceBackendLoadResult load() override { return backend_->load(); }
    void unload() override { backend_->unload(); }
    std::unique_ptr<InferenceBackendGeneration> beginGeneration(const InferenceExecutionRequest& request) override {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        return backend_->beginGeneration(request);
    }
    void preserveCache(const InferenceExecutionCancellationID& id) override { backend_->preserveCache(id); }
    void invalidateCache(const std::optional<InferenceExecutionCancellationID>& id) override { backend_->invalidateCache(id); }
    void prewarm() override { backend_->prewarm(); }

private:
    std::shared_ptr<InferenceBackend> backend_;
    mutable std::mutex mutex_;
    std::vector<InferenceExecutionRequest> requests_;
};

}  // namespace corvaline::keystroke_road
