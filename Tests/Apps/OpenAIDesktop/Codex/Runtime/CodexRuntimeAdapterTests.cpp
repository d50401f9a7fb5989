// The Codex runtime adapter over a scripted interaction session and a scripted route probe, with
// the real generic runtime, pipeline stack and Tab capture gate: what it claims, and how the
// annotation flow opens, refreshes and gives up the comment's writing-context boundary.

#include "Application/Runtime/Adapters/NativeMacRuntimeApp.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeApp.h"
#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeInteractionSession.h"

#include "Tests/Main/Settle.h"
#include "Tests/Application/Runtime/Adapters/NativeAppRuntimeAdapterTestSupport.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacInteractionSurfaceSession.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureStore.h"
#include "Apps/OpenAIDesktop/Codex/CodexNativeMacLiveSurfaceHost.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using native_app_testing::freshProcess;
using native_app_testing::PostingOutputExecutor;
using Route = OpenAIDesktopSurfaceRoute;
using Decision = RuntimeAdapterRoutingDecision;
using Snapshot = HostFocusBoundaryCaptureFence::Snapshot;
using Contract = CodexSurfaceProductContract;
using DownKind = CodexPointerDownInteractionResult::Kind;
using Disposition = CodexResponseAnnotationActivationDisposition;
using Direction = KeystrokeType::NavigationDirection;

const std::string kCodex = "com.openai.codex";
const std::string kAbandoned = "pretypingWritingContextBoundaryAbandoned:";
const std::string kStarted = "pretypingWritingContextTransition:";

// Answers as scripted and records what the adapter asked of it.
class ScriptedSession final : public CodexRuntimeInteractionSession {
public:
    CodexPointerDownInteractionResult down{};
    CodexPointerDragInteractionResult drag = CodexPointerDragInteractionResult::selectionContinued;
    CodexPointerUpInteractionResult up{.kind = CodexPointerUpInteractionResult::Kind::ignored};
    bool stablePending = false;
    std::optional<CodexResponseSelectionCaptureIdentity> identity;
    bool intervening = false;
    bool ownsGesture = false;
    bool targetProven = false;
    // Answers to annotationActivationGestureIsCurrent, in turn; true once they run out.
    std::deque<bool> gestureCurrent;
    CodexFocusedWritingSurfaceState focused{};
    CodexResponseAnnotationPopupInspection inspection{};
    bool boundEditorFocused = false;
    std::optional<CodexResponseAnnotationActivationGesture> capturedGesture;
    std::optional<CodexResponseSelectionGesture> keyboardGesture;
    CodexResponseSelectionSettlementFacts facts{};

    // "cancelValidation", "clearSelection", "resetInteraction", "validation:<gesture>", "settlement".
    std::vector<std::string> calls;
    std::vector<ActivationCompletion> validations;
    std::vector<SettlementCompletion> settlements;
    int boundEditorChecks = 0;
    int focusedSurfaceReads = 0;

    int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }

    CodexPointerDownInteractionResult beginPointerDownInteraction(const PointerEventObservation&, Route, bool) override {
        return down;
    }
    CodexPointerDragInteractionResult continuePointerDragInteraction(const PointerEventObservation&, bool) override {
        return drag;
    }
    CodexPointerUpInteractionResult completePointerUpInteraction(const PointerEventObservation&, bool) override {
        return up;
    }
    void captureHostDeliveredResponseSelectionDrag(const PointerEventObservation&) override { calls.push_back("drag"); }
    std::optional<CodexResponseSelectionGesture> beginKeyboardResponseSelection(int32_t, std::optional<Snapshot>) override {
        calls.push_back("keyboardSelection");
        return keyboardGesture;
    }
    bool hasStablePendingResponseSelection() override { return stablePending; }
    std::optional<CodexResponseSelectionCaptureIdentity> stablePendingResponseSelectionIdentity(int32_t) override {
        return identity;
    }
    CodexResponseSelectionSettlementFacts responseSelectionSettlementFacts(uint64_t, int32_t, uint64_t) override {
        return facts;
    }
    std::optional<int32_t> protectedInteractionTargetProcessIdentifier() override { return std::nullopt; }
    bool ownsPhysicalPointerGesture(uint64_t) override { return ownsGesture; }
    bool hasInterveningCapturedFocusBoundary(int32_t, std::optional<Snapshot>) override { return intervening; }
    void clearResponseSelection() override {
        calls.push_back("clearSelection");
        stablePending = false;
    }
    void resetResponseSelectionInteraction() override { calls.push_back("resetInteraction"); }
    void scheduleResponseSelectionSettlement(CodexResponseSelectionSettlementRequest, SettlementCompletion completion) override {
        calls.push_back("settlement");
        settlements.push_back(std::move(completion));
    }
    CodexResponseAnnotationActivationTargetEvaluation responseAnnotationActivationTargetEvaluation(
        int32_t, std::optional<PointerEventScreenLocation>, std::optional<HostPhysicalInputCaptureFence::Snapshot>) override {
        return {.liveTargetMatched = targetProven};
    }
    bool annotationActivationGestureIsCurrent(const CodexResponseAnnotationActivationGesture&, bool) override {
        if (gestureCurrent.empty()) return true;
        const bool current = gestureCurrent.front();
        gestureCurrent.pop_front();
        return current;
    }
    std::optional<CodexResponseAnnotationActivationGesture> capturedFocusBoundaryAnnotationActivationGesture(
        int32_t, Snapshot, const CodexResponseSelectionCaptureIdentity&) override {
        return capturedGesture;
    }
    void scheduleResponseAnnotationActivationValidation(int32_t, uint64_t physicalGestureIdentifier, uint64_t,
                                                        CodexResponseSelectionCaptureIdentity,
                                                        ActivationCompletion completion) override {
        calls.push_back("validation:" + std::to_string(physicalGestureIdentifier));
        validations.push_back(std::move(completion));
    }
    void cancelResponseAnnotationActivationValidation() override { calls.push_back("cancelValidation"); }
    CodexFocusedWritingSurfaceState focusedWritingSurface(int32_t) override {
        ++focusedSurfaceReads;
        return focused;
    }
    CodexResponseAnnotationPopupInspection inspectAndBindFocusedResponseAnnotationPopup(int32_t) override {
        return inspection;
    }
    bool focusedBoundResponseAnnotationEditorMatches(std::optional<int32_t>) override {
        ++boundEditorChecks;
        return boundEditorFocused;
    }
};

// Records the reasons of the writing-context resets the runtime makes at a boundary's start and
// when it is given up.
class RecordingCodexPipeline final : public testing::ForwardingEngine {
public:
    using Base = testing::ForwardingEngine;
    using Base::Base;

    std::vector<std::string> boundaryResets;
    // Runs inside the next boundary reset (the world moving while a boundary is being readied).
    std::function<void()> duringBoundaryReset;

    Async<bool> reset(std::optional<std::string> surfaceID, std::string reason, ShouldContinue shouldContinue,
                      std::optional<AutocompleteCancellationCachePolicy> cachePolicyOverride) override {
        if (cachePolicyOverride == AutocompleteCancellationCachePolicy::invalidateCache) {
            boundaryResets.push_back(reason);
            if (duringBoundaryReset) std::exchange(duringBoundaryReset, nullptr)();
        }
        return Base::reset(std::move(surfaceID), std::move(reason), std::move(shouldContinue), cachePolicyOverride);
    }
    int count(const std::string& reason) const {
        return static_cast<int>(std::count(boundaryResets.begin(), boundaryResets.end(), reason));
    }
};

// The Codex app over the scripted session, reading the test's draft as a task composer and
// writing the pipeline tests' contract, rooted at the process's application element.
class ScriptedCodexApp final : public CodexRuntimeApp {
public:
    using CodexRuntimeApp::CodexRuntimeApp;

    std::function<std::string()> draft;
    std::function<void()> onObservationAsked;

    Async<ContractsReadResult> readContracts(std::optional<AXUIElement>, uint64_t revisionId) override;
    std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>&, uint64_t revisionId) override {
        return pipeline_testing::readySurface(draft(), revisionId);
    }
    RuntimeAppWriting writingContract(const Contracts& contracts, const std::optional<SuggestionInteraction>&) override {
        return RuntimeAppWriting::available(pipeline_testing::writingContract(contracts.suggestionSurface));
    }
    std::optional<AXUIElement> root(int32_t processIdentifier) override { return AXUIElement::application(processIdentifier); }
    void activeProcessDidChange(std::optional<int32_t>) override {}
    bool hostObservationIsCurrent(int32_t) const override {
        onObservationAsked();
        return true;
    }
    SuggestionKeystrokeUnsupportedProjectionBehavior unsupportedProjectionBehavior(const KeystrokeEvent&) const override {
        return SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface;
    }
    bool projectsEnterAsNewline(const KeystrokeEvent&) const override { return false; }
};

CodexSurfaceProductContract taskComposer(const std::string& draft, uint64_t revisionId) {
    return {.surfaceID = pipeline_testing::kSurface,
            .revisionId = revisionId,
            .compose = {.draft = draft, .writingTarget = CodexWritingTarget::taskComposer()},
            .transcriptEvidence = SurfaceContextEvidence<std::vector<CodexTranscriptExchange>>::provenEmpty({})};
}

Async<RuntimeSurfaceContractsReadResult> ScriptedCodexApp::readContracts(std::optional<AXUIElement>, uint64_t revisionId) {
    const std::string text = draft();
    co_return ContractsReadResult::ofSynchronousRead(runtimeSurfaceContracts(SurfaceContracts<Contract>{
        .product = taskComposer(text, revisionId), .suggestionSurface = pipeline_testing::readySurface(text, revisionId)}));
}

class CodexRuntimeAdapterTest : public ::testing::Test {
protected:
    CodexRuntimeAdapterTest() {
        desktop().reset();
        desktop().launch(desktop::RunningApplication{.processIdentifier = process, .bundleIdentifier = kCodex});
        desktop().activate(process);
        const SupportedApp& row = codexRow();
        gate->activatePublisher(std::string(row.runtimeAdapterID));
        autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
            std::string(row.runtimeAdapterID), kCodex, gate, output, AutocompleteSessionConfiguration(5, 4), [] { return false; });
        pipeline = std::make_shared<RecordingCodexPipeline>(autocomplete);
        CodexRuntimeApp::Parts parts = CodexRuntimeApp::liveParts();
        parts.interactionSession = session;
        auto app = std::make_shared<ScriptedCodexApp>(row, resolver, std::move(parts));
        app->draft = [this] { return draft; };
        // Asked first of every key the runtime is handed (and by refreshes, which do not count).
        app->onObservationAsked = [this] {
            if (handlingKey) ++forwardedKeys;
        };
        adapter = NativeAppRuntimeAdapter::make(NativeAppRuntimeArguments::of(row, app, pipeline, gate, nullptr));
        codex = app;
        identity = CodexResponseSelectionCaptureIdentity{.selectionIdentifier = 3, .processIdentifier = process, .latestObservationSequence = 12};
        executor.runUntilIdle();
    }
    ~CodexRuntimeAdapterTest() override {
        executor.runUntilIdle();
        codex.reset();
        adapter.reset();
        pipeline.reset();
        autocomplete.reset();
        executor.runUntilIdle();
        desktop().reset();
    }
    static desktop::SimulatedDesktop& desktop() { return desktop::SimulatedDesktop::shared(); }
    static const SupportedApp& codexRow() { return supportedApp("codex-desktop"); }
    std::shared_ptr<RuntimeAdapter> chatGPTAdapter() {
        return NativeMacRuntimeSupport::runtimeAdapter(supportedApp("chatgpt-desktop"),
                                                       {.tabCaptureGate = gate, .routeResolver = resolver});
    }

    void settle() { ASSERT_TRUE(testing::settle(executor)) << "the work never settled"; }
    void run(std::function<Async<void>()> operation) {
        auto task = Task<void>::start(std::move(operation));
        ASSERT_TRUE(model_executor_testing::drive(executor, task)) << "the operation never ended";
        settle();
    }

    Snapshot current() const { return HostFocusBoundaryCaptureFence::snapshot(process); }
    KeystrokeEvent key(KeystrokeType type, KeyboardModifierFlags modifiers = {},
                       std::optional<Snapshot> snapshot = std::nullopt) {
        KeystrokeEvent event;
        event.timestamp = ++tick;
        event.targetProcessIdentifier = process;
        event.hostFocusBoundarySnapshot = snapshot ? snapshot : std::optional(current());
        event.keyCode = static_cast<uint16_t>(tick);
        event.modifiers = modifiers;
        event.type = std::move(type);
        return event;
    }
    // Whether the runtime was handed the key.
    bool forwards(const KeystrokeEvent& event) {
        const int before = forwardedKeys;
        run([this, event]() -> Async<void> {
            handlingKey = true;
            co_await adapter->handle(event, std::nullopt, kCodex);
            handlingKey = false;
        });
        return forwardedKeys > before;
    }
    PointerEventObservation pointer(PointerEventPhase phase, uint64_t gesture, bool modifier = false) {
        return PointerEventObservation(phase, process, PointerEventButton::primary, modifier, 1, ++sequence, gesture,
                                       std::nullopt, PointerEventScreenLocation{120, 340}, current(),
                                       HostPhysicalInputCaptureFence::Snapshot{});
    }
    void observe(const PointerEventObservation& event) {
        run([this, event]() { return adapter->observePointerEvent(event, kCodex); });
    }
    CodexResponseAnnotationActivationGesture gesture(uint64_t identifier) const {
        return {.processIdentifier = process,
                .physicalGestureIdentifier = identifier,
                .pointerSequence = sequence + 1,
                .focusBoundarySnapshot = current(),
                .selectionIdentity = identity};
    }
    // A press on the add-to-chat button of a reply whose selection is captured, and the start of
    // the comment's boundary it schedules.
    void pressAddToChat(uint64_t gestureIdentifier) {
        session->stablePending = true;
        session->identity = identity;
        session->down = {.kind = DownKind::annotationActivationStarted, .activationGesture = gesture(gestureIdentifier)};
        observe(pointer(PointerEventPhase::down, gestureIdentifier));
    }
    void complete(Disposition disposition, size_t validation = 0) {
        ASSERT_LT(validation, session->validations.size());
        session->validations[validation](CodexResponseAnnotationActivationCompletion{
            .disposition = disposition, .processIdentifier = process, .stableFocusBoundarySnapshot = current()});
        settle();
    }
    std::optional<uint64_t> runtimeBoundary() const {
        const auto& boundary = adapter->pretypingWritingContextBoundary();
        return boundary ? std::optional(boundary->identifier) : std::nullopt;
    }
    int abandoned(const std::string& reason) const { return pipeline->count(kAbandoned + reason); }

    TestExecutor executor;
    int32_t process = freshProcess();
    std::shared_ptr<ScriptedInferenceBackend> backend = ScriptedInferenceBackend::make();
    model_executor_testing::SelectedEngine selected{executor, InferenceEngine::make(backend)};
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
    std::shared_ptr<PostingOutputExecutor> output = std::make_shared<PostingOutputExecutor>();
    std::shared_ptr<AutocompletePipeline> autocomplete;
    std::shared_ptr<RecordingCodexPipeline> pipeline;
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    Route route = Route::codex;
    int probes = 0;
    std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> resolver =
        std::make_shared<OpenAIDesktopRuntimeRouteResolver>([this](int32_t) {
            ++probes;
            return route;
        });
    std::shared_ptr<NativeAppRuntimeAdapter> adapter;
    std::shared_ptr<CodexRuntimeApp> codex;
    CodexResponseSelectionCaptureIdentity identity;
    std::string draft = "Rename";
    int forwardedKeys = 0;
    bool handlingKey = false;
    double tick = 0;
    uint64_t sequence = 0;
};

// ---------------------------------------------------------------------------------------------
// Factory and routing.

TEST_F(CodexRuntimeAdapterTest, TheFactoryBuildsTheCodexRuntime) {
    auto assembly = NativeMacRuntimeSupport::assemble(codexRow(), {.tabCaptureGate = gate, .routeResolver = resolver});
    EXPECT_EQ(assembly.arguments.runtimeAdapterID, "codex.nativeMac");
    EXPECT_EQ(assembly.arguments.appBundleId, kCodex);
    EXPECT_EQ(assembly.arguments.diagnosticNamespace, "codex");
    EXPECT_EQ(assembly.engine->diagnosticAppBundleId(), kCodex);
    const auto app = std::dynamic_pointer_cast<CodexRuntimeApp>(assembly.app);
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->productAdapter());
    // The host, not a process target of the app's own, roots the reads and the executor.
    EXPECT_FALSE(std::dynamic_pointer_cast<NativeMacAppBase>(assembly.app));
    EXPECT_EQ(assembly.arguments.refreshDelayNanoseconds, 0u);
    EXPECT_EQ(assembly.arguments.firstSurfaceAcquisitionRetryLimit, 2);
    EXPECT_EQ(assembly.arguments.bufferedTabRepeatAcceptancePolicy,
              NativeAppBufferedTabRepeatAcceptancePolicy::immediateAndAfterRefresh);
    EXPECT_EQ(app->unsupportedProjectionBehavior(key(KeystrokeType::character("a"))),
              SuggestionKeystrokeUnsupportedProjectionBehavior::invalidateSurface);
    app->activeProcessDidChange(4343);
    EXPECT_EQ(app->host()->activeProcessIdentifier(), 4343);
    EXPECT_TRUE(app->interactionSession());

    const auto shift = KeyboardModifierFlags::shift;
    const auto option = KeyboardModifierFlags::option;
    const auto command = KeyboardModifierFlags::command;
    const auto control = KeyboardModifierFlags::control;
    const struct {
        KeyboardModifierFlags modifiers;
        bool newline;
    } enters[] = {{{}, false}, {shift, true}, {option, true}, {command, false}, {shift | command, false}, {option | control, false}};
    for (const auto& enter : enters) {
        EXPECT_EQ(app->projectsEnterAsNewline(key(KeystrokeType::enter(), enter.modifiers)), enter.newline);
    }
}

TEST_F(CodexRuntimeAdapterTest, OnlyOneOfTheAppsTwoAdaptersClaimsAKeyAndAskingBothProbesOnce) {
    auto chatGPT = chatGPTAdapter();
    const struct {
        Route route;
        Decision codex;
        Decision chatGPT;
    } cases[] = {{Route::codex, Decision::handle, Decision::skip},
                 {Route::chatGPT, Decision::skip, Decision::handle},
                 {Route::unsupported, Decision::skip, Decision::skip}};
    for (const auto& c : cases) {
        route = c.route;
        const int before = probes;
        const KeystrokeEvent enter = key(KeystrokeType::enter());
        EXPECT_EQ(adapter->routingDecision(enter, kCodex), c.codex);
        EXPECT_EQ(chatGPT->routingDecision(enter, kCodex), c.chatGPT);
        EXPECT_EQ(probes, before + 1);
        const RuntimeSurfaceProofRefresh refresh(RuntimeSurfaceProofRefreshReason::caretMoved,
                                                 RuntimeSurfaceProofRefreshOrigin::independent(), kCodex, process, true,
                                                 false, std::nullopt, std::nullopt, std::nullopt);
        EXPECT_EQ(adapter->routingDecision(refresh, kCodex), c.codex);
        EXPECT_EQ(adapter->routingDecision(pointer(PointerEventPhase::down, 9), kCodex), c.codex);
    }
    const int before = probes;
    EXPECT_EQ(adapter->routingDecision(key(KeystrokeType::character("a")), "com.anthropic.claudefordesktop"),
              Decision::skip);
    EXPECT_EQ(probes, before);
}

// While the app's focus is no composer, Codex still takes the first characters typed into a
// comment editor it is waiting for, and the click on the add-to-chat button.
TEST_F(CodexRuntimeAdapterTest, WhileTheRouteIsUnsupportedItClaimsOnlyTheAnnotationFlowsEvents) {
    route = Route::unsupported;
    auto chatGPT = chatGPTAdapter();
    session->stablePending = true;
    session->intervening = true;
    session->targetProven = true;
    const auto command = KeyboardModifierFlags::command;
    const struct {
        const char* what;
        KeystrokeEvent event;
        Decision expected;
    } keys[] = {
        {"a letter", key(KeystrokeType::character("a")), Decision::handle},
        {"a paste", key(KeystrokeType::character("v"), command), Decision::handle},
        {"a copy", key(KeystrokeType::character("c"), command), Decision::skip},
        {"an arrow", key(KeystrokeType::navigation(Direction::right)), Decision::skip},
    };
    for (const auto& c : keys) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(adapter->routingDecision(c.event, kCodex), c.expected);
        EXPECT_EQ(chatGPT->routingDecision(c.event, kCodex), Decision::skip);
    }
    EXPECT_EQ(adapter->routingDecision(pointer(PointerEventPhase::down, 9), kCodex), Decision::handle);
    EXPECT_EQ(adapter->routingDecision(pointer(PointerEventPhase::down, 10, true), kCodex), Decision::skip);
    EXPECT_EQ(adapter->routingDecision(pointer(PointerEventPhase::up, 11), kCodex), Decision::skip);
    EXPECT_EQ(adapter->routingDecision(pointer(PointerEventPhase::down, 0), kCodex), Decision::skip);

    session->intervening = false;
    EXPECT_EQ(adapter->routingDecision(key(KeystrokeType::character("a")), kCodex), Decision::skip);
    session->targetProven = false;
    EXPECT_EQ(adapter->routingDecision(pointer(PointerEventPhase::down, 12), kCodex), Decision::skip);
    session->intervening = true;
    session->targetProven = true;
    session->stablePending = false;
    EXPECT_EQ(adapter->routingDecision(key(KeystrokeType::character("a")), kCodex), Decision::skip);
    EXPECT_EQ(adapter->routingDecision(pointer(PointerEventPhase::down, 13), kCodex), Decision::skip);
}

TEST_F(CodexRuntimeAdapterTest, AfterAnAppSwitchItWaitsAndAfterTabTheNextKeyProbes) {
    const RuntimeSurfaceProofRefresh acquisition(RuntimeSurfaceProofRefreshReason::appSwitch,
                                                 RuntimeSurfaceProofRefreshOrigin::independent(), kCodex, process, true,
                                                 true, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(adapter->pretypingSurfaceAcquisitionDelayNanoseconds(acquisition), 80'000'000u);
    EXPECT_EQ(adapter->pretypingRouteAcquisitionRetryDelayNanoseconds(acquisition), 80'000'000u);
    EXPECT_EQ(adapter->pretypingRouteAcquisitionState(acquisition), RuntimePretypingRouteAcquisitionState::available);
    const RuntimeSurfaceProofRefresh elsewhere(RuntimeSurfaceProofRefreshReason::appSwitch,
                                               RuntimeSurfaceProofRefreshOrigin::independent(),
                                               std::string("com.apple.Notes"), process, true, true, std::nullopt,
                                               std::nullopt, std::nullopt);
    EXPECT_EQ(adapter->pretypingRouteAcquisitionState(elsewhere), RuntimePretypingRouteAcquisitionState::notApplicable);

    adapter->routingDecision(key(KeystrokeType::character("a")), kCodex);
    EXPECT_TRUE(resolver->hasTypingRoute());
    adapter->inputResolutionDidComplete(key(KeystrokeType::tab()), kCodex);
    EXPECT_FALSE(resolver->hasTypingRoute());
    EXPECT_TRUE(adapter->supportsPreRoutingHostDeliveredPointerDragCapture());
    adapter->observeHostDeliveredPointerDrag(pointer(PointerEventPhase::dragged, 4), "com.apple.Notes");
    adapter->observeHostDeliveredPointerDrag(pointer(PointerEventPhase::dragged, 4), kCodex);
    EXPECT_EQ(session->count("drag"), 1);
}

// ---------------------------------------------------------------------------------------------
// The add-to-chat press and its validation.

TEST_F(CodexRuntimeAdapterTest, APressOnAddToChatOpensOneBoundaryThatTheValidationsOutcomeSettles) {
    const struct {
        const char* what;
        Disposition disposition;
        bool resolved;
        std::string abandonment;
    } cases[] = {
        {"popup bound", Disposition::popupBound(), true, ""},
        {"timed out, back to the task composer", Disposition::timedOut(), true, ""},
        {"abandoned", Disposition::abandoned(CodexResponseAnnotationActivationAbandonReason::superseded), false,
         "responseAnnotationPopupActivation:superseded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pipeline->boundaryResets.clear();
        session->validations.clear();
        session->calls.clear();
        session->boundEditorChecks = 0;
        session->focusedSurfaceReads = 0;
        session->boundEditorFocused = true;
        session->focused = {.rootProcessMatched = true, .route = Route::codex, .writingTarget = OpenAIDesktopWritingTarget::taskComposer};
        resolver->clearTypingRoute();

        pressAddToChat(41);
        EXPECT_EQ(pipeline->count(kStarted + "responseAnnotationPopupActivationMouseDown"), 1);
        ASSERT_TRUE(codex->annotationActivationContextBoundaryIdentifier());
        EXPECT_EQ(codex->annotationActivationContextBoundaryIdentifier(), runtimeBoundary());
        EXPECT_EQ(codex->annotationWritingFocusBoundarySnapshot(), current());
        ASSERT_EQ(session->validations.size(), 1u);
        EXPECT_EQ(session->count("validation:41"), 1);

        complete(c.disposition);
        EXPECT_EQ(codex->annotationActivationContextBoundaryIdentifier(), std::nullopt) << "the boundary is consumed";
        EXPECT_EQ(runtimeBoundary(), std::nullopt);
        if (c.resolved) {
            EXPECT_EQ(std::count_if(pipeline->boundaryResets.begin(), pipeline->boundaryResets.end(),
                                    [](const std::string& reason) { return reason.starts_with(kAbandoned); }),
                      0);
        } else {
            EXPECT_EQ(abandoned(c.abandonment), 1);
        }
        // A bound popup is checked against the bound editor and proves the Codex route for typing;
        // a timeout against the task composer.
        const bool bound = c.disposition.is<Disposition::PopupBound>();
        EXPECT_EQ(session->boundEditorChecks > 0, bound);
        EXPECT_EQ(resolver->hasTypingRoute(), bound);
        EXPECT_EQ(session->focusedSurfaceReads > 0, c.disposition.is<Disposition::TimedOut>());
    }
}

TEST_F(CodexRuntimeAdapterTest, APressThatTurnsIntoASelectionDragAbandonsTheBoundary) {
    pressAddToChat(41);
    ASSERT_TRUE(codex->annotationActivationContextBoundaryIdentifier());
    session->drag = CodexPointerDragInteractionResult::annotationActivationBecameSelection;
    observe(pointer(PointerEventPhase::dragged, 41));
    EXPECT_EQ(codex->annotationActivationContextBoundaryIdentifier(), std::nullopt);
    EXPECT_EQ(abandoned("activationGestureBecameSelectionDrag"), 1);
    EXPECT_EQ(runtimeBoundary(), std::nullopt);

    // A scroll changes nothing.
    pressAddToChat(42);
    const auto boundary = codex->annotationActivationContextBoundaryIdentifier();
    const auto ownership = codex->annotationSelectionOwnershipGeneration();
    observe(pointer(PointerEventPhase::scroll, 0));
    EXPECT_EQ(codex->annotationActivationContextBoundaryIdentifier(), boundary);
    EXPECT_EQ(codex->annotationSelectionOwnershipGeneration(), ownership);
}

TEST_F(CodexRuntimeAdapterTest, ANewerPressSupersedesTheStartOfAnEarlierOne) {
    // The second press lands before the first start ran: only its own boundary opens.
    session->stablePending = true;
    session->down = {.kind = DownKind::annotationActivationStarted, .activationGesture = gesture(41)};
    run([this, event = pointer(PointerEventPhase::down, 41)]() { return adapter->observePointerEvent(event, kCodex); });
    EXPECT_EQ(pipeline->count(kStarted + "responseAnnotationPopupActivationMouseDown"), 1);
    pipeline->boundaryResets.clear();
    session->validations.clear();
    session->calls.clear();
    const auto first = std::make_shared<Task<void>>(Task<void>::start(
        [this, event = pointer(PointerEventPhase::down, 42)]() { return adapter->observePointerEvent(event, kCodex); }));
    session->down = {.kind = DownKind::annotationActivationStarted, .activationGesture = gesture(43)};
    const auto second = Task<void>::start(
        [this, event = pointer(PointerEventPhase::down, 43)]() { return adapter->observePointerEvent(event, kCodex); });
    settle();
    ASSERT_TRUE(first->isFinished() && second.isFinished());
    EXPECT_EQ(session->count("validation:43"), 1);
    EXPECT_EQ(session->validations.size(), 1u);
    EXPECT_TRUE(codex->annotationActivationContextBoundaryIdentifier());

    // The gesture stops being current just as its boundary is ready: the boundary is given up.
    session->gestureCurrent = {true, true, false};
    pipeline->boundaryResets.clear();
    session->calls.clear();
    pressAddToChat(44);
    EXPECT_EQ(abandoned("activationMouseDownSuperseded"), 1);
    EXPECT_EQ(session->count("validation:44"), 0);
    EXPECT_EQ(codex->annotationActivationContextBoundaryIdentifier(), std::nullopt);
    EXPECT_FALSE(codex->hasPendingAnnotationContextTransitionStart());
}

TEST_F(CodexRuntimeAdapterTest, AValidationThatEndsAfterThePointerMovedOnDoesNothing) {
    pressAddToChat(41);
    ASSERT_EQ(session->validations.size(), 1u);
    // A press on a reply: a new selection, and the old boundary dropped.
    session->down = {.kind = DownKind::responseSelectionStarted};
    observe(pointer(PointerEventPhase::down, 50));
    EXPECT_EQ(abandoned("pointerDown"), 1);
    pipeline->boundaryResets.clear();

    session->boundEditorFocused = true;
    complete(Disposition::popupBound());
    EXPECT_EQ(session->boundEditorChecks, 0);
    EXPECT_FALSE(resolver->hasTypingRoute());
    EXPECT_TRUE(pipeline->boundaryResets.empty());
    complete(Disposition::abandoned(CodexResponseAnnotationActivationAbandonReason::cancelled));
    EXPECT_TRUE(pipeline->boundaryResets.empty());
}

TEST_F(CodexRuntimeAdapterTest, ReleasesStartAMissedActivationAndSettleSelections) {
    using UpKind = CodexPointerUpInteractionResult::Kind;
    // The popup took focus before the press was seen through: its release starts the comment.
    session->stablePending = true;
    session->focused = {.rootProcessMatched = true, .route = Route::codex, .writingTarget = OpenAIDesktopWritingTarget::responseAnnotationComment};
    session->up = {.kind = UpKind::annotationActivationReleased, .activationGesture = gesture(80)};
    observe(pointer(PointerEventPhase::up, 80));
    EXPECT_EQ(pipeline->count(kStarted + "responseAnnotationPopupActivationMouseUpFallback"), 1);
    EXPECT_EQ(session->count("validation:80"), 1);
    // Released again with the boundary open: nothing new starts.
    observe(pointer(PointerEventPhase::up, 80));
    EXPECT_EQ(pipeline->count(kStarted + "responseAnnotationPopupActivationMouseUpFallback"), 1);
    // Released anywhere but the comment editor: the capture is reset.
    adapter->cancelPendingWork("next");
    settle();
    session->calls.clear();
    session->focused = {};
    observe(pointer(PointerEventPhase::up, 81));
    EXPECT_EQ(session->count("resetInteraction"), 1);

    // A selection's release is settled; its completion hands the selection back only while
    // nobody took it over.
    session->up = {.kind = UpKind::responseSelectionSettlementRequested,
                   .selectionSettlementRequest = CodexResponseSelectionSettlementRequest{.gesture = {}, .observationSequence = 5}};
    observe(pointer(PointerEventPhase::up, 82));
    ASSERT_EQ(session->settlements.size(), 1u);
    auto ownership = codex->annotationSelectionOwnershipGeneration();
    session->settlements[0](CodexResponseSelectionSettlementCompletion{.clearedResponseSelection = true});
    EXPECT_NE(codex->annotationSelectionOwnershipGeneration(), ownership);

    observe(pointer(PointerEventPhase::up, 83));
    ASSERT_EQ(session->settlements.size(), 2u);
    session->down = {.kind = DownKind::responseSelectionStarted};
    observe(pointer(PointerEventPhase::down, 84));
    ownership = codex->annotationSelectionOwnershipGeneration();
    session->settlements[1](CodexResponseSelectionSettlementCompletion{.clearedResponseSelection = true});
    EXPECT_EQ(codex->annotationSelectionOwnershipGeneration(), ownership);
}

// Only the focus boundaries the annotation flow itself causes keep the captured selection.
TEST_F(CodexRuntimeAdapterTest, ResetsKeepTheSelectionOnlyAcrossTheFlowsOwnFocusBoundaries) {
    const struct {
        const char* what;
        RuntimeResetKind kind;
        bool ownsGesture;
        bool keeps;
    } cases[] = {
        {"mouse focus into the popup", RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::mouseFocusChanged()), false,
         true},
        {"the flow's own drag", RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::pointerDrag(41)), true, true},
        {"another drag", RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::pointerDrag(41)), false, false},
        {"an app switch within the flow's gesture",
         RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::appSwitchWithinPointerGesture(41)), true, true},
        {"an app switch", RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::appSwitch()), true, false},
        {"cancelled capture", RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::pointerCaptureCancelled(41)), true,
         false},
        {"requested", RuntimeResetKind::requested(), true, false},
    };
    for (const bool asReset : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (asReset ? " (reset)" : " (cancel)"));
            session->calls.clear();
            pipeline->boundaryResets.clear();
            pressAddToChat(41);
            ASSERT_TRUE(codex->annotationActivationContextBoundaryIdentifier());
            session->ownsGesture = c.ownsGesture;
            const RuntimeResetContext context{.kind = c.kind, .diagnosticReason = "test"};
            if (asReset) {
                run([this, context]() { return adapter->reset(std::nullopt, context); });
            } else {
                adapter->cancelPendingWork(context);
                settle();
            }
            EXPECT_EQ(codex->annotationActivationContextBoundaryIdentifier().has_value(), c.keeps);
            EXPECT_EQ(runtimeBoundary().has_value(), c.keeps);
            EXPECT_EQ(session->count("resetInteraction"), c.keeps ? 0 : 1);
            EXPECT_EQ(abandoned("selectionCaptureReset"), c.keeps ? 0 : 1);
            adapter->cancelPendingWork("next case");
            settle();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Keystrokes.

TEST_F(CodexRuntimeAdapterTest, KeysCapturedBeforeTheCommentsWritingSnapshotAreDropped) {
    const Snapshot before = current();
    HostFocusBoundaryCaptureFence::recordBoundary(process);
    HostFocusBoundaryCaptureFence::recordBoundary(process);
    session->down = {.kind = DownKind::boundAnnotationEditing};
    observe(pointer(PointerEventPhase::down, 60));
    const Snapshot writing = current();
    ASSERT_EQ(codex->annotationWritingFocusBoundarySnapshot(), writing);
    ASSERT_GT(writing.processGeneration, 1u);

    const struct {
        const char* what;
        KeystrokeEvent event;
        bool forwarded;
    } cases[] = {
        {"captured before", key(KeystrokeType::character("a"), {}, before), false},
        {"older process generation", key(KeystrokeType::escape(), {}, Snapshot{writing.globalGeneration, writing.processGeneration - 1}),
         false},
        {"older global generation", key(KeystrokeType::escape(), {}, Snapshot{writing.globalGeneration - 1, 0}), false},
        {"no process generation, same global", key(KeystrokeType::escape(), {}, Snapshot{writing.globalGeneration, 0}), true},
        {"current", key(KeystrokeType::character("a")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(forwards(c.event), c.forwarded);
        // Escape hands the selection back and forgets the snapshot; put it back.
        session->down = {.kind = DownKind::boundAnnotationEditing};
        observe(pointer(PointerEventPhase::down, 60));
        ASSERT_EQ(codex->annotationWritingFocusBoundarySnapshot(), writing);
    }
    KeystrokeEvent missing = key(KeystrokeType::escape());
    missing.hostFocusBoundarySnapshot.reset();
    EXPECT_FALSE(forwards(missing));
}

TEST_F(CodexRuntimeAdapterTest, EscapeGivesTheOpenBoundaryUpAndClearsTheSelection) {
    pressAddToChat(41);
    ASSERT_TRUE(codex->annotationActivationContextBoundaryIdentifier());
    const auto ownership = codex->annotationSelectionOwnershipGeneration();
    EXPECT_TRUE(forwards(key(KeystrokeType::escape())));
    EXPECT_EQ(abandoned("responseAnnotationEscape"), 1);
    EXPECT_EQ(session->count("clearSelection"), 1);
    EXPECT_GE(session->count("cancelValidation"), 1);
    EXPECT_NE(codex->annotationSelectionOwnershipGeneration(), ownership);
    EXPECT_EQ(codex->annotationActivationContextBoundaryIdentifier(), std::nullopt);
}

// The first letter typed into the comment editor once the popup has focus: bound, the boundary
// is refreshed for the comment and the key goes on; a ChatGPT composer instead gives it up.
TEST_F(CodexRuntimeAdapterTest, TheFirstMutationIntoTheOwnedBoundarysEditorBindsItOrGivesItUp) {
    const CodexFocusedWritingSurfaceState comment{.rootProcessMatched = true, .route = Route::codex, .writingTarget = OpenAIDesktopWritingTarget::responseAnnotationComment};
    pressAddToChat(41);
    session->inspection = {.surface = comment,
                           .bindingResult = CodexResponseAnnotationPopupBindingResult{
                               .outcome = CodexResponseAnnotationPopupBindingOutcome::bound},
                           .stableFocusBoundarySnapshot = current()};
    session->boundEditorFocused = true;
    EXPECT_TRUE(forwards(key(KeystrokeType::character("a"))));
    EXPECT_EQ(codex->annotationActivationContextBoundaryIdentifier(), std::nullopt);
    EXPECT_EQ(runtimeBoundary(), std::nullopt);
    EXPECT_GT(session->boundEditorChecks, 0);
    EXPECT_TRUE(resolver->hasTypingRoute());

    pipeline->boundaryResets.clear();
    session->calls.clear();
    pressAddToChat(42);
    ASSERT_TRUE(codex->annotationActivationContextBoundaryIdentifier());
    session->inspection = {.surface = {.rootProcessMatched = true, .route = Route::chatGPT}};
    EXPECT_FALSE(forwards(key(KeystrokeType::character("b")))) << "the selection changed hands under the key";
    EXPECT_EQ(abandoned("responseAnnotationOwnedBoundaryFirstMutationRoutedChatGPT"), 1);
    EXPECT_EQ(session->count("clearSelection"), 1);
    EXPECT_EQ(codex->annotationActivationContextBoundaryIdentifier(), std::nullopt);

    // An arrow while the comment is still being prepared is held back.
    pressAddToChat(43);
    session->inspection = {};
    EXPECT_FALSE(forwards(key(KeystrokeType::navigation(Direction::left))));
    EXPECT_TRUE(codex->annotationActivationContextBoundaryIdentifier());
}

// No press was seen (or it was superseded), yet a comment editor took focus after the selection:
// the first mutation opens the boundary itself.
TEST_F(CodexRuntimeAdapterTest, TheFirstMutationIntoAnUnrecognisedCommentEditorOpensItsOwnBoundary) {
    session->stablePending = true;
    session->identity = identity;
    session->intervening = true;
    session->boundEditorFocused = true;
    session->inspection = {.surface = {.rootProcessMatched = true, .route = Route::codex, .writingTarget = OpenAIDesktopWritingTarget::responseAnnotationComment},
                           .bindingResult = CodexResponseAnnotationPopupBindingResult{
                               .outcome = CodexResponseAnnotationPopupBindingOutcome::alreadyBound}};
    EXPECT_TRUE(forwards(key(KeystrokeType::character("a"))));
    EXPECT_EQ(pipeline->count(kStarted + "responseAnnotationFirstMutationFallback"), 1);
    EXPECT_GT(session->boundEditorChecks, 0);
    EXPECT_EQ(runtimeBoundary(), std::nullopt) << "resolved for the comment";
    EXPECT_EQ(codex->annotationActivationContextBoundaryIdentifier(), std::nullopt);

    // Not bound, but the focus change was the activation: the session validates it.
    pipeline->boundaryResets.clear();
    session->inspection.bindingResult.reset();
    session->capturedGesture = gesture(70);
    EXPECT_TRUE(forwards(key(KeystrokeType::character("b"))));
    EXPECT_EQ(session->count("validation:70"), 1);
    EXPECT_TRUE(codex->annotationActivationContextBoundaryIdentifier());
    adapter->cancelPendingWork("next");
    settle();

    // Neither: the boundary is given up at once.
    pipeline->boundaryResets.clear();
    session->stablePending = true;
    session->capturedGesture.reset();
    EXPECT_TRUE(forwards(key(KeystrokeType::character("c"))));
    EXPECT_EQ(abandoned("responseAnnotationFirstMutationBindingFailed"), 1);
    EXPECT_EQ(codex->annotationActivationContextBoundaryIdentifier(), std::nullopt);

    // The focus moves while the boundary is being readied: the key is not applied.
    pipeline->boundaryResets.clear();
    pipeline->duringBoundaryReset = [this] { HostFocusBoundaryCaptureFence::recordBoundary(process); };
    EXPECT_FALSE(forwards(key(KeystrokeType::character("d"))));
    EXPECT_EQ(abandoned("responseAnnotationFirstMutationOwnershipSuperseded"), 1);
    EXPECT_EQ(codex->annotationActivationContextBoundaryIdentifier(), std::nullopt);
}

TEST_F(CodexRuntimeAdapterTest, AKeyboardSelectionInAReplyIsForwardedAndThenSettled) {
    session->keyboardGesture = CodexResponseSelectionGesture{.selectionIdentifier = 5,
                                                             .physicalGestureIdentifier = 0x7FFFFFFFFFFFFFFF,
                                                             .processIdentifier = process,
                                                             .focusBoundarySnapshot = current()};
    session->facts = {.selectionIdentifierMatched = true, .processIdentifierMatched = true};
    const auto shiftRight = [this] { return key(KeystrokeType::navigation(Direction::right), KeyboardModifierFlags::shift); };
    EXPECT_TRUE(forwards(shiftRight()));
    EXPECT_EQ(session->count("keyboardSelection"), 1);
    ASSERT_EQ(session->count("settlement"), 1);
    const auto ownership = codex->annotationSelectionOwnershipGeneration();
    session->settlements[0](CodexResponseSelectionSettlementCompletion{.clearedResponseSelection = true});
    EXPECT_NE(codex->annotationSelectionOwnershipGeneration(), ownership);

    // Inside the bound comment editor Shift+Right selects the comment's own text.
    session->boundEditorFocused = true;
    session->calls.clear();
    EXPECT_TRUE(forwards(shiftRight()));
    EXPECT_EQ(session->count("keyboardSelection"), 0);
    EXPECT_EQ(session->count("settlement"), 0);
}

}  // namespace
}  // namespace corvaline
