#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/SuggestionHandoff/HandoffFixtures.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Misuse.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"

namespace corvaline::coordinator_testing {

using testing_fixtures::basePlacement;

inline constexpr const char* kSurface = "slack:3f2a";
inline constexpr const char* kOtherSurface = "teams:91c0";
inline constexpr const char* kDraft = "Thanks for the upd";

inline SuggestionSurfaceState surface(std::string surfaceID = kSurface, uint64_t revision = 7,
                                      std::string draft = kDraft) {
    auto state = testing_fixtures::liveSurface(std::move(draft), basePlacement(), revision);
    state.surfaceID = std::move(surfaceID);
    return state;
}

// A plan continuing kDraft; its next Tab accepts the first unit.
inline SuggestionDisplayPlan plan(uint64_t displayID, std::string surfaceID = kSurface, uint64_t revision = 7,
                                  std::vector<std::string> units = {"ate ", "so much"}) {
    std::string text;
    for (const auto& unit : units) {
        text += unit;
    }
    auto token = *SuggestionAcceptanceToken::make(displayID, surfaceID, revision, 1, units.front());
    return *SuggestionDisplayPlan::make(displayID, surfaceID, revision, kDraft, text, units, 80,
                                        testing_fixtures::capture(token));
}

// An output executor that suspends at every render, clear and keystroke until
// the test releases it, and keeps a log of what it physically did.
class ScriptedExecutor final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
public:
    struct RenderCall;
    struct ClearCall;
    using RenderAction = std::function<SuggestionRenderResult(ScriptedExecutor&, RenderCall&)>;
    using ClearAction = std::function<bool(ScriptedExecutor&, ClearCall&)>;

    struct RenderCall {
        RenderCall(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                   std::shared_ptr<SuggestionRenderCommit> commit)
            : plan(std::move(plan)), surfaceProof(std::move(surfaceProof)), commit(std::move(commit)) {}
        SuggestionDisplayPlan plan;
        SuggestionSurfaceState surfaceProof;
        std::shared_ptr<SuggestionRenderCommit> commit;
        std::optional<Continuation<RenderAction>> release;
        std::optional<SuggestionRenderResult> result;
    };
    struct ClearCall {
        ClearCall(std::optional<SuggestionDisplayPlan> plan, std::optional<std::string> surfaceID,
                  std::shared_ptr<SuggestionClearCommit> commit)
            : plan(std::move(plan)), surfaceID(std::move(surfaceID)), commit(std::move(commit)) {}
        std::optional<SuggestionDisplayPlan> plan;  // clear(_:commit:) when present, else clearSuggestion
        std::optional<std::string> surfaceID;
        std::shared_ptr<SuggestionClearCommit> commit;
        std::optional<Continuation<ClearAction>> release;
        std::optional<bool> result;
    };
    struct InjectCall {
        InjectCall(SuggestionAuthorizedInjection injection, std::function<bool()> shouldContinue)
            : injection(std::move(injection)), shouldContinue(std::move(shouldContinue)) {}
        SuggestionAuthorizedInjection injection;
        std::function<bool()> shouldContinue;
        std::optional<Continuation<void>> nextKeystroke;
        std::optional<SuggestionInjectionResult> result;
    };

    // Physical effects, in order: "show 3", "rollback", "clear".
    std::vector<std::string> log;
    std::optional<uint64_t> screen;  // display identifier drawn
    bool overlayAccepts = true;
    // While set, physicalShow runs this first (for example to make the caller's render stale).
    std::function<void()> duringPhysicalShow;
    // Clears run at once with this action unless suspendClears is set.
    bool suspendClears = false;
    std::string typed;

    std::vector<std::shared_ptr<RenderCall>> renders;
    std::vector<std::shared_ptr<ClearCall>> clears;
    std::vector<std::shared_ptr<InjectCall>> injections;

    // Actions a test releases a render with.
    static RenderAction showAsRequested() {
        return [](ScriptedExecutor& executor, RenderCall& call) { return executor.show(call, call.surfaceProof); };
    }
    static RenderAction showWith(SuggestionSurfaceState proof) {
        return [proof](ScriptedExecutor& executor, RenderCall& call) { return executor.show(call, proof); };
    }
    static RenderAction rejectWith(SuggestionRenderRejectionReason reason) {
        return [reason](ScriptedExecutor& executor, RenderCall& call) {
            return call.commit->reject(reason, executor.physicalClear());
        };
    }
    static RenderAction reportPlacementChange(SuggestionSurfaceState proof) {
        return [proof](ScriptedExecutor& executor, RenderCall& call) {
            return call.commit->reportPlacementChange(proof, executor.physicalClear());
        };
    }
    // Returns without touching the commit.
    static RenderAction returnWithoutCommit() {
        return [](ScriptedExecutor&, RenderCall&) { return SuggestionRenderResult::rejected(); };
    }
    static ClearAction performClear() {
        return [](ScriptedExecutor& executor, ClearCall& call) { return call.commit->perform(executor.physicalClear()); };
    }

    void release(RenderCall& call, RenderAction action) {
        ASSERT_TRUE(call.release.has_value()) << "render already released";
        auto continuation = *std::exchange(call.release, std::nullopt);
        continuation.resume(std::move(action));
    }
    void release(ClearCall& call, ClearAction action = performClear()) {
        ASSERT_TRUE(call.release.has_value()) << "clear already released";
        auto continuation = *std::exchange(call.release, std::nullopt);
        continuation.resume(std::move(action));
    }
    void releaseKeystroke(InjectCall& call) {
        ASSERT_TRUE(call.nextKeystroke.has_value()) << "injector is not waiting";
        auto continuation = *std::exchange(call.nextKeystroke, std::nullopt);
        continuation.resume();
    }
    bool hasUnreleasedWork() const {
        for (const auto& call : renders) {
            if (call->release) return true;
        }
        for (const auto& call : clears) {
            if (call->release) return true;
        }
        for (const auto& call : injections) {
            if (call->nextKeystroke) return true;
        }
        return false;
    }

    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override {
        auto call = std::make_shared<RenderCall>(std::move(plan), std::move(surfaceProof), std::move(commit));
        renders.push_back(call);
        RenderAction action =
            co_await withContinuation<RenderAction>([&](Continuation<RenderAction> release) { call->release = release; });
        call->result = action(*this, *call);
        co_return *call->result;
    }

    Async<bool> clear(SuggestionDisplayPlan plan, std::shared_ptr<SuggestionClearCommit> commit) override {
        co_return co_await runClear(std::make_shared<ClearCall>(std::move(plan), std::nullopt, std::move(commit)));
    }

    Async<bool> clearSuggestion(std::optional<std::string> surfaceID,
                                std::shared_ptr<SuggestionClearCommit> commit) override {
        co_return co_await runClear(
            std::make_shared<ClearCall>(std::nullopt, std::move(surfaceID), std::move(commit)));
    }

    // One keystroke per byte; each waits for releaseKeystroke and checks shouldContinue first.
    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection, SuggestionSurfaceState,
                                            SuggestionSurfaceState,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                            std::function<bool()> shouldContinue) override {
        auto call = std::make_shared<InjectCall>(injection, shouldContinue);
        injections.push_back(call);
        bool posted = false;
        for (char byte : injection.textToInject()) {
            co_await withContinuation<void>([&](Continuation<void> next) { call->nextKeystroke = next; });
            if (!shouldContinue()) {
                call->result = posted ? SuggestionInjectionResult::failedAfterPosting("stopped")
                                      : SuggestionInjectionResult::failedBeforePosting("stopped", true);
                co_return *call->result;
            }
            posted = postAuthorization->postKeyboardEvent([&](const SuggestionKeyboardEventPostDestination&) {
                typed += byte;
                return true;
            });
        }
        call->result = SuggestionInjectionResult::posted("typed");
        co_return *call->result;
    }

private:
    Async<bool> runClear(std::shared_ptr<ClearCall> call) {
        clears.push_back(call);
        ClearAction action = performClear();
        if (suspendClears) {
            action = co_await withContinuation<ClearAction>([&](Continuation<ClearAction> release) { call->release = release; });
        }
        call->result = action(*this, *call);
        co_return *call->result;
    }

    SuggestionRenderResult show(RenderCall& call, const SuggestionSurfaceState& proof) {
        const uint64_t displayID = call.plan.displayID();
        return call.commit->show(
            proof,
            [this, displayID] {
                if (duringPhysicalShow) duringPhysicalShow();
                log.push_back("show " + std::to_string(displayID));
                if (!overlayAccepts) return false;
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

// The Tab capture gate's three callbacks. Claims carry the gate's generation;
// a claim taken before the generation moved is refused.
struct FakeGate {
    enum class Answer { commit,
                        rejectClaim,
                        requireClearBeforeReplay };

    bool defer = false;
    uint64_t generation = 1;
    std::deque<Answer> answers;  // scripted answers, taken first; then commit
    std::vector<std::optional<SuggestionAcceptanceCaptureContract>> committedCaptures;

    SuggestionPhysicalDisplayCommitOutcome commit(const SuggestionPhysicalDisplayClaim& claim,
                                                  const std::optional<SuggestionAcceptanceCaptureContract>& capture,
                                                  const SuggestionHandoffCoordinator::PhysicalDisplayMutation& mutation) {
        Answer answer = Answer::commit;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (claim.generation != generation) {
            answer = Answer::rejectClaim;
        }
        switch (answer) {
            case Answer::rejectClaim:
                return SuggestionPhysicalDisplayCommitOutcome::rejectedClaim();
            case Answer::requireClearBeforeReplay:
                return SuggestionPhysicalDisplayCommitOutcome::requiresClearBeforeInputReplay();
            case Answer::commit:
                break;
        }
        committedCaptures.push_back(capture);
        return SuggestionPhysicalDisplayCommitOutcome::committed(mutation());
    }
};

// One coordinator over a scripted executor and a fake gate, on virtual time.
// Every test must release what it started: a continuation left unresumed or
// resumed twice is reported by the concurrency layer and fails the test.
class CoordinatorTest : public ::testing::Test {
protected:
    CoordinatorTest() {
        previousMisuseHandler_ =
            setConcurrencyMisuseHandler([this](std::string_view message) { misuse_.emplace_back(message); });
        coordinator = SuggestionHandoffCoordinator::make(
            executor, [gate = gate] { return gate->defer; },
            [gate = gate] { auto claim = SuggestionPhysicalDisplayClaim::unrestricted();
                claim.generation = gate->generation;
                return claim; },
            [gate = gate](const auto& claim, const auto& capture, const auto& mutation) {
                return gate->commit(claim, capture, mutation);
            });
    }

    ~CoordinatorTest() override {
        coordinator.reset();
        testExecutor.reset();
        setConcurrencyMisuseHandler(std::move(previousMisuseHandler_));
    }

    void TearDown() override {
        run();
        EXPECT_FALSE(executor->hasUnreleasedWork()) << "the test left executor work suspended";
        EXPECT_TRUE(misuse_.empty()) << misuse_.front();
    }

    void run() { testExecutor->runUntilIdle(); }

    // apply(show) in a task of its own; interactions reported go to `resolutions`.
    Task<SuggestionDisplayApplyOutcome> startShow(
        SuggestionDisplayPlan shownPlan,
        SuggestionSurfaceState proof = surface(),
        std::function<bool()> renderIsCurrent = [] { return true; },
        bool acceptResolution = true) {
        return Task<SuggestionDisplayApplyOutcome>::start(
            [this, shownPlan, proof, renderIsCurrent, acceptResolution]() -> Async<SuggestionDisplayApplyOutcome> {
                co_return co_await coordinator->apply(SuggestionDisplayCommand::show(shownPlan), proof, renderIsCurrent,
                                                      // co_await-temporaries: ok (a pointer and a bool)
                                                      [this, acceptResolution](const SuggestionInteraction& interaction) {
                                                          resolutions.push_back(interaction);
                                                          return acceptResolution;
                                                      });
            });
    }

    Task<SuggestionClearOutcome> startClear(std::optional<std::string> surfaceID) {
        return Task<SuggestionClearOutcome>::start([this, surfaceID]() -> Async<SuggestionClearOutcome> {
            co_return co_await coordinator->clearOutcome(surfaceID);
        });
    }

    Task<std::optional<SuggestionAcceptanceReservation>> startReserve(
        SuggestionAcceptanceToken token, SuggestionHandoffCoordinator::CurrentnessInvalidation invalidation = nullptr,
        std::function<bool()> shouldContinue = [] { return true; }) {
        return Task<std::optional<SuggestionAcceptanceReservation>>::start(
            [this, token, invalidation, shouldContinue]() -> Async<std::optional<SuggestionAcceptanceReservation>> {
                co_return co_await coordinator->reserveAcceptance(token, invalidation, shouldContinue);
            });
    }

    Task<SuggestionInjectionResult> startInject(SuggestionAuthorizedInjection injection,
                                                SuggestionAcceptanceReservation reservation,
                                                SuggestionSurfaceState current = surface(),
                                                SuggestionSurfaceState rendered = surface()) {
        return Task<SuggestionInjectionResult>::start(
            [this, injection, reservation, current, rendered]() -> Async<SuggestionInjectionResult> {
                co_return co_await coordinator->inject(
                    injection, current, rendered, reservation, SuggestionInjectionPostAuthorization::unrestricted(),
                    [this](const SuggestionInjectionResult& result) { injectionResults.push_back(result); },
                    [] { return true; });
            });
    }

    // Shows the plan through the whole road; the executor reports the requested
    // proof unless it is given a newer read.
    void showNow(const SuggestionDisplayPlan& shownPlan, SuggestionSurfaceState proof = surface(),
                 std::optional<SuggestionSurfaceState> renderedProof = std::nullopt) {
        auto task = startShow(shownPlan, proof);
        run();
        ASSERT_FALSE(executor->renders.empty());
        executor->release(*executor->renders.back(), ScriptedExecutor::showWith(renderedProof.value_or(proof)));
        run();
        ASSERT_TRUE(task.isFinished());
        ASSERT_EQ(coordinator->currentDisplayPlan(), shownPlan);
    }

    std::unique_ptr<TestExecutor> testExecutor = std::make_unique<TestExecutor>();
    std::shared_ptr<ScriptedExecutor> executor = std::make_shared<ScriptedExecutor>();
    std::shared_ptr<FakeGate> gate = std::make_shared<FakeGate>();
    std::shared_ptr<SuggestionHandoffCoordinator> coordinator;
    std::vector<SuggestionInteraction> resolutions;
    std::vector<SuggestionInjectionResult> injectionResults;

private:
    ConcurrencyMisuseHandler previousMisuseHandler_;
    std::vector<std::string> misuse_;
};

inline SuggestionInteraction renderRejected(const SuggestionDisplayPlan& rejectedPlan,
                                            SuggestionRenderRejectionReason reason) {
    return SuggestionInteraction::displayRenderRejected(rejectedPlan.displayID(), rejectedPlan.surfaceID(),
                                                        rejectedPlan.revisionId(), std::move(reason));
}

inline SuggestionInteraction rendered(const SuggestionDisplayPlan& renderedPlan, SuggestionSurfaceState proof) {
    return SuggestionInteraction::displayRendered(renderedPlan.displayID(), renderedPlan.surfaceID(),
                                                  renderedPlan.revisionId(), renderedPlan, std::move(proof));
}

}  // namespace corvaline::coordinator_testing
