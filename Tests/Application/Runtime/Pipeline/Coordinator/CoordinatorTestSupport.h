#pragma once

// A scripted engine for the coordinator's tests: settable read state, scripted results and
// decisions, and a record of every call; and an app whose product makes a plain contract.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"
#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteEngine.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Tests/Application/Runtime/App/TestRuntimeApp.h"
#include "Tests/Main/Settle.h"

namespace corvaline::coordinator_testing {

// An app's surface product contract, reduced to what a test tells apart.
struct TestProductContract {
    std::string label;
    bool operator==(const TestProductContract&) const = default;
};

// The element a root provider hands out; the coordinator never looks inside.
inline AXUIElement testRoot(int32_t processIdentifier) { return AXUIElement::application(processIdentifier); }

// The runtime that owns a test's coordinator: each answer is the test's, and a process with a
// root of its own, no revisions, resets or completions until a test sets them.
class TestCoordinatorOwner final : public RuntimeAutocompleteCoordinatorOwner {
public:
    std::function<std::optional<int32_t>()> active = [] { return std::optional<int32_t>(); };
    std::function<std::optional<AXUIElement>(int32_t)> root = [](int32_t pid) { return std::optional<AXUIElement>(testRoot(pid)); };
    std::function<uint64_t()> revisionId = [] { return uint64_t{1}; };
    std::function<Async<void>(std::optional<std::string>, std::string)> reset;
    std::function<Async<void>(int32_t, std::string)> completed;

    std::optional<int32_t> activeProcessIdentifier() const override { return active(); }
    std::optional<AXUIElement> preparedRoot(int32_t processIdentifier) override { return root(processIdentifier); }
    uint64_t takeNextRevisionId() override { return revisionId(); }
    Async<void> resetRuntime(std::optional<std::string> surfaceID, std::string reason) override {
        if (reset) co_await reset(std::move(surfaceID), std::move(reason));
    }
    Async<void> refreshDidComplete(int32_t processIdentifier, std::string reason) override {
        if (completed) co_await completed(processIdentifier, std::move(reason));
    }
};

class FakeRuntimePipeline final : public RuntimeAutocompleteEngine {
public:
    using Command = AutocompleteSurfaceRefreshCommand;
    using Contracts = RuntimeSurfaceContracts;

    AutocompleteReadScope scope = AutocompleteReadScope::fullContext;
    uint64_t readRequestGeneration = 0;
    std::optional<AutocompleteFullContextRecoveryObligation> obligation;
    std::optional<SuggestionSurfaceState> surfaceProof;
    WritingProjectionLeaseExpirationHandler leaseExpirationHandler;
    int leaseExpirationHandlerInstallations = 0;
    std::optional<WritingProjectionLeaseRevalidationRequirement> requiredRevalidation;
    bool defersSurfaceProofRefresh = false;
    // Runs inside each surface-read decision, under its name: the session may ask for the full
    // context while it decides.
    std::function<void(const std::string& decision)> duringDecision;

    // Answered in order; once spent, `applied`/`proceed`.
    std::deque<RuntimeAutocompletePipelineMutationResult> updateResults;
    std::deque<RuntimeAutocompletePipelineMutationResult> refreshResults;
    std::deque<std::optional<Command>> textDecisions, missingDecisions, placementDecisions, geometryDecisions;

    struct Update {
        WritingAutocompleteContract writing;
        SuggestionSurfaceState surface;
        std::optional<SuggestionInteraction> interaction;
        std::optional<RuntimeHostTextMutationCommitFence> commitFence;
    };
    struct Refresh {
        SuggestionSurfaceState surface;
        StableWritingProjectionRefreshPolicy policy;
        std::optional<RuntimeHostTextMutationCommitFence> commitFence;
    };
    std::vector<Update> updates;
    std::vector<Refresh> refreshes;
    std::vector<std::string> calls;

    AutocompleteReadScope preferredReadScope() const override { return scope; }
    uint64_t fullContextReadRequestGeneration() const override { return readRequestGeneration; }
    const std::optional<AutocompleteFullContextRecoveryObligation>& fullContextRecoveryObligation() const override {
        return obligation;
    }
    const std::optional<SuggestionSurfaceState>& currentSurfaceProof() const override { return surfaceProof; }
    void setWritingProjectionLeaseExpirationHandler(WritingProjectionLeaseExpirationHandler handler) override {
        leaseExpirationHandler = std::move(handler);
        ++leaseExpirationHandlerInstallations;
    }
    bool writingProjectionLeaseRevalidationIsRequired(const WritingProjectionLeaseRevalidationRequirement& requirement) override {
        return requiredRevalidation == requirement;
    }

    Async<RuntimeAutocompletePipelineMutationResult> update(WritingAutocompleteContract writing, SuggestionSurfaceState surface,
                                                            std::optional<SuggestionInteraction> interaction,
                                                            std::optional<RuntimeHostTextMutationCommitFence> commitFence,
                                                            ShouldApply shouldApply) override {
        calls.push_back("update");
        if (!shouldApply()) co_return RuntimeAutocompletePipelineMutationResult::skipped;
        updates.push_back(Update{std::move(writing), std::move(surface), std::move(interaction), std::move(commitFence)});
        const RuntimeAutocompletePipelineMutationResult result = next(updateResults);
        // An applied full read proves the writing context again: nothing waits for revalidation.
        if (result == RuntimeAutocompletePipelineMutationResult::committed) requiredRevalidation.reset();
        co_return result;
    }
    Async<RuntimeAutocompletePipelineMutationResult> refreshSurface(
        SuggestionSurfaceState surface, StableWritingProjectionRefreshPolicy policy,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override {
        calls.push_back("refreshSurface");
        if (!shouldApply()) co_return RuntimeAutocompletePipelineMutationResult::skipped;
        refreshes.push_back(Refresh{std::move(surface), policy, std::move(commitFence)});
        co_return next(refreshResults);
    }
    bool shouldDeferSurfaceProofRefreshForPendingTextMutation() const override { return defersSurfaceProofRefresh; }
    Async<void> beginSurfaceProofRefresh(ShouldApply) override {
        calls.push_back("beginSurfaceProofRefresh");
        co_return;
    }
    Async<std::optional<Command>> textMutationSurfaceReadDecision(SuggestionSurfaceState, std::optional<std::string>,
                                                                  std::string, std::optional<RuntimeHostTextMutationCommitFence>,
                                                                  ShouldApply) override {
        calls.push_back("textMutationSurfaceReadDecision");
        if (duringDecision) duringDecision("textMutationSurfaceReadDecision");
        co_return next(textDecisions);
    }
    Async<std::optional<Command>> surfaceReadMissingDecision(std::optional<std::string>, std::string,
                                                             std::optional<RuntimeHostTextMutationCommitFence>,
                                                             ShouldApply) override {
        calls.push_back("surfaceReadMissingDecision");
        if (duringDecision) duringDecision("surfaceReadMissingDecision");
        co_return next(missingDecisions);
    }
    Async<std::optional<Command>> placementReadinessDecision(SuggestionSurfaceState, std::optional<std::string>, std::string,
                                                             std::optional<RuntimeHostTextMutationCommitFence>,
                                                             ShouldApply) override {
        calls.push_back("placementReadinessDecision");
        if (duringDecision) duringDecision("placementReadinessDecision");
        co_return next(placementDecisions);
    }
    Async<std::optional<Command>> geometryStabilityDecision(std::optional<SuggestionSurfaceState>, SuggestionSurfaceState,
                                                            std::optional<std::string>, std::string,
                                                            std::optional<RuntimeHostTextMutationCommitFence>,
                                                            ShouldApply) override {
        calls.push_back("geometryStabilityDecision");
        if (duringDecision) duringDecision("geometryStabilityDecision");
        co_return next(geometryDecisions);
    }

    // What the coordinator never asks of its engine.
    bool writingProjectionLeaseAllowsAcceptance(std::string_view) override { return true; }
    Async<RuntimeAutocompletePipelineMutationResult> handleProductWritingContractUnavailable(
        std::optional<std::string>, std::string, std::optional<RuntimeHostTextMutationCommitFence>, ShouldApply) override {
        calls.push_back("handleProductWritingContractUnavailable");
        co_return RuntimeAutocompletePipelineMutationResult::committed;
    }
    Async<std::optional<SuggestionSurfaceState>> handleSurfaceInteraction(SuggestionInteraction,
                                                                          std::optional<SuggestionSurfaceState>) override {
        co_return std::nullopt;
    }
    Async<bool> handleSurfaceProofUnavailable(std::optional<std::string>, std::string, bool,
                                              std::optional<AutocompleteAcceptanceStartLease>, bool) override {
        co_return true;
    }
    void noteSuggestionOpportunity(SuggestionOpportunity) override {}
    void noteProvenSupportedSurfaceFocus(const AutocompleteIdleModelPreparationToken&) override {}
    void setDiagnosticAppBundleId(std::optional<std::string>) override {}
    Async<std::optional<AutocompleteAcceptanceStartLeaseGuard>> waitUntilAcceptanceCanStart(std::string, CurrentnessInvalidation,
                                                                                            ShouldContinue) override {
        co_return std::nullopt;
    }
    void cancelAcceptanceStartReservation(const AutocompleteAcceptanceStartLease&) override {}
    Async<AutocompleteAcceptanceResult> acceptNext(SuggestionSurfaceState, SuggestionAcceptanceToken,
                                                   std::shared_ptr<const SuggestionInjectionPostAuthorization>,
                                                   std::optional<AutocompleteAcceptanceStartLease>, CurrentnessInvalidation,
                                                   ShouldContinue) override {
        co_return AutocompleteAcceptanceResult::rejected(AutocompleteAcceptanceRejection("notScripted", std::nullopt, std::nullopt, false));
    }
    bool canAcceptNext(const SuggestionSurfaceState&, const SuggestionAcceptanceToken&) override { return false; }
    void appendTabCaptureUpdateObserver(TabCaptureUpdateHandler) override {}
    Async<bool> reset(std::optional<std::string>, std::string, ShouldContinue,
                      std::optional<AutocompleteCancellationCachePolicy>) override {
        co_return true;
    }
    Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay() override {
        co_return RuntimePhysicalSuggestionClearSettlement::alreadyEmpty;
    }
    Async<bool> retryDeferredDisplayCommit() override { co_return false; }

private:
    static RuntimeAutocompletePipelineMutationResult next(std::deque<RuntimeAutocompletePipelineMutationResult>& script) {
        if (script.empty()) return RuntimeAutocompletePipelineMutationResult::committed;
        RuntimeAutocompletePipelineMutationResult result = script.front();
        script.pop_front();
        return result;
    }
    static std::optional<Command> next(std::deque<std::optional<Command>>& script) {
        if (script.empty()) {
            return Command{.action = AutocompleteSurfaceRefreshAction::proceed,
                           .retryTiming = AutocompleteSurfaceRefreshRetryTiming::normal};
        }
        std::optional<Command> command = script.front();
        script.pop_front();
        return command;
    }
};

using Coordinator = RuntimeAutocompleteCoordinator;
using Purpose = RuntimeAutocompleteRefreshPurpose;
using Intent = RuntimeAutocompleteRefreshReadIntent;
using Timing = AutocompleteSurfaceRefreshRetryTiming;
using Command = AutocompleteSurfaceRefreshCommand;
using Action = AutocompleteSurfaceRefreshAction;

inline constexpr uint64_t milliseconds = 1'000'000;
inline constexpr uint64_t defaultDelay = 35 * milliseconds;
inline constexpr const char* surfaceID = "notes:compose";

inline SuggestionPlacement placement() {
    return SuggestionPlacement{.composeFrame = {.x = 100, .y = 200, .width = 600, .height = 40},
                               .caretRect = {.x = 180, .y = 210, .width = 1, .height = 16},
                               .remainingInlineWidth = 400,
                               .lineHeight = 16,
                               .fontName = "Body",
                               .fontSize = 13};
}

inline SuggestionSurfaceState surface(std::string draft, uint64_t revisionId,
                                      SuggestionPlacementReadiness readiness = SuggestionPlacementReadiness::ready(placement()),
                                      SuggestionSurfaceProofKind kind = SuggestionSurfaceProofKind::live) {
    return {.surfaceID = surfaceID,
            .revisionId = revisionId,
            .surroundingContextObservationRevision = std::nullopt,
            .draft = std::move(draft),
            .placementReadiness = std::move(readiness),
            .canInject = true,
            .proofKind = kind,
            .projectionBaseDraft = std::nullopt};
}

inline Command command(Action action, Timing timing = Timing::normal) { return Command{.action = action, .retryTiming = timing}; }

// The fence's tables are process-wide: every test reads under a process of its own.
inline int32_t freshProcess() {
    static std::atomic<int32_t> next{970000};
    return next++;
}

// A coordinator over the fake pipeline, with readers that count their calls, can run something
// in the middle of a read (a key typed into the app) and can hold a contracts read open.
class CoordinatorTest : public ::testing::Test {
protected:
    CoordinatorTest() {
        app->observationIsCurrent = [this](int32_t) { return hostObservationIsCurrent; };
        app->contracts = [this](std::optional<AXUIElement>, uint64_t revisionId) { return readContracts(revisionId); };
        app->surface = [this](const std::optional<AXUIElement>&, uint64_t revisionId) { return readSurface(revisionId); };
        owner->root = [this](int32_t pid) { return rootAvailable ? std::optional<AXUIElement>(testRoot(pid)) : std::nullopt; };
        owner->active = [this] { return active; };
        owner->revisionId = [this] { return ++lastRevisionId; };
        owner->reset = [this](std::optional<std::string> surface, std::string reason) -> Async<void> {
            resets.emplace_back(std::move(surface), std::move(reason));
            // A reset ends the work that depended on the projection.
            if (resetSettlesRevalidation) pipeline->requiredRevalidation.reset();
            if (duringReset) duringReset();
            co_return;
        };
        owner->completed = [this](int32_t pid, std::string reason) -> Async<void> {
            completions.emplace_back(pid, std::move(reason));
            co_return;
        };
        coordinator = Coordinator::make(Coordinator::Arguments{
            .app = app,
            .runtime = owner,
            .engine = pipeline,
            .diagnosticNamespace = "notes",
            .appBundleId = std::string("com.apple.Notes"),
            .defaultRefreshDelayNanoseconds = defaultDelay,
            .firstSurfaceAcquisitionRetryLimit = 3,
        });
    }

    ~CoordinatorTest() override {
        if (heldContractsRead) std::exchange(heldContractsRead, std::nullopt)->resume();
        executor.runUntilIdle();
        coordinator.reset();
    }

    // The field as the app shows it, with the revision the next read is made under.
    Coordinator::ContractsReadResult availableContracts(uint64_t revisionId) {
        return Coordinator::ContractsReadResult::available(
            runtimeSurfaceContracts(SurfaceContracts<TestProductContract>{.product = TestProductContract{"note"},
                                                                          .suggestionSurface = surface(draft, revisionId)}));
    }

    Async<Coordinator::ContractsReadResult> readContracts(uint64_t revisionId) {
        ++contractsReads;
        readUptimes.push_back(Clock::uptimeNanoseconds());
        if (duringRead) duringRead();
        if (holdContractsReads) {
            co_await withContinuation<void>([this](Continuation<void> release) { heldContractsRead = release; });
        }
        if (!contractsScript.empty()) {
            Coordinator::ContractsReadResult scripted = contractsScript.front();
            contractsScript.pop_front();
            co_return scripted;
        }
        co_return availableContracts(revisionId);
    }

    std::optional<SuggestionSurfaceState> readSurface(uint64_t revisionId) {
        ++surfaceReads;
        readUptimes.push_back(Clock::uptimeNanoseconds());
        if (duringRead) duringRead();
        if (!surfaceScript.empty()) {
            std::optional<SuggestionSurfaceState> scripted = surfaceScript.front();
            surfaceScript.pop_front();
            return scripted;
        }
        return surface(draft, revisionId);
    }

    void releaseContractsRead() {
        ASSERT_TRUE(heldContractsRead.has_value()) << "no contracts read is held";
        holdContractsReads = false;
        std::exchange(heldContractsRead, std::nullopt)->resume();
    }

    // The pipeline holds a proof and prefers surface-only reads.
    void proven(AutocompleteReadScope scope = AutocompleteReadScope::surfaceOnly) {
        pipeline->surfaceProof = surface(draft, 1);
        pipeline->scope = scope;
    }

    void schedule(Purpose purpose, std::string reason = "textMutation", Timing timing = Timing::normal) {
        coordinator->scheduleRefresh(
            {.processIdentifier = process, .reason = std::move(reason), .purpose = std::move(purpose), .timing = timing});
    }
    void schedule(Coordinator::RefreshRequest request) { coordinator->scheduleRefresh(std::move(request)); }

    Coordinator::RefreshRequest request(Purpose purpose, std::string reason = "request") const {
        return Coordinator::RefreshRequest{.processIdentifier = process,
                                           .reason = std::move(reason),
                                           .purpose = std::move(purpose),
                                           .timing = Timing::normal,
                                           .surfaceProofReason = std::nullopt,
                                           .readIntent = Intent::pipelinePreferred,
                                           .firstSurfaceAcquisitionRetryCount = 0,
                                           .hostTextMutationReadRetryState = std::nullopt,
                                           .fullContextRecoveryObligation = std::nullopt,
                                           .writingProjectionLeaseRevalidationRequirement = std::nullopt};
    }

    // A key typed into the app and handled by the host and the runtime alike.
    void typeSettledKey() {
        const uint64_t generation = HostTextMutationCaptureFence::State::recordMutation(process);
        HostTextMutationCaptureFence::recordHostDelivery(generation, process);
        HostTextMutationCaptureFence::recordRuntimeResolution(generation, process);
    }

    // The adapter's re-proof request, run as far as it goes without timers.
    void reprove(
        RuntimeSurfaceProofRefreshReason reason, Coordinator::ShouldContinue shouldContinue = [] { return true; }) {
        tasks.push_back(Task<void>::start([this, reason, shouldContinue] {
            return coordinator->refreshVisibleSurfaceProof(process, reason, shouldContinue);
        }));
        run();
    }

    // Ready work only: a refresh of delay 0 runs, a delayed one keeps waiting.
    void run() { executor.runUntilIdle(); }
    // Everything, timers included.
    void settle() { ASSERT_TRUE(testing::settle(executor, testing::everyTimer, 200)) << "the timers kept coming"; }
    int reads() const { return contractsReads + surfaceReads; }

    TestExecutor executor;
    int32_t process = freshProcess();
    std::shared_ptr<FakeRuntimePipeline> pipeline = std::make_shared<FakeRuntimePipeline>();
    std::shared_ptr<testing::TestRuntimeApp> app = std::make_shared<testing::TestRuntimeApp>();
    std::shared_ptr<TestCoordinatorOwner> owner = std::make_shared<TestCoordinatorOwner>();
    std::shared_ptr<Coordinator> coordinator;

    std::optional<int32_t> active = process;
    bool hostObservationIsCurrent = true;
    bool rootAvailable = true;
    std::string draft = "Hello";
    std::deque<Coordinator::ContractsReadResult> contractsScript;
    std::deque<std::optional<SuggestionSurfaceState>> surfaceScript;
    std::function<void()> duringRead;
    bool holdContractsReads = false;
    std::optional<Continuation<void>> heldContractsRead;

    int contractsReads = 0;
    int surfaceReads = 0;
    std::vector<uint64_t> readUptimes;
    uint64_t lastRevisionId = 100;
    std::vector<std::pair<std::optional<std::string>, std::string>> resets;
    bool resetSettlesRevalidation = true;
    std::function<void()> duringReset;
    std::vector<std::pair<int32_t, std::string>> completions;
    std::vector<Task<void>> tasks;
};

}  // namespace corvaline::coordinator_testing
