#pragma once

// The keystroke road's stack as the sources that build it and those that drive it see it: the
// parts it holds, the output executor whose hooks a test sets, and the stack's start and stop.
// KeystrokeRoadWorld.h says where each part is built.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/Concurrency/Async.h"
#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvaline {

class AcceptedSuggestionUsageRecording;
class AppKitGhostTextOverlayRenderer;
class AppState;
class AutocompletePipeline;
class EventPostAuthorizationState;
class InputController;
class InputMonitor;
class NativeAppRuntimeAdapter;
class NativeKeyboardTextInjector;
class RuntimeApp;
class RuntimeTabCaptureGate;

}  // namespace corvaline

namespace corvaline::keystroke_road {

inline constexpr const char* kAdapterID = "testSurface.nativeMac";
inline constexpr const char* kBundle = "com.apple.Notes";
inline constexpr const char* kNamespace = "testSurface";

using Adapter = NativeAppRuntimeAdapter;

class OneFieldSurfaceAdapter;
class OneAdapterInputHandler;

// Draws through the shared panel renderer at the caret and types accepted text with the keyboard
// injector, each post cleared by the authorization the pipeline hands over.
class OneFieldOutputExecutor final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
public:
    OneFieldOutputExecutor();

    const std::shared_ptr<AppKitGhostTextOverlayRenderer>& renderer() const { return renderer_; }
    // Runs at the start of every render, with the plan being drawn.
    std::function<void(const SuggestionDisplayPlan& plan)> willRender;
    // Runs before every injection is typed.
    std::function<void()> willInject;

    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override;
    Async<bool> clear(SuggestionDisplayPlan plan, std::shared_ptr<SuggestionClearCommit> commit) override;
    Async<bool> clearSuggestion(std::optional<std::string> surfaceID, std::shared_ptr<SuggestionClearCommit> commit) override;

    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
                                            SuggestionSurfaceState currentSurface,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                            std::function<bool()> shouldContinue) override;

private:
    // Hides whatever panel is on screen when it runs.
    std::function<void()> hide() const;

    std::shared_ptr<AppKitGhostTextOverlayRenderer> renderer_;
    std::shared_ptr<NativeKeyboardTextInjector> injector_;
};

// The stack, built the way a product runtime builds it, over one launched app.
struct KeystrokeRoadStack {
    int32_t process = 0;
    std::shared_ptr<RuntimeTabCaptureGate> gate;
    std::shared_ptr<OneFieldOutputExecutor> output;
    std::shared_ptr<AutocompletePipeline> autocomplete;
    std::shared_ptr<RuntimeApp> app;
    std::shared_ptr<OneFieldSurfaceAdapter> surfaceAdapter;
    std::shared_ptr<Adapter> adapter;
    std::shared_ptr<OneAdapterInputHandler> handler;
    std::shared_ptr<EventPostAuthorizationState> eventPostAuthorization;
    std::shared_ptr<InputMonitor> monitor;
    std::shared_ptr<InputController> controller;
    std::shared_ptr<AppState> appState;

    KeystrokeRoadStack(int32_t processIdentifier, std::shared_ptr<const AXReading<AXUIElement>> reader,
                       std::shared_ptr<AcceptedSuggestionUsageRecording> usageRecorder);

    // Starts the input controller with the app in front, the app state as its run state and not
    // paused by the user; stops it.
    Async<void> start();
    Async<void> stop();
};

// Forgets the model's idle preparation between desks, so that none carries over to the next.
void resetIdleModelPreparationForTesting();

}  // namespace corvaline::keystroke_road
