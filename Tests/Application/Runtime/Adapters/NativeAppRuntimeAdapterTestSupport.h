#pragma once

// One app's runtime as the application builds it, on virtual time: the pipeline stack of the
// live wiring over an output executor that draws at once and types through the post
// authorization it is given, the scripted engine behind the application's model selection, the
// real Tab capture gate with a fake event tap, readers that count their calls, and the simulated
// desktop's front application.

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Adapters/RuntimeAXProcessTarget.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"
#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteLiveWiring.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Tests/Application/Runtime/App/TestRuntimeApp.h"
#include "Tests/Application/Runtime/Pipeline/ForwardingEngine.h"
#include "Tests/Application/Runtime/Pipeline/Engine/ModelExecutorTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/PipelineTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"
#include "Tests/Main/Settle.h"

namespace corvaline {

// Counters set close to where they wrap.
struct NativeAppRuntimeAdapterTestAccess {
    static void setCounters(NativeAppRuntimeAdapter& adapter, uint64_t generation, uint64_t revisionId) {
        adapter.lifecycle_.generation_ = generation;
        adapter.revisionId_ = revisionId;
    }
};

}  // namespace corvaline

namespace corvaline::native_app_testing {

struct NoteContract {
    std::string label;
    bool operator==(const NoteContract&) const = default;
};

using Adapter = NativeAppRuntimeAdapter;
using Outcome = Adapter::TabAcceptanceOutcome;
using Resolution = NativeAppTextMutationProjectionResolution;
using Policy = NativeAppBufferedTabRepeatAcceptancePolicy;
using Phase = PretypingWritingContextBoundaryPhase;

inline constexpr const char* kAdapterID = "notes.nativeMac";
inline constexpr const char* kBundle = "com.apple.Notes";

// The fence's tables are process-wide: every test serves a process of its own.
inline int32_t freshProcess() {
    static std::atomic<int32_t> next{880000};
    return next++;
}

// Draws and clears at once (as the pipeline tests' executor does) and types through the post
// authorization: one keyboard event per accepted text, posted only when the authorization lets
// it, recorded with the destination it names.
class PostingOutputExecutor final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
public:
    struct Post {
        SuggestionKeyboardEventPostDestination destination;
        std::string text;
    };

    std::shared_ptr<pipeline_testing::ScriptedOutputExecutor> screen = std::make_shared<pipeline_testing::ScriptedOutputExecutor>();
    std::vector<Post> posts;
    int refusedPosts = 0;
    // Runs inside the first posting step of the next injection (the world changing mid-typing).
    std::function<void()> whilePosting;
    // The next injection is rejected without posting; the visible acceptance stays usable.
    bool rejectNextWithoutAttempt = false;
    // The app's field receiving the typed text.
    std::function<void(const std::string&)> onTyped;
    // Runs once a posted injection is done, with the injection and the proof it was typed against.
    std::function<void(const SuggestionAuthorizedInjection&, const SuggestionSurfaceState&)> onInjected;

    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override {
        return screen->render(std::move(plan), std::move(surfaceProof), std::move(commit));
    }
    Async<bool> clear(SuggestionDisplayPlan plan, std::shared_ptr<SuggestionClearCommit> commit) override {
        return screen->clear(std::move(plan), std::move(commit));
    }
    Async<bool> clearSuggestion(std::optional<std::string> surfaceID, std::shared_ptr<SuggestionClearCommit> commit) override {
        return screen->clearSuggestion(std::move(surfaceID), std::move(commit));
    }

    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection, SuggestionSurfaceState surface, SuggestionSurfaceState,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization> authorization,
                                            std::function<bool()> shouldContinue) override {
        if (!shouldContinue()) co_return SuggestionInjectionResult::notAttempted("cancelledBeforeInjection");
        if (std::exchange(rejectNextWithoutAttempt, false)) co_return SuggestionInjectionResult::notAttempted("scriptedNoAttempt");
        const std::string text = injection.textToInject();
        const bool posted = authorization->postKeyboardEvent([&](const SuggestionKeyboardEventPostDestination& destination) {
            if (whilePosting) std::exchange(whilePosting, nullptr)();
            posts.push_back(Post{destination, text});
            if (onTyped) onTyped(text);
            return true;
        });
        if (!posted) {
            ++refusedPosts;
            co_return SuggestionInjectionResult::failedBeforePosting("postRefused", true);
        }
        if (onInjected) onInjected(injection, surface);
        co_return SuggestionInjectionResult::posted("posted");
    }
};

class RecordingUsageRecorder final : public AcceptedSuggestionUsageRecording {
public:
    struct Recorded {
        std::string acceptedText;
        std::optional<std::string> appBundleId;
        AcceptedSuggestionSource source;
        bool operator==(const Recorded&) const = default;
    };
    std::vector<Recorded> recorded;
    void recordAcceptedSuggestion(const std::string& acceptedText, const SuggestionSurfaceState&,
                                  const std::optional<std::string>& appBundleId, AcceptedSuggestionSource source) override {
        recorded.push_back({acceptedText, appBundleId, source});
    }
};

// The live model executor, with a record of the focus tokens the autocomplete pipeline passes on
// to its idle preparation.
class IdlePreparationRecorder final : public AutocompleteProgressiveModelExecuting, public AutocompleteIdleModelPreparing {
public:
    IdlePreparationRecorder(std::shared_ptr<AutocompleteModelExecuting> executor,
                            std::vector<AutocompleteIdleModelPreparationToken>& noted)
        : executor_(std::dynamic_pointer_cast<AutocompleteProgressiveModelExecuting>(executor)), noted_(noted) {}

    Async<AutocompleteModelExecutionOutcome> execute(AutocompleteModelRequest request, std::optional<std::string> traceId) override {
        return executor_->execute(std::move(request), std::move(traceId));
    }
    Async<AutocompleteModelExecutionOutcome> execute(AutocompleteModelRequest request, std::optional<std::string> traceId,
                                                     OnProvenPrefix onProvenPrefix) override {
        return executor_->execute(std::move(request), std::move(traceId), std::move(onProvenPrefix));
    }
    void cancelExecution(std::optional<uint64_t> requestID, AutocompleteCancellationCachePolicy cachePolicy) override {
        executor_->cancelExecution(requestID, cachePolicy);
    }
    void supportedWritingSurfaceDidFocus(const AutocompleteIdleModelPreparationToken& token) override {
        noted_.push_back(token);
        if (auto* preparing = dynamic_cast<AutocompleteIdleModelPreparing*>(executor_.get())) {
            preparing->supportedWritingSurfaceDidFocus(token);
        }
    }

private:
    std::shared_ptr<AutocompleteProgressiveModelExecuting> executor_;
    std::vector<AutocompleteIdleModelPreparationToken>& noted_;
};

// The live engine with a record of the calls the adapter makes into it; `notedFocus` holds what
// the adapter's refreshes passed on to the idle preparation (IdlePreparationRecorder).
class RecordingPipeline final : public testing::ForwardingEngine {
public:
    using Base = testing::ForwardingEngine;
    using Base::Base;

    // "reset:<surface or nil>:<reason>", "boundaryReset:<reason>" (begun) and "boundaryResetDone",
    // "unavailable:<reason>".
    std::vector<std::string> calls;
    std::vector<AutocompleteIdleModelPreparationToken> notedFocus;

    Async<bool> reset(std::optional<std::string> surfaceID, std::string reason, ShouldContinue shouldContinue,
                      std::optional<AutocompleteCancellationCachePolicy> cachePolicyOverride) override {
        // A writing-context boundary's reset also drops the model's cached context.
        if (cachePolicyOverride == AutocompleteCancellationCachePolicy::invalidateCache) {
            calls.push_back("boundaryReset:" + reason);
            const bool reset = co_await Base::reset(std::move(surfaceID), std::move(reason), std::move(shouldContinue),
                                                    cachePolicyOverride);
            calls.push_back("boundaryResetDone");
            co_return reset;
        }
        calls.push_back("reset:" + surfaceID.value_or("nil") + ":" + reason);
        co_return co_await Base::reset(std::move(surfaceID), std::move(reason), std::move(shouldContinue), cachePolicyOverride);
    }
    Async<bool> handleSurfaceProofUnavailable(std::optional<std::string> surfaceID, std::string reason, bool isTextMutation,
                                              std::optional<AutocompleteAcceptanceStartLease> lease, bool retain) override {
        calls.push_back("unavailable:" + reason);
        return Base::handleSurfaceProofUnavailable(std::move(surfaceID), std::move(reason), isTextMutation, lease, retain);
    }
    // Runs once a full read was handed on to the session.
    std::function<void()> afterUpdate;
    Async<RuntimeAutocompletePipelineMutationResult> update(WritingAutocompleteContract writing, SuggestionSurfaceState surface,
                                                            std::optional<SuggestionInteraction> interaction,
                                                            std::optional<RuntimeHostTextMutationCommitFence> commitFence,
                                                            ShouldApply shouldApply) override {
        const RuntimeAutocompletePipelineMutationResult result =
            co_await Base::update(std::move(writing), std::move(surface), std::move(interaction), std::move(commitFence),
                                  std::move(shouldApply));
        if (afterUpdate) std::exchange(afterUpdate, nullptr)();
        co_return result;
    }

    bool called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
};

class NativeAppRuntimeAdapterTest : public ::testing::Test {
protected:
    using Surface = SuggestionSurfaceState;

    explicit NativeAppRuntimeAdapterTest(Policy policy = Policy::immediateAndAfterRefresh) : tap(*gate, process) {
        desktop().reset();
        desktop().launch(desktop::RunningApplication{.processIdentifier = process, .bundleIdentifier = std::string(kBundle)});
        desktop().activate(process);
        output->onTyped = [this](const std::string& text) { draft += text; };
        tap.lease = gate->setOrderedInputDeliveryHandler(
            [] { return std::shared_ptr<EventPostReplayAuthorization>(); }, delivery.handler(),
            [](const RuntimeOrderedInputBarrierResolution&) {});
        gate->activatePublisher(std::string(kAdapterID));
        autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
            kAdapterID, kBundle, gate, output, AutocompleteSessionConfiguration(5, 4), [] { return false; });
        pipeline = std::make_shared<RecordingPipeline>(autocomplete);
        AutocompletePipelineTestAccess::replaceModelExecutor(
            *autocomplete, std::make_shared<IdlePreparationRecorder>(
                               AutocompletePipelineTestAccess::replaceModelExecutor(*autocomplete, nullptr), pipeline->notedFocus));
        adapter = makeAdapter(policy);
        executor.runUntilIdle();
    }

    ~NativeAppRuntimeAdapterTest() override {
        executor.runUntilIdle();
        adapter.reset();
        pipeline.reset();
        autocomplete.reset();
        executor.runUntilIdle();
        desktop().reset();
    }

    static desktop::SimulatedDesktop& desktop() { return desktop::SimulatedDesktop::shared(); }

    // The app the adapter serves: the field as `draft` shows it, read through readers that count
    // their calls, and a host, bridge and keys the test sets.
    std::shared_ptr<testing::TestRuntimeApp> makeApp() {
        auto made = std::make_shared<testing::TestRuntimeApp>();
        made->rootFor = [this](int32_t pid) -> std::optional<AXUIElement> {
            if (!rootAvailable) return std::nullopt;
            return AXUIElement::application(pid);
        };
        made->contracts = [this](std::optional<AXUIElement>, uint64_t revisionId) -> Async<Adapter::ContractsReadResult> {
            ++contractsReads;
            noteRead("contracts");
            if (duringRead) std::exchange(duringRead, nullptr)();
            if (!fieldReadable) co_return Adapter::ContractsReadResult::ofSynchronousRead(std::nullopt);
            co_return Adapter::ContractsReadResult::ofSynchronousRead(runtimeSurfaceContracts(
                SurfaceContracts<NoteContract>{.product = NoteContract{"note"}, .suggestionSurface = fieldSurface(revisionId)}));
        };
        made->surface = [this](const std::optional<AXUIElement>&, uint64_t revisionId) -> std::optional<Surface> {
            ++surfaceReads;
            noteRead("surface");
            if (duringRead) std::exchange(duringRead, nullptr)();
            if (!fieldReadable) return std::nullopt;
            return fieldSurface(revisionId);
        };
        made->writing = [](const Adapter::Contracts& contracts, const std::optional<SuggestionInteraction>&) {
            return RuntimeAppWriting::available(pipeline_testing::writingContract(contracts.suggestionSurface));
        };
        made->onActiveProcess = [this](std::optional<int32_t> pid) {
            processTarget->processIdentifier = pid;
            activeProcessChanges.push_back(pid);
        };
        made->observationIsCurrent = [this](int32_t) { return hostObservationIsCurrent; };
        made->observationCanAdvance = [this](int32_t) { return hostObservationCanAdvance; };
        made->bridge = [this](const AXUIElement&, int32_t pid) {
            bridgeActivations.push_back(pid);
            AXHostAccessibilityBridgeActivationReport report;
            if (bridgeEnables) report.attributeReports.push_back({.attributeName = "AXEnhancedUserInterface", .afterValue = true});
            return report;
        };
        made->unsupportedEndsSuggestion = [this](const KeystrokeEvent&) { return unsupportedEndsSuggestion; };
        made->unsupported = SuggestionKeystrokeUnsupportedProjectionBehavior::invalidateSurface;
        made->onResolution = [this](const Resolution& resolution) { resolutions.push_back(resolution); };
        return made;
    }

    std::shared_ptr<Adapter> makeAdapter(Policy policy) {
        return Adapter::make(Adapter::Arguments{
            .runtimeAdapterID = kAdapterID,
            .appBundleId = kBundle,
            .diagnosticNamespace = "notes",
            .app = makeApp(),
            .engine = pipeline,
            .tabCaptureGate = gate,
            .acceptedSuggestionUsageRecorder = recorder,
            .refreshDelayNanoseconds = 0,
            .firstSurfaceAcquisitionRetryLimit = 2,
            .bufferedTabRepeatAcceptancePolicy = policy,
            .activatesHostAccessibilityBridge = true,
        });
    }

    // The field as the app shows it now.
    Surface fieldSurface(uint64_t revisionId) const { return pipeline_testing::readySurface(draft, revisionId); }
    int reads() const { return contractsReads + surfaceReads; }
    // Each read as "<kind>:<the reason of the refresh that made it>", "-" outside a scheduled one.
    void noteRead(const std::string& kind) {
        const auto& pending = adapter->autocompleteCoordinator()->pendingRefresh();
        readLog.push_back(kind + ":" + (pending && pending->isExecuting ? pending->reason : std::string("-")));
        if (onRead) onRead(readLog.back());
    }
    size_t readsFor(const std::string& entry) const { return static_cast<size_t>(std::count(readLog.begin(), readLog.end(), entry)); }

    // Runs ready work and the timers of the next second: refreshes, retries and the model, but
    // not the writing projection's five-second lease, whose expiry reads the field again.
    void settle() { ASSERT_TRUE(testing::settle(executor)) << "the work never settled"; }
    template <class T>
    void drive(const Task<T>& task) {
        ASSERT_TRUE(model_executor_testing::drive(executor, task)) << "the operation never ended";
    }

    void run(std::function<Async<void>()> operation) {
        auto task = Task<void>::start(std::move(operation));
        drive(task);
        settle();
    }
    void handle(KeystrokeEvent event, std::string bundle = kBundle) {
        run([this, event, bundle]() { return adapter->handle(event, std::nullopt, bundle); });
    }
    RuntimeSurfaceProofRefresh refreshRequest(RuntimeSurfaceProofRefreshReason reason = RuntimeSurfaceProofRefreshReason::appSwitch,
                                              std::optional<std::string> bundle = std::string(kBundle),
                                              std::optional<uint64_t> idleCancellationGeneration = std::nullopt) const {
        return RuntimeSurfaceProofRefresh(reason, RuntimeSurfaceProofRefreshOrigin::independent(), std::move(bundle), process, false,
                                          idleCancellationGeneration.has_value(), idleCancellationGeneration, std::nullopt,
                                          std::nullopt);
    }
    void refresh(RuntimeSurfaceProofRefresh request) {
        run([this, request]() { return adapter->refreshSurfaceProof(request); });
    }
    void reset(std::optional<std::string> surfaceID, std::string reason = "test") {
        run([this, surfaceID, reason]() { return adapter->reset(surfaceID, reason); });
    }

    // The field is read, the model continues it with `suggestion`, and the gate offers it.
    void showSuggestion(const std::vector<std::string>& prefixes = {" world", " world again"}) {
        backend->enqueue({.prefixes = prefixes});
        refresh(refreshRequest());
        auto idle = Task<void>::start([pipeline = autocomplete]() -> Async<void> { co_await pipeline->waitForModelIdle(); });
        drive(idle);
        settle();
        ASSERT_TRUE(gate->hasVisibleAcceptance(process)) << "no suggestion is offered";
    }

    // The key as the input gateway routes it: through the fake tap, then to the adapter.
    KeystrokeEventDisposition press(const KeystrokeEvent& event) { return tap.type(event); }
    KeystrokeEvent character(char c) { return tap.character(c); }
    KeystrokeEvent key(KeystrokeType type, uint16_t keyCode, KeyboardModifierFlags modifiers = {}) {
        const auto* character = type.as<KeystrokeType::Character>();
        std::optional<std::string> characters = character ? std::optional<std::string>(character->text) : std::nullopt;
        return tap.keystroke(std::move(type), keyCode, std::move(characters), modifiers);
    }
    // Typed into the app and routed to the adapter.
    void typeCharacter(char c) {
        draft.push_back(c);
        handle(character(c));
    }

    std::vector<std::string> typed() const {
        std::vector<std::string> texts;
        for (const auto& post : output->posts) texts.push_back(post.text);
        return texts;
    }

    TestExecutor executor;
    int32_t process = freshProcess();
    std::shared_ptr<ScriptedInferenceBackend> backend = ScriptedInferenceBackend::make();
    model_executor_testing::SelectedEngine selected{executor, InferenceEngine::make(backend)};
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
    testing::RecordingDelivery delivery;
    testing::FakeTap tap;
    std::shared_ptr<PostingOutputExecutor> output = std::make_shared<PostingOutputExecutor>();
    std::shared_ptr<RecordingUsageRecorder> recorder = std::make_shared<RecordingUsageRecorder>();
    std::shared_ptr<RuntimeAXProcessTarget> processTarget = std::make_shared<RuntimeAXProcessTarget>();
    std::shared_ptr<AutocompletePipeline> autocomplete;
    std::shared_ptr<RecordingPipeline> pipeline;
    std::shared_ptr<Adapter> adapter;

    std::string draft = "Hello";
    bool rootAvailable = true;
    bool fieldReadable = true;
    bool hostObservationIsCurrent = true;
    bool hostObservationCanAdvance = false;
    bool bridgeEnables = false;
    bool unsupportedEndsSuggestion = false;
    std::function<void()> duringRead;
    int contractsReads = 0;
    int surfaceReads = 0;
    std::vector<std::string> readLog;
    std::function<void(const std::string& read)> onRead;
    std::vector<std::optional<int32_t>> activeProcessChanges;
    std::vector<int32_t> bridgeActivations;
    std::vector<Resolution> resolutions;
};

}  // namespace corvaline::native_app_testing
