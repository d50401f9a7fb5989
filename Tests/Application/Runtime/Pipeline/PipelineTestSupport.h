#pragma once

// A pipeline on virtual time over the real session and hand-off coordinator: an output executor
// that renders as scripted, a Tab capture gate that can hold physical changes, a scripted model
// whose runs wait until the test ends them (their prefixes offered from a thread of their own),
// and recorders for everything the pipeline publishes.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/AutocompleteTextMeasuring.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Misuse.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline::pipeline_testing {

using Tokens = std::vector<std::string>;

inline constexpr const char* kSurface = "notes:compose";
inline constexpr const char* kPromptPrefix = "Notes:\n";

// Every character 10 points wide.
class FixedWidthMeasurer final : public AutocompleteTextMeasuring {
public:
    double width(std::string_view text, const AutocompleteTextStyle&) override {
        return 10.0 * static_cast<double>(text::graphemeCount(text));
    }
};

inline SuggestionPlacement placement(double remainingInlineWidth = 400) {
    return SuggestionPlacement{
        .composeFrame = {.x = 100, .y = 200, .width = 600, .height = 40},
        .caretRect = {.x = 180, .y = 210, .width = 1, .height = 16},
        .remainingInlineWidth = remainingInlineWidth,
        .lineHeight = 16,
        .fontName = "Body",
        .fontSize = 13,
    };
}

inline SuggestionSurfaceState readySurface(const SharedText& draft, uint64_t revisionId = 1,
                                           const SuggestionPlacement& at = placement()) {
    return {.surfaceID = kSurface,
            .revisionId = revisionId,
            .surroundingContextObservationRevision = std::nullopt,
            .draft = draft,
            .placementReadiness = SuggestionPlacementReadiness::ready(at),
            .canInject = true,
            .proofKind = SuggestionSurfaceProofKind::live,
            .projectionBaseDraft = std::nullopt};
}

// The field as the surface projector predicts it once `text` is typed at the caret.
inline SuggestionSurfaceState projectedAfterTyping(const SuggestionSurfaceState& surface, const std::string& text) {
    SuggestionSurfaceState projected = surface;
    projected.draft = surface.draft + text;
    projected.proofKind = SuggestionSurfaceProofKind::projected;
    projected.projectionBaseDraft =
        surface.proofKind == SuggestionSurfaceProofKind::projected && surface.projectionBaseDraft ? *surface.projectionBaseDraft
                                                                                                  : surface.draft;
    return projected;
}

// A plain-text field's contract: the whole draft is the prompt's user part.
inline WritingAutocompleteContract writingContract(const SuggestionSurfaceState& surface) {
    return WritingAutocompleteContract({.surfaceID = surface.surfaceID,
                                        .revisionId = surface.revisionId,
                                        .surroundingContextObservationRevision = surface.surroundingContextObservationRevision,
                                        .promptPrefix = kPromptPrefix,
                                        .promptCapacityFallback = std::nullopt,
                                        .promptProjectionConstraints = WritingPromptProjectionConstraints::unrestricted,
                                        .promptUserDraft = surface.draft,
                                        .userDraft = surface.draft});
}

inline std::vector<InferenceVisibleTokenFact> tokenFacts(const Tokens& tokens) {
    std::vector<InferenceVisibleTokenFact> facts;
    int64_t offset = 0;
    for (const std::string& token : tokens) {
        const auto length = static_cast<int64_t>(token.size());
        facts.push_back({.sampledTokenIndex = static_cast<int64_t>(facts.size()),
                         .text = token,
                         .utf8Offset = offset,
                         .utf8Length = length});
        offset += length;
    }
    return facts;
}

inline std::string joined(const Tokens& tokens) {
    std::string text;
    for (const std::string& token : tokens) text += token;
    return text;
}

inline InferenceTokenDistributionFacts distributionFacts(const Tokens& tokens,
                                                         std::optional<InferenceGenerationTermination> termination) {
    const auto count = static_cast<int64_t>(tokens.size());
    return InferenceTokenDistributionFacts({
        .generatedTokenCount = count,
        .sampledTokenCount = count,
        .generationTermination = termination,
        .visibleTokenFacts = tokenFacts(tokens),
    });
}

inline AutocompleteProvenModelPrefix provenPrefix(uint64_t requestID, const Tokens& tokens) {
    return {.requestID = requestID,
            .generatedPrefix = joined(tokens),
            .sampledTokenCount = static_cast<int64_t>(tokens.size()),
            .facts = distributionFacts(tokens, std::nullopt)};
}

inline AutocompleteModelExecutionOutcome chunkOutcome(uint64_t requestID, const Tokens& tokens) {
    return AutocompleteModelExecutionOutcome::chunk(
        {.requestID = requestID,
         .text = joined(tokens),
         .facts = distributionFacts(tokens, InferenceGenerationTermination::stopToken)});
}

// A model whose every run waits for the test. Prefixes scripted before a run starts are offered
// from a thread of their own as soon as it starts, before the pipeline's consumer gets a turn;
// `stream` offers more while it runs. A cancelled run ends at once, cancelled.
class ScriptedModelExecutor final : public AutocompleteProgressiveModelExecuting, public AutocompleteIdleModelPreparing {
public:
    struct Run {
        AutocompleteModelRequest request;
        OnProvenPrefix onProvenPrefix;
        std::optional<Continuation<AutocompleteModelExecutionOutcome>> continuation;
        bool cancelled = false;
        bool ended = false;
        bool endsWhenCancelled = true;
    };
    struct Cancellation {
        std::optional<uint64_t> requestID;
        AutocompleteCancellationCachePolicy cachePolicy;
        bool operator==(const Cancellation&) const = default;
    };

    std::vector<std::shared_ptr<Run>> runs;
    std::vector<Cancellation> cancellations;
    std::vector<AutocompleteIdleModelPreparationToken> idlePreparations;
    // Cleared, a cancelled run keeps waiting until the test finishes it.
    bool endsWhenCancelled = true;
    // Offered by the next run when it starts.
    std::vector<AutocompleteProvenModelPrefix> prefixesAtStart;

    Async<AutocompleteModelExecutionOutcome> execute(AutocompleteModelRequest request,
                                                     std::optional<std::string> traceId) override {
        return execute(std::move(request), std::move(traceId), OnProvenPrefix([](const auto&) {}));
    }

    Async<AutocompleteModelExecutionOutcome> execute(AutocompleteModelRequest request, std::optional<std::string>,
                                                     OnProvenPrefix onProvenPrefix) override {
        auto run = std::make_shared<Run>();
        run->request = std::move(request);
        run->onProvenPrefix = std::move(onProvenPrefix);
        run->endsWhenCancelled = endsWhenCancelled;
        runs.push_back(run);
        std::vector<AutocompleteProvenModelPrefix> atStart = std::exchange(prefixesAtStart, {});
        offerFromThread(*run, atStart);
        auto onCancel = [run, endsWhenCancelled = endsWhenCancelled] {
            run->cancelled = true;
            if (endsWhenCancelled && run->continuation) run->continuation->tryResume(AutocompleteModelExecutionOutcome::cancelled());
        };
        co_return co_await withTaskCancellationHandler(waitFor(run), onCancel);
    }

    void cancelExecution(std::optional<uint64_t> requestID, AutocompleteCancellationCachePolicy cachePolicy) override {
        cancellations.push_back({requestID, cachePolicy});
    }

    void supportedWritingSurfaceDidFocus(const AutocompleteIdleModelPreparationToken& token) override {
        idlePreparations.push_back(token);
    }

    // Offers prefixes to a running run from another thread, and waits for that thread.
    void stream(Run& run, const std::vector<AutocompleteProvenModelPrefix>& prefixes) { offerFromThread(run, prefixes); }

    void finish(Run& run, AutocompleteModelExecutionOutcome outcome) {
        ASSERT_TRUE(run.continuation.has_value()) << "the run is not waiting";
        run.continuation->tryResume(std::move(outcome));
    }

    std::shared_ptr<Run> runFor(uint64_t requestID) const {
        for (const auto& run : runs) {
            if (run->request.id == requestID) return run;
        }
        return nullptr;
    }

    bool hasWaitingRuns() const {
        for (const auto& run : runs) {
            if (!run->ended) return true;
        }
        return false;
    }

private:
    static void offerFromThread(Run& run, const std::vector<AutocompleteProvenModelPrefix>& prefixes) {
        if (prefixes.empty()) return;
        OnProvenPrefix offer = run.onProvenPrefix;
        std::thread producer([offer, prefixes] {
            for (const AutocompleteProvenModelPrefix& prefix : prefixes) offer(prefix);
        });
        producer.join();
    }

    static Async<AutocompleteModelExecutionOutcome> waitFor(std::shared_ptr<Run> run) {
        AutocompleteModelExecutionOutcome outcome = co_await withContinuation<AutocompleteModelExecutionOutcome>(
            [&](Continuation<AutocompleteModelExecutionOutcome> continuation) {
                run->continuation = continuation;
                if (run->cancelled && run->endsWhenCancelled) continuation.tryResume(AutocompleteModelExecutionOutcome::cancelled());
            });
        run->ended = true;
        co_return outcome;
    }
};

// An output executor that renders at once as scripted (by default: shown against the requested
// proof) unless renders are held, and clears at once.
class ScriptedOutputExecutor final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
public:
    using RenderAction = std::function<SuggestionRenderResult(ScriptedOutputExecutor&, const SuggestionDisplayPlan&,
                                                              const SuggestionSurfaceState&, SuggestionRenderCommit&)>;

    std::deque<RenderAction> scriptedRenders;
    // While set, each render waits for releaseRender().
    bool holdRenders = false;
    std::optional<Continuation<void>> heldRender;
    std::vector<SuggestionDisplayPlan> rendered;
    std::vector<std::optional<std::string>> clearedSurfaces;
    std::vector<std::string> log;
    std::optional<uint64_t> screen;

    static RenderAction showAsRequested() {
        return [](ScriptedOutputExecutor& executor, const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& proof,
                  SuggestionRenderCommit& commit) { return executor.show(plan, proof, commit); };
    }
    static RenderAction reportPlacementChange(SuggestionSurfaceState current) {
        return [current](ScriptedOutputExecutor& executor, const SuggestionDisplayPlan&, const SuggestionSurfaceState&,
                         SuggestionRenderCommit& commit) {
            return commit.reportPlacementChange(current, executor.physicalClear());
        };
    }

    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override {
        rendered.push_back(plan);
        if (holdRenders) co_await withContinuation<void>([&](Continuation<void> release) { heldRender = release; });
        RenderAction action = showAsRequested();
        if (!scriptedRenders.empty()) {
            action = std::move(scriptedRenders.front());
            scriptedRenders.pop_front();
        }
        co_return action(*this, plan, surfaceProof, *commit);
    }

    void releaseRender() {
        ASSERT_TRUE(heldRender.has_value()) << "no render is held";
        std::exchange(heldRender, std::nullopt)->resume();
    }

    Async<bool> clear(SuggestionDisplayPlan plan, std::shared_ptr<SuggestionClearCommit> commit) override {
        clearedSurfaces.push_back(plan.surfaceID());
        co_return commit->perform(physicalClear());
    }

    Async<bool> clearSuggestion(std::optional<std::string> surfaceID, std::shared_ptr<SuggestionClearCommit> commit) override {
        clearedSurfaces.push_back(surfaceID);
        co_return commit->perform(physicalClear());
    }

    // Types the text (recorded in `typed`) unless a scripted result says otherwise; asks the
    // currentness check once, as a real injector does before its first event.
    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection, SuggestionSurfaceState,
                                            SuggestionSurfaceState,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization>,
                                            std::function<bool()> shouldContinue) override {
        if (!shouldContinue()) co_return SuggestionInjectionResult::notAttempted("cancelledBeforeInjection");
        if (!scriptedInjections.empty()) {
            SuggestionInjectionResult scripted = scriptedInjections.front();
            scriptedInjections.pop_front();
            if (scripted.posted()) typed.push_back(injection.textToInject());
            co_return scripted;
        }
        typed.push_back(injection.textToInject());
        if (afterTyping) afterTyping();
        co_return SuggestionInjectionResult::posted("posted");
    }

    std::deque<SuggestionInjectionResult> scriptedInjections;
    std::vector<std::string> typed;
    // Runs after a successful injection's text went out (a lease expiring while typing).
    std::function<void()> afterTyping;

    SuggestionRenderResult show(const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& proof,
                                SuggestionRenderCommit& commit) {
        const uint64_t displayID = plan.displayID();
        return commit.show(
            proof,
            [this, displayID] {
                log.push_back("show " + std::to_string(displayID));
                screen = displayID;
                return true;
            },
            [this] {
                log.push_back("rollback");
                screen.reset();
            });
    }

    std::function<void()> physicalClear() {
        return [this] {
            log.push_back("clear");
            screen.reset();
        };
    }
};

// The Tab capture gate's side of the hand-off: physical changes wait while `holdsPhysicalInput`.
struct FakeGate {
    bool holdsPhysicalInput = false;
    std::vector<std::optional<SuggestionAcceptanceCaptureContract>> committedCaptures;
};

class CountingTelemetrySink final : public AutocompleteTelemetrySink {
public:
    int writingActivity = 0;
    int suggestionsShown = 0;
    void recordWritingActivity() override { ++writingActivity; }
    void recordSuggestionShown() override { ++suggestionsShown; }
};

class PipelineTest : public ::testing::Test {
protected:
    PipelineTest() {
        previousMisuseHandler_ =
            setConcurrencyMisuseHandler([this](std::string_view message) { misuse_.emplace_back(message); });
        coordinator = makeCoordinator();
    }

    ~PipelineTest() override {
        pipeline.reset();
        coordinator.reset();
        testExecutor.reset();
        setConcurrencyMisuseHandler(std::move(previousMisuseHandler_));
    }

    void TearDown() override {
        run();
        // End whatever the test left waiting, so that no continuation is dropped.
        if (output->heldRender) output->releaseRender();
        for (const auto& waiting : model->runs) {
            if (!waiting->ended && waiting->continuation) waiting->continuation->tryResume(AutocompleteModelExecutionOutcome::cancelled());
        }
        run();
        EXPECT_TRUE(misuse_.empty()) << misuse_.front();
    }

    std::shared_ptr<SuggestionHandoffCoordinator> makeCoordinator() {
        return SuggestionHandoffCoordinator::make(
            output, [gate = gate] { return gate->holdsPhysicalInput; }, SuggestionHandoffCoordinator::ungatedClaimProvider(),
            [gate = gate](const SuggestionPhysicalDisplayClaim&,
                          const std::optional<SuggestionAcceptanceCaptureContract>& capture,
                          const SuggestionHandoffCoordinator::PhysicalDisplayMutation& mutation) {
                gate->committedCaptures.push_back(capture);
                return SuggestionPhysicalDisplayCommitOutcome::committed(mutation());
            });
    }

    AutocompletePipeline::Collaborators collaborators() {
        return AutocompletePipeline::Collaborators{
            .modelExecutor = model,
            .suggestionHandoff = coordinator,
            .acceptedSurfaceProjector = [](const SuggestionSurfaceState& surface, const std::string& text) { return projectedAfterTyping(surface, text); },
            .onTabCaptureUpdate = [this](const AutocompleteTabCaptureUpdate& update) { appliedTabCaptures.push_back(update); },
            .onExactPhysicalAcceptanceSettlement = nullptr,
            .hasExactPhysicalAcceptanceOwner = nullptr,
            .onModelExecutionCompleted = [this](const AutocompleteModelExecutionOutcome& outcome) { observedOutcomes.push_back(outcome); },
            .autocompleteTelemetry = telemetry,
            .diagnosticAppBundleId = std::string("com.example.notes"),
            .stableWritingProjectionMaximumAgeNanoseconds =
                AutocompletePipeline::defaultStableWritingProjectionMaximumAgeNanoseconds,
            .uptimeNanoseconds = nullptr,
        };
    }

    void makePipeline() {
        pipeline = std::make_shared<AutocompletePipeline>(
            std::make_shared<FixedWidthMeasurer>(), AutocompleteSessionConfiguration(5, 4), collaborators());
        pipeline->appendTabCaptureUpdateObserver(
            [this](const AutocompleteTabCaptureUpdate& update) { observedTabCaptures.push_back(update); });
    }

    void run() { testExecutor->runUntilIdle(); }

    // A full update in a task of its own.
    Task<RuntimeAutocompletePipelineMutationResult> startUpdate(
        const SuggestionSurfaceState& surface, std::optional<RuntimeHostTextMutationCommitFence> fence = std::nullopt,
        AutocompletePipeline::ShouldApply shouldApply = [] { return true; }) {
        const WritingAutocompleteContract writing = writingContract(surface);
        std::shared_ptr<AutocompletePipeline> target = pipeline;
        return Task<RuntimeAutocompletePipelineMutationResult>::start(
            [target, writing, surface, fence, shouldApply]() -> Async<RuntimeAutocompletePipelineMutationResult> {
                co_return co_await target->update(writing, surface, std::nullopt, fence, shouldApply);
            });
    }

    RuntimeAutocompletePipelineMutationResult updateNow(const SuggestionSurfaceState& surface,
                                                        std::optional<RuntimeHostTextMutationCommitFence> fence = std::nullopt) {
        auto task = startUpdate(surface, fence);
        run();
        EXPECT_TRUE(task.isFinished());
        return task.isFinished() ? task.result() : RuntimeAutocompletePipelineMutationResult::skipped;
    }

    // A Tab waiting for its start lease, in a task of its own; the guard is kept here once granted.
    struct StartWait {
        bool finished = false;
        std::optional<AutocompleteAcceptanceStartLeaseGuard> guard;
        std::optional<Task<void>> task;
    };
    std::shared_ptr<StartWait> startWaiting(
        std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation> token = nullptr,
        AutocompletePipeline::ShouldContinue shouldContinue = [] { return true; }) {
        auto wait = std::make_shared<StartWait>();
        wait->task = Task<void>::start([target = pipeline, wait = std::weak_ptr<StartWait>(wait), token,
                                        shouldContinue]() -> Async<void> {
            std::optional<AutocompleteAcceptanceStartLeaseGuard> guard =
                co_await target->waitUntilAcceptanceCanStart(kSurface, token, shouldContinue);
            if (std::shared_ptr<StartWait> outcome = wait.lock()) {
                outcome->guard = std::move(guard);
                outcome->finished = true;
            }
        });
        return wait;
    }

    // The waiting request's run, given the prefixes it offers when it starts.
    std::shared_ptr<ScriptedModelExecutor::Run> lastRun() const { return model->runs.empty() ? nullptr : model->runs.back(); }

    std::unique_ptr<TestExecutor> testExecutor = std::make_unique<TestExecutor>();
    std::shared_ptr<ScriptedOutputExecutor> output = std::make_shared<ScriptedOutputExecutor>();
    std::shared_ptr<FakeGate> gate = std::make_shared<FakeGate>();
    std::shared_ptr<ScriptedModelExecutor> model = std::make_shared<ScriptedModelExecutor>();
    std::shared_ptr<CountingTelemetrySink> telemetry = std::make_shared<CountingTelemetrySink>();
    std::shared_ptr<SuggestionHandoffCoordinator> coordinator;
    std::shared_ptr<AutocompletePipeline> pipeline;
    std::vector<AutocompleteTabCaptureUpdate> appliedTabCaptures;
    std::vector<AutocompleteTabCaptureUpdate> observedTabCaptures;
    std::vector<AutocompleteModelExecutionOutcome> observedOutcomes;

private:
    ConcurrencyMisuseHandler previousMisuseHandler_;
    std::vector<std::string> misuse_;
};

// Fence tables are process-wide: every test reads under a process of its own.
inline int32_t freshProcess() {
    static std::atomic<int32_t> next{940000};
    return next++;
}

// A pipeline with a lease expiration handler that records what reaches it, reading under a
// process of its own.
class LeasedPipelineTest : public PipelineTest {
protected:
    RuntimeHostTextMutationCommitFence fence() const {
        return {.processIdentifier = process, .snapshot = HostTextMutationCaptureFence::snapshot(process)};
    }

    void makeWithHandler() {
        makePipeline();
        pipeline->setWritingProjectionLeaseExpirationHandler(
            [this](const WritingProjectionLeaseRevalidationRequirement& requirement) { requirements.push_back(requirement); });
    }

    // Ends what the last scene left waiting and starts over with fresh collaborators, for tables
    // of scenes within one test.
    void resetScene() {
        run();
        if (output->heldRender) output->releaseRender();
        for (const auto& waiting : model->runs) {
            if (!waiting->ended && waiting->continuation) waiting->continuation->tryResume(AutocompleteModelExecutionOutcome::cancelled());
        }
        run();
        pipeline.reset();
        run();
        output = std::make_shared<ScriptedOutputExecutor>();
        model = std::make_shared<ScriptedModelExecutor>();
        coordinator = makeCoordinator();
        requirements.clear();
        process = freshProcess();
    }

    // "Hello" read under a settled fence, answered and shown.
    void showHello() {
        makeWithHandler();
        ASSERT_EQ(updateNow(readySurface("Hello"), fence()), RuntimeAutocompletePipelineMutationResult::committed);
        model->finish(*lastRun(), chunkOutcome(1, {" world", " again", " today", " and", " more"}));
        run();
        ASSERT_TRUE(coordinator->currentDisplayPlan());
    }

    // "Hello" anchored, the model answered nothing: the session is idle and nothing is shown.
    void idleHello() {
        makeWithHandler();
        ASSERT_EQ(updateNow(readySurface("Hello"), fence()), RuntimeAutocompletePipelineMutationResult::committed);
        model->finish(*lastRun(), AutocompleteModelExecutionOutcome::failed("emptyGeneration"));
        run();
        ASSERT_FALSE(pipeline->session().hasContextSensitiveWork());
        ASSERT_FALSE(coordinator->currentDisplayPlan());
    }

    RuntimeAutocompletePipelineMutationResult refreshNow(const SuggestionSurfaceState& surface, StableWritingProjectionRefreshPolicy policy,
                                                         std::optional<RuntimeHostTextMutationCommitFence> commitFence) {
        auto task = Task<RuntimeAutocompletePipelineMutationResult>::start(
            [target = pipeline, surface, policy, commitFence]() -> Async<RuntimeAutocompletePipelineMutationResult> {
                co_return co_await target->refreshSurface(surface, policy, commitFence, [] { return true; });
            });
        run();
        EXPECT_TRUE(task.isFinished());
        return task.isFinished() ? task.result() : RuntimeAutocompletePipelineMutationResult::skipped;
    }

    std::optional<SuggestionSurfaceState> interactNow(const SuggestionInteraction& interaction,
                                                      const SuggestionSurfaceState& previous) {
        auto task = Task<std::optional<SuggestionSurfaceState>>::start(
            [target = pipeline, interaction, previous]() -> Async<std::optional<SuggestionSurfaceState>> {
                co_return co_await target->handleSurfaceInteraction(interaction, previous);
            });
        run();
        EXPECT_TRUE(task.isFinished());
        return task.isFinished() ? task.result() : std::nullopt;
    }

    // A Tab acceptance in a task of its own, started now; its result once the executor ran.
    Task<AutocompleteAcceptanceResult> startAccepting(
        const SuggestionSurfaceState& surface,
        const SuggestionAcceptanceToken& token,
        std::optional<AutocompleteAcceptanceStartLease> lease = std::nullopt,
        AutocompletePipeline::ShouldContinue shouldContinue = [] { return true; },
        AutocompletePipeline::CurrentnessInvalidation currentness = nullptr) {
        return Task<AutocompleteAcceptanceResult>::start(
            [target = pipeline, surface, token, lease, shouldContinue, currentness]() -> Async<AutocompleteAcceptanceResult> {
                co_return co_await target->acceptNext(surface, token, SuggestionInjectionPostAuthorization::unrestricted(),
                                                      lease, currentness, shouldContinue);
            });
    }

    AutocompleteAcceptanceResult acceptNow(
        const SuggestionSurfaceState& surface, const SuggestionAcceptanceToken& token,
        std::optional<AutocompleteAcceptanceStartLease> lease = std::nullopt,
        AutocompletePipeline::ShouldContinue shouldContinue = [] { return true; }) {
        auto task = startAccepting(surface, token, lease, std::move(shouldContinue));
        run();
        EXPECT_TRUE(task.isFinished());
        return task.result();
    }

    static SuggestionInteraction typed(const SuggestionSurfaceState& before, const std::string& text) {
        SuggestionSurfaceState projected = projectedAfterTyping(before, text);
        projected.revisionId = before.revisionId + 1;
        return SuggestionInteraction::keystroke({.surfaceID = before.surfaceID,
                                                 .fromRevisionId = before.revisionId,
                                                 .toRevisionId = before.revisionId + 1,
                                                 .insertedText = text,
                                                 .deletedCount = 0,
                                                 .capturedUptimeNanoseconds = std::nullopt,
                                                 .modifiers = {},
                                                 .projectedSurfaceProof = projected,
                                                 .projectedDisplayReadiness =
                                                     SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent,
                                                 .unsupportedProjectionBehavior =
                                                     SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface});
    }

    int32_t process = freshProcess();
    std::vector<WritingProjectionLeaseRevalidationRequirement> requirements;
};

}  // namespace corvaline::pipeline_testing

namespace corvaline {

struct AutocompletePipelineTestAccess {
    using ProjectedWriting = AutocompletePipeline::ProjectedWriting;
    static std::optional<ProjectedWriting> projectedWritingContract(const WritingAutocompleteContract& writing,
                                                                    const SuggestionSurfaceState& previous,
                                                                    const SuggestionSurfaceState& projected) {
        return AutocompletePipeline::projectedWritingContract(writing, previous, projected);
    }
    static bool boundaryWhitespaceEquivalent(std::string_view a, std::string_view b) {
        return AutocompletePipeline::boundaryWhitespaceEquivalent(a, b);
    }
    static AutocompleteSessionDecision::Fields projectionModeFields(const std::string& mode) {
        return AutocompletePipeline::projectionModeFields(mode);
    }
    static bool hasAnchor(const AutocompletePipeline& pipeline) { return pipeline.writingProjectionAnchor_.has_value(); }
    static bool anchorIsSuspended(const AutocompletePipeline& pipeline) {
        return pipeline.writingProjectionAnchor_ &&
               pipeline.writingProjectionAnchor_->availability ==
                   AutocompletePipeline::WritingProjectionAnchorAvailability::suspendedAwaitingFullContext;
    }
    static std::optional<uint64_t> anchorEstablishedAt(const AutocompletePipeline& pipeline) {
        if (!pipeline.writingProjectionAnchor_) return std::nullopt;
        return pipeline.writingProjectionAnchor_->establishedAtUptimeNanoseconds;
    }
    static uint64_t leaseGeneration(const AutocompletePipeline& pipeline) {
        return pipeline.writingProjectionLeaseExpirationGeneration_;
    }
    static std::optional<AutocompleteAcceptanceStartLease> heldStartLease(const AutocompletePipeline& pipeline) {
        return pipeline.acceptanceStartLease_;
    }
    static void setCounters(AutocompletePipeline& pipeline, uint64_t value) {
        pipeline.nextAcceptanceStartLeaseID_ = value;
        pipeline.nextAcceptanceTransactionID_ = value;
        pipeline.nextAcceptanceStartStateWaiterID_ = value;
    }
    static std::optional<uint64_t> beginAcceptanceTransaction(AutocompletePipeline& pipeline,
                                                              std::optional<AutocompleteAcceptanceStartLease> lease) {
        return pipeline.beginAcceptanceTransaction(lease);
    }
    static void endAcceptanceTransaction(AutocompletePipeline& pipeline, uint64_t id) {
        pipeline.endAcceptanceTransaction(id, nullptr);
    }
    static std::optional<AutocompleteSessionUpdate> prepareSurfaceRefreshCommit(
        AutocompletePipeline& pipeline, const SuggestionSurfaceState& surface, StableWritingProjectionRefreshPolicy policy,
        const std::optional<RuntimeHostTextMutationCommitFence>& fence) {
        return pipeline.prepareSurfaceRefreshCommit(surface, policy, fence);
    }
    static std::optional<AutocompleteSessionUpdate> recoverProjectedIdleKeystroke(
        AutocompletePipeline& pipeline, const AutocompleteSessionUpdate& update, const SuggestionSurfaceState& previous) {
        return pipeline.recoverProjectedIdleKeystroke(update, previous);
    }
    static AutocompleteSessionDecision::Fields stableProjectionExpiredFields(uint64_t maximumAge) {
        return AutocompletePipeline::stableProjectionExpiredFields(maximumAge);
    }
    static AutocompleteSessionDecision::Fields stableProjectionInvalidatedFields(StableWritingProjectionRefreshPolicy policy) {
        return AutocompletePipeline::stableProjectionInvalidatedFields(policy);
    }
    // The session moves on while the screen keeps what it shows.
    static void replaceSession(AutocompletePipeline& pipeline, AutocompleteSession session) {
        pipeline.session_ = std::move(session);
    }
    static bool hasActiveAcceptanceTransaction(const AutocompletePipeline& pipeline) {
        return pipeline.hasActiveAcceptanceTransaction();
    }
    // Puts `executor` in the place of the pipeline's model executor; the one it replaces.
    static std::shared_ptr<AutocompleteModelExecuting> replaceModelExecutor(AutocompletePipeline& pipeline,
                                                                            std::shared_ptr<AutocompleteModelExecuting> executor) {
        return std::exchange(pipeline.modelExecutor_, std::move(executor));
    }
    static void schedule(AutocompletePipeline& pipeline, const AutocompleteModelRequest& request) {
        pipeline.schedule(request, std::nullopt);
    }
    static bool renderFeedbackAuthorizesPhysicalOutcome(const SuggestionInteraction& interaction,
                                                        const AutocompleteSessionUpdate& feedback,
                                                        const SuggestionDisplayPlan& expected) {
        return AutocompletePipeline::renderFeedbackAuthorizesPhysicalOutcome(interaction, feedback, expected);
    }
};

}  // namespace corvaline
