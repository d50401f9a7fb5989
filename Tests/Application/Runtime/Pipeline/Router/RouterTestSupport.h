#pragma once

// A recording fake runtime adapter (scripted decisions, every call recorded with its context in
// one log shared by all adapters, asynchronous calls that can be held until released, and an
// optional browser-routing form), and a router over Slack, Teams, ChatGPT, Gmail and Google Docs
// fakes with the real Tab capture gate, on the test executor and a fresh simulated desktop.

#include "Application/Runtime/Pipeline/Router/RuntimeBrowserRoutingAdapter.h"
#include "Application/Runtime/Pipeline/Router/RuntimePipelineRouter.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "SurfaceAdapters/Browser/BrowserHostObservationProvider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {

using Decision = RuntimeAdapterRoutingDecision;

inline const std::string slackBundle = "com.tinyspeck.slackmacgap";
inline const std::string teamsBundle = "com.microsoft.teams2";
inline const std::string chromeBundle = "com.google.Chrome";
inline constexpr int32_t slackProcess = 4101;
inline constexpr int32_t teamsProcess = 4102;

using CallLog = std::vector<std::string>;

struct RecordedReset {
    std::optional<std::string> surfaceID;
    RuntimeResetContext context;
};

template <class Base>
class RecordingAdapterCore : public Base {
public:
    using Reset = RecordedReset;

    RecordingAdapterCore(std::string identifier, std::string bundleId, std::shared_ptr<CallLog> log)
        : identifier_(std::move(identifier)), bundleId_(std::move(bundleId)), log_(std::move(log)) {}

    // Scripted answers; an absent decision takes the interface's default.
    std::optional<Decision> keyDecision;
    std::optional<Decision> pointerDecision;
    std::optional<Decision> refreshDecision;
    bool supportsPretyping = true;
    uint64_t pretypingDelay = 0;
    uint64_t retryDelay = 0;
    RuntimePretypingRouteAcquisitionState acquisitionState = RuntimePretypingRouteAcquisitionState::notApplicable;
    bool capturesPreRoutingDrags = false;
    std::optional<int32_t> protectedProcess;
    // While true, the call waits for release().
    bool holdResets = false;
    bool holdHandles = false;
    bool holdClears = false;

    // What arrived.
    std::vector<RuntimeResetContext> cancellations;
    std::vector<Reset> resets;
    std::vector<KeystrokeEvent> handled;
    std::vector<PointerEventObservation> pointerEvents;
    std::vector<PointerEventObservation> hostDrags;
    std::vector<RuntimeSurfaceProofRefresh> refreshes;
    int clears = 0;
    int resolutions = 0;

    void release() {
        auto held = std::exchange(held_, {});
        for (auto& continuation : held) continuation.resume();
    }
    size_t heldCount() const { return held_.size(); }
    std::vector<std::string> cancellationReasons() const {
        std::vector<std::string> reasons;
        for (const auto& context : cancellations) reasons.push_back(context.diagnosticReason);
        return reasons;
    }

    std::string runtimeAdapterID() const override { return identifier_; }
    bool supportsPretypingSurfaceAcquisition() const override { return supportsPretyping; }
    uint64_t pretypingSurfaceAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh&) const override {
        return pretypingDelay;
    }
    uint64_t pretypingRouteAcquisitionRetryDelayNanoseconds(const RuntimeSurfaceProofRefresh&) const override {
        return retryDelay;
    }
    RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(const RuntimeSurfaceProofRefresh&) const override {
        return acquisitionState;
    }
    bool supportsPreRoutingHostDeliveredPointerDragCapture() const override { return capturesPreRoutingDrags; }
    std::optional<int32_t> protectedInteractionTargetProcessIdentifier() const override { return protectedProcess; }
    bool canHandle(const std::string& targetBundleId) const override { return targetBundleId == bundleId_; }

    using Base::routingDecision;
    Decision routingDecision(const KeystrokeEvent& event, const std::string& bundleId) const override {
        return keyDecision.value_or(Base::routingDecision(event, bundleId));
    }
    Decision routingDecision(const PointerEventObservation& event, const std::string& bundleId) const override {
        return pointerDecision.value_or(Base::routingDecision(event, bundleId));
    }
    Decision routingDecision(const RuntimeSurfaceProofRefresh& refresh, const std::string& bundleId) const override {
        return refreshDecision.value_or(Base::routingDecision(refresh, bundleId));
    }

    Async<void> handle(KeystrokeEvent event, std::optional<SuggestionOpportunity>, std::string) override {
        record("handle " + event.characters.value_or("?"));
        handled.push_back(event);
        if (holdHandles) co_await hold();
    }
    Async<void> observePointerEvent(PointerEventObservation event, std::string) override {
        record("pointer " + std::string(name(event.phase)) + " g" + std::to_string(event.gestureIdentifier));
        pointerEvents.push_back(std::move(event));
        co_return;
    }
    void observeHostDeliveredPointerDrag(const PointerEventObservation& event, const std::string&) override {
        record("hostDrag g" + std::to_string(event.gestureIdentifier));
        hostDrags.push_back(event);
    }
    void inputResolutionDidComplete(const KeystrokeEvent&, const std::string&) override { ++resolutions; }
    Async<void> refreshSurfaceProof(RuntimeSurfaceProofRefresh refresh) override {
        record("refresh " + std::string(name(refresh.reason())));
        refreshes.push_back(std::move(refresh));
        co_return;
    }
    Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay() override {
        record("clear");
        ++clears;
        if (holdClears) co_await hold();
        co_return RuntimePhysicalSuggestionClearSettlement::cleared;
    }
    void cancelPendingWork(const std::string& reason) override {
        cancelPendingWork(RuntimeResetContext::legacy(reason));
    }
    void cancelPendingWork(const RuntimeResetContext& context) override {
        record("cancel " + context.diagnosticReason);
        cancellations.push_back(context);
    }
    Async<void> reset(std::optional<std::string> surfaceID, std::string reason) override {  // NOLINT(bugprone-use-after-move): clang-tidy 14 misreads the coroutine's parameter copies
        const auto context = RuntimeResetContext::legacy(std::move(reason));
        // NOLINTNEXTLINE(bugprone-use-after-move): the same misreading, reported at the co_await
        co_await reset(std::move(surfaceID), context);
    }
    Async<void> reset(std::optional<std::string> surfaceID, RuntimeResetContext context) override {
        record("reset " + context.diagnosticReason);
        resets.push_back(Reset{surfaceID, context});
        if (holdResets) co_await hold();
        record("reset done");
    }

protected:
    void record(const std::string& line) { log_->push_back(identifier_ + " " + line); }

private:
    Async<void> hold() {
        auto park = [this](Continuation<void> continuation) { held_.push_back(std::move(continuation)); };
        co_await withContinuation<void>(park);
    }

    std::string identifier_;
    std::string bundleId_;
    std::shared_ptr<CallLog> log_;
    std::vector<Continuation<void>> held_;
};

class RecordingAdapter final : public RecordingAdapterCore<RuntimeAdapter> {
public:
    using RecordingAdapterCore::RecordingAdapterCore;
};

// A browser product: claims the pages whose URL contains `claimedURLPart` unless a decision is
// scripted for it, and keeps what it was bound to.
class RecordingBrowserAdapter final : public RecordingAdapterCore<RuntimeBrowserRoutingAdapter> {
public:
    RecordingBrowserAdapter(std::string identifier, std::string bundleId, std::string claimedURLPart,
                            std::shared_ptr<CallLog> log)
        : RecordingAdapterCore(std::move(identifier), std::move(bundleId), std::move(log)),
          claimedURLPart_(std::move(claimedURLPart)) {}

    std::optional<Decision> pageDecision;
    // Runs while the adapter decides on a page, as if the user acted meanwhile.
    std::function<void()> onPageDecision;
    std::optional<RuntimeBrowserRouteSnapshot> bound;
    int bindings = 0;

    void bindBrowserHostObservation(const RuntimeBrowserRouteSnapshot& snapshot) override {
        bound = snapshot;
        ++bindings;
    }
    void clearBrowserHostObservation() override { bound.reset(); }

    using RecordingAdapterCore::routingDecision;
    Decision routingDecision(const KeystrokeEvent&, const std::string&, const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return decide(snapshot);
    }
    Decision routingDecision(const RuntimeSurfaceProofRefresh&, const std::string&,
                             const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return decide(snapshot);
    }
    Decision routingDecision(const PointerEventObservation&, const std::string&,
                             const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return decide(snapshot);
    }

private:
    Decision decide(const RuntimeBrowserRouteSnapshot& snapshot) const {
        if (onPageDecision) onPageDecision();
        if (pageDecision) return *pageDecision;
        const auto availability = snapshot.availability();
        const auto* available = availability.as<RuntimeBrowserRouteAvailability::Available>();
        return available && available->url.find(claimedURLPart_) != std::string::npos ? Decision::handle : Decision::skip;
    }

    std::string claimedURLPart_;
};

inline std::filesystem::path routerFixture(std::string_view name) {
    return std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility" / name;
}

class RouterTest : public ::testing::Test {
protected:
    RouterTest() {
        desktop.reset();
        BrowserHostObservationProvider::resetChromiumActivationState();
    }
    ~RouterTest() override {
        slack->holdResets = slack->holdHandles = slack->holdClears = false;
        teams->holdResets = teams->holdHandles = teams->holdClears = false;
        for (auto* browser : {chatGPT.get(), docs.get(), gmail.get()}) {
            browser->holdResets = browser->holdHandles = browser->holdClears = false;
        }
        releaseAll();
        executor.runUntilIdle();
        BrowserHostObservationProvider::resetChromiumActivationState();
        desktop.reset();
    }

    TestExecutor executor;
    desktop::SimulatedDesktop& desktop = desktop::SimulatedDesktop::shared();
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
    std::shared_ptr<RecordingAdapter> slack = std::make_shared<RecordingAdapter>("slack.nativeMac", slackBundle, log);
    std::shared_ptr<RecordingAdapter> teams = std::make_shared<RecordingAdapter>("teams.nativeMac", teamsBundle, log);
    std::shared_ptr<RecordingBrowserAdapter> chatGPT =
        std::make_shared<RecordingBrowserAdapter>("chatgpt.chrome", chromeBundle, "chatgpt.com", log);
    std::shared_ptr<RecordingBrowserAdapter> docs =
        std::make_shared<RecordingBrowserAdapter>("googleDocs.chrome", chromeBundle, "docs.google.com", log);
    std::shared_ptr<RecordingBrowserAdapter> gmail =
        std::make_shared<RecordingBrowserAdapter>("gmail.chrome", chromeBundle, "mail.google.com", log);
    // The delays the router's retry sleeper was asked for; it sleeps on virtual time.
    std::vector<uint64_t> sleeps;
    std::shared_ptr<RuntimePipelineRouter> router = std::make_shared<RuntimePipelineRouter>(
        std::vector<std::shared_ptr<RuntimeAdapter>>{slack, teams, chatGPT, docs, gmail}, gate,
        [this](uint64_t nanoseconds) -> Async<bool> {
            sleeps.push_back(nanoseconds);
            return sleepFor(std::chrono::nanoseconds(nanoseconds));
        });

    // Lets every held call go, repeatedly, until nothing is left waiting.
    void releaseAll() {
        for (int round = 0; round < 8; ++round) {
            slack->release();
            teams->release();
            chatGPT->release();
            docs->release();
            gmail->release();
            executor.runUntilIdle();
        }
    }

    // Starts an operation as the gateway does and runs the executor until idle.
    Task<void> run(std::function<Async<void>()> operation) {
        auto task = Task<void>::start([operation = std::move(operation)]() -> Async<void> { co_await operation(); });
        executor.runUntilIdle();
        return task;
    }
    Task<void> type(char character, std::optional<std::string> bundleId, std::optional<int32_t> process) {
        return run([this, character, bundleId, process] { return router->handle(key(character, process), std::nullopt, bundleId); });
    }
    Task<void> point(PointerEventPhase phase, std::optional<std::string> bundleId, std::optional<int32_t> process,
                     uint64_t gesture) {
        return run([this, phase, bundleId, process, gesture] {
            return router->observePointerEvent(pointer(phase, process, gesture), bundleId);
        });
    }
    Task<void> refresh(RuntimeSurfaceProofRefresh request) {
        return run([this, request] { return router->refreshSurfaceProof(request); });
    }

public:
    static KeystrokeEvent key(char character, std::optional<int32_t> process) {
        KeystrokeEvent event;
        event.targetProcessIdentifier = process;
        event.keyCode = static_cast<uint16_t>(100 + character);
        event.characters = std::string(1, character);
        event.type = KeystrokeType::character(std::string(1, character));
        return event;
    }
    static PointerEventObservation pointer(PointerEventPhase phase, std::optional<int32_t> process, uint64_t gesture) {
        return PointerEventObservation(phase, process, PointerEventButton::primary, false, 1, 0, gesture, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt);
    }
    static RuntimeSurfaceProofRefresh refreshRequest(
        RuntimeSurfaceProofRefreshReason reason, std::optional<std::string> bundleId, std::optional<int32_t> process,
        bool allowsActivation = false, bool pretyping = false,
        RuntimeSurfaceProofRefreshOrigin origin = RuntimeSurfaceProofRefreshOrigin::independent()) {
        return RuntimeSurfaceProofRefresh(reason, std::move(origin), std::move(bundleId), process, allowsActivation,
                                          pretyping, std::nullopt, std::nullopt, std::nullopt);
    }

protected:
    // The two-window Chrome: Docs behind, Gmail in front with its composer focused.
    int32_t launchChrome() { return desktop.launch(routerFixture("Chrome/two-windows-docs-and-gmail.json")); }
    std::shared_ptr<ax::SimulatedAccessibilityHost> host() const { return desktop.accessibility(); }
    void setPageURL(int32_t pid, std::string_view page, std::optional<std::string> url) {
        host()->modifyElement(pid, page, [&](ax::SimulatedElement& element) {
            element.attributes.erase("AXURL");
            if (url) element.attributes.emplace("AXURL", ax::Answer::of(ax::Value::url(*url)));
        });
    }
    void focus(int32_t pid, std::string_view window, std::string_view element) {
        host()->setAttribute(pid, "application", "AXFocusedWindow", ax::Answer::of(ax::Value::element(host()->element(pid, window))));
        host()->setAttribute(pid, "application", "AXFocusedUIElement",
                             ax::Answer::of(ax::Value::element(host()->element(pid, element))));
    }
    void removeFocusedWindow(int32_t pid) {
        host()->modifyElement(pid, "application", [](ax::SimulatedElement& element) {
            element.attributes.erase("AXFocusedWindow");
        });
    }
};

}  // namespace corvaline::testing
