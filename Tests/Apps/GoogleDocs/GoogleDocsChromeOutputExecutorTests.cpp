#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeSurfaceAdapter.h"
#include "Apps/GoogleDocs/Chrome/Output/GoogleDocsChromeOutputExecutor.h"
#include "Apps/GoogleDocs/Output/GoogleDocsGhostTextOverlay.h"
#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"
#include "InputEvents/Models/CorvalineEventUserData.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/Overlay/AppKitGhostTextOverlayLayout.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsDraftTruthTestSupport.h"
#include "Tests/Apps/GoogleDocs/GoogleDocsProofTestSupport.h"
#include "Tests/Apps/GoogleDocs/GoogleDocsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Executor = GoogleDocsChromeOutputExecutor;
using Authorization = GoogleDocsChromeRenderSurfaceAuthorizationResult;
using Physical = HostPhysicalInputCaptureFence;
using State = SuggestionSurfaceState;

// Answers what it was told to and remembers what it saw.
class ScriptedInjector final : public NativeTextInjecting {
public:
    using NativeTextInjecting::inject;
    NativeTextInjectionResult inject(std::string_view text, const SuggestionKeyboardEventPostDestination&,
                                     const ShouldContinue&) const override {
        texts.push_back(std::string(text));
        return answer;
    }
    NativeTextInjectionResult answer = NativeTextInjectionResult::posted();
    mutable std::vector<std::string> texts;
};

SuggestionDisplayPlan planFor(const State& surface, std::string suggestion = " today", double requiredWidth = 20) {
    const auto token = *SuggestionAcceptanceToken::make(3, surface.surfaceID, surface.revisionId, 1, suggestion);
    return *SuggestionDisplayPlan::make(
        3, surface.surfaceID, surface.revisionId, surface.draft, suggestion, {suggestion}, requiredWidth,
        SuggestionAcceptanceCaptureContract{.token = token,
                                            .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready});
}

SuggestionAuthorizedInjection injectionFor(const State& surface, std::string text = " today") {
    return *SuggestionAuthorizedInjection::make(3, surface.surfaceID, surface.revisionId, 1, text, text);
}

// What the hand-off saw of one render.
struct RecordedCommit {
    std::shared_ptr<SuggestionRenderCommit> commit;
    std::optional<SuggestionRenderRejectionReason> rejection;
    std::optional<State> changedPlacement;
    std::optional<bool> shown;
};

// Posts to `process` while `current`.
std::shared_ptr<const SuggestionInjectionPostAuthorization> postingTo(int32_t process, bool current = true) {
    return std::make_shared<const SuggestionInjectionPostAuthorization>(
        SuggestionKeyboardEventPostDestination::processIdentifier(process),
        [current](const auto& step) { return current && step(); }, [] { return true; }, nullptr);
}

// The executor's own roads, every host closure scripted.
class GoogleDocsChromeOutputExecutorTest : public SurfaceAdapterTest {
public:
    void SetUp() override {
        desktop.setScreens({desktop::Screen{.frame = {{0, 0}, {1440, 900}}, .visibleFrame = {{0, 0}, {1440, 875}}, .backingScaleFactor = 2}});
        output = makeOutput(false);
    }

    std::shared_ptr<Executor> makeOutput(bool fallback) {
        return Executor::make({
            .textInjector = injector,
            .didInjectText = [this](const std::string& text, const std::string&) { injectedTexts.push_back(text); },
            .didInject = [this](const SuggestionAuthorizedInjection&, const State&) { ++completions; },
            .canInjectIntoSurface = [this](const State&) { return routeAllows; },
            .liveSurfaceProvider =
                [this](uint64_t) {
                    ++fullReads;
                    return fullRead;
                },
            .liveInjectionSurfaceProvider = [this](const State&, const State&) { return injectionRead; },
            .renderSurfaceAuthorizationProvider = [this](const State&, const State&) { return authorization; },
            .allowsFullSurfaceInjectionFallback = fallback,
            .diagnosticAppBundleId = "com.google.Chrome",
            .diagnosticBrowserKind = "chrome",
        });
    }

    // Authorized for `surface` under the fences as they stand now.
    void authorize(const State& surface) {
        authorization = Authorization::authorized({.surface = surface,
                                                   .processIdentifier = process,
                                                   .textMutationSnapshot = CaptureFence::snapshot(process),
                                                   .physicalInputSnapshot = Physical::snapshot(process)});
    }

    template <class T>
    T run(std::function<Async<T>()> body) {
        auto task = Task<T>::start(std::move(body));
        executor.runUntilIdle();
        return task.result();
    }

    std::pair<SuggestionRenderResult, RecordedCommit> render(const SuggestionDisplayPlan& plan, const State& proof) {
        auto recorded = std::make_shared<RecordedCommit>();
        // The commit keeps its handlers until it is consumed: they must not keep the record.
        const std::weak_ptr<RecordedCommit> record = recorded;
        recorded->commit = std::make_shared<SuggestionRenderCommit>(
            [record](const State& rendered, const auto& physicalShow, const auto&) {
                const bool shown = physicalShow();
                record.lock()->shown = shown;
                return shown ? SuggestionRenderResult::rendered(rendered) : SuggestionRenderResult::rejected();
            },
            [record](const SuggestionRenderRejectionReason& reason, const auto& physicalClear) {
                record.lock()->rejection = reason;
                physicalClear();
                return SuggestionRenderResult::rejected(reason);
            },
            [record](const State& current, const auto& physicalClear) {
                record.lock()->changedPlacement = current;
                physicalClear();
                return SuggestionRenderResult::placementChanged(current);
            });
        const auto result = run<SuggestionRenderResult>([&]() -> Async<SuggestionRenderResult> {
            co_return co_await output->render(plan, proof, recorded->commit);
        });
        return {result, *recorded};
    }

    bool clearSuggestion(std::optional<std::string> surfaceID) {
        auto commit = std::make_shared<SuggestionClearCommit>([](const auto& physicalClear) {
            physicalClear();
            return true;
        });
        return run<bool>([&]() -> Async<bool> { co_return co_await output->clearSuggestion(surfaceID, commit); });
    }

    SuggestionInjectionResult inject(const SuggestionAuthorizedInjection& injection, const State& current,
                                     const State& rendered, bool postAllowed = true, bool shouldContinue = true) {
        const auto authorization = postingTo(4242, postAllowed);
        const std::function<bool()> caller = [shouldContinue] { return shouldContinue; };
        return run<SuggestionInjectionResult>([&]() -> Async<SuggestionInjectionResult> {
            co_return co_await output->inject(injection, current, rendered, authorization, caller);
        });
    }

    int32_t process = freshDocsProcessIdentifier();
    std::shared_ptr<ScriptedInjector> injector = std::make_shared<ScriptedInjector>();
    std::shared_ptr<Executor> output;
    Authorization authorization = Authorization::definitiveRejected();
    std::optional<State> injectionRead;
    std::optional<State> fullRead;
    bool routeAllows = true;
    int fullReads = 0;
    std::vector<std::string> injectedTexts;
    int completions = 0;
};

TEST_F(GoogleDocsChromeOutputExecutorTest, RendersOnlyAnAuthorizedProvenPlacementTheOverlayTakes) {
    auto withoutFontName = docsPlacement();
    withoutFontName.fontName = std::nullopt;
    struct Case {
        const char* name;
        State proof;
        std::function<void(const State& proof)> script;
        std::optional<SuggestionRenderRejectionReason> rejection;
        std::optional<double> changedRoom{};
        std::string suggestion = " today";
    };
    const Case cases[] = {
        {"a definitive authorization rejection", docsState("Notes"),
         [this](const State&) { authorization = Authorization::definitiveRejected(); },
         SuggestionRenderRejectionReason::renderRejected()},
        {"an authorized read of another draft", docsState("Notes"),
         [this](const State&) { authorize(docsState("Notes.")); },
         SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::currentSurfaceDraftDiverged)},
        {"a proven placement without a font name", docsState("Notes", withoutFontName),
         [this](const State& proof) { authorize(proof); }, SuggestionRenderRejectionReason::missingPlacement()},
        // The rule lets 20 points of the plan fit 40 of room; the text itself is wider.
        {"a text wider than the room", docsState("Notes", docsPlacement(400, 40)), [this](const State& proof) { authorize(proof); }, SuggestionRenderRejectionReason::overlayRejected(), {}, " today and every day after that"},
        {"an authorized read with less room", docsState("Notes"),
         [this](const State&) { authorize(docsState("Notes", docsPlacement(400, 10))); }, std::nullopt, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Something is on screen, and each refusal clears it.
        const auto shownProof = docsState("Notes");
        authorize(shownProof);
        ASSERT_EQ(render(planFor(shownProof), shownProof).second.shown, true);
        ASSERT_EQ(desktop.visiblePanels().size(), 1u);

        c.script(c.proof);
        const auto [result, recorded] = render(planFor(c.proof, c.suggestion), c.proof);
        EXPECT_FALSE(recorded.shown);
        EXPECT_EQ(recorded.rejection, c.rejection);
        if (c.changedRoom) {
            ASSERT_TRUE(recorded.changedPlacement);
            EXPECT_EQ(recorded.changedPlacement->placement()->remainingInlineWidth, *c.changedRoom);
        }
        EXPECT_TRUE(desktop.visiblePanels().empty());
        EXPECT_FALSE(output->visibleDisplayPlan());
    }
}

TEST_F(GoogleDocsChromeOutputExecutorTest, AnUnsettledHostCancelsBeforeCommitAndLeavesThePanel) {
    const auto proof = docsState("Notes");
    authorize(proof);
    ASSERT_EQ(render(planFor(proof), proof).second.shown, true);
    const auto panels = desktop.visiblePanels();

    authorization = Authorization::retryableHostSettlement({.processIdentifier = process,
                                                            .mutationFence = 4,
                                                            .hostSettledMutationFence = std::nullopt,
                                                            .capturedGeneration = 4,
                                                            .hostDeliveryGeneration = std::nullopt,
                                                            .runtimeResolutionGeneration = std::nullopt});
    const auto [result, recorded] = render(planFor(proof, " tomorrow"), proof);
    EXPECT_TRUE(result.wasCancelledBeforeCommit);
    EXPECT_FALSE(recorded.commit->wasConsumed());
    EXPECT_EQ(desktop.visiblePanels(), panels);
    EXPECT_EQ(output->visibleDisplayPlan(), planFor(proof));
}

TEST_F(GoogleDocsChromeOutputExecutorTest, InputCapturedAfterTheAuthorizationPreventsTheShow) {
    const std::function<void(int32_t)> captures[] = {
        [](int32_t at) { Physical::State::recordCapture(at); },
        [](int32_t at) { captureKeystroke(at); },
    };
    for (const auto& capture : captures) {
        const auto proof = docsState("Notes");
        authorize(proof);
        capture(process);
        const auto [result, recorded] = render(planFor(proof), proof);
        EXPECT_EQ(recorded.shown, false);
        EXPECT_FALSE(output->visibleDisplayPlan());
        EXPECT_TRUE(desktop.visiblePanels().empty());
        if (!Physical::snapshot(process).isSettled()) Physical::State::recordDispositionResolved(process);
    }
}

TEST_F(GoogleDocsChromeOutputExecutorTest, AClearForAnotherSurfaceLeavesTheGhostText) {
    const auto proof = docsState("Notes");
    for (const std::optional<std::string>& cleared : {std::optional<std::string>(), std::optional(proof.surfaceID)}) {
        authorize(proof);
        ASSERT_EQ(render(planFor(proof), proof).second.shown, true);
        EXPECT_TRUE(clearSuggestion("googleDocs.chrome:another-document"));
        EXPECT_EQ(desktop.visiblePanels().size(), 1u);
        EXPECT_EQ(output->visibleDisplayPlan(), planFor(proof));
        EXPECT_TRUE(clearSuggestion(cleared));
        EXPECT_TRUE(desktop.visiblePanels().empty());
        EXPECT_FALSE(output->visibleDisplayPlan());
    }
}

TEST_F(GoogleDocsChromeOutputExecutorTest, InjectionStopsAtTheFirstUnprovenStep) {
    using Edit = std::function<void(GoogleDocsChromeOutputExecutorTest&, State & current, State & rendered)>;
    struct Case {
        const char* reason;
        Edit edit;
        bool postAllowed = true;
        bool shouldContinue = true;
        bool forOtherSurface = false;
    };
    const auto noPlacement = SuggestionPlacementReadiness::retryableUnavailable();
    const Case cases[] = {
        {"injectionSurfaceMismatch", [](auto&, State&, State&) {}, true, true, true},
        {"renderedSurfaceMismatch", [](auto&, State&, State& rendered) { rendered.surfaceID = "googleDocs.chrome:x"; }},
        {"surfaceCannotInject", [](auto&, State& current, State&) { current.canInject = false; }},
        {"renderedSurfaceCannotInject", [](auto&, State&, State& rendered) { rendered.canInject = false; }},
        {"surfacePlacementMissing", [&](auto&, State& current, State&) { current.placementReadiness = noPlacement; }},
        {"renderedPlacementMissing",
         [&](auto&, State&, State& rendered) { rendered.placementReadiness = noPlacement; }},
        {"liveSurfaceMissing", [](auto& test, State&, State&) { test.injectionRead = std::nullopt; }},
        // Refused by the rule, with no full read to stand in: the full read is never made.
        {"liveSurfaceMissing", [](auto& test, State&, State&) { test.injectionRead = docsState("Notes."); }},
        {"routeRejectedBeforeInjection", [](auto& test, State&, State&) { test.routeAllows = false; }},
        {"cancelledBeforeInjection", [](auto&, State&, State&) {}, true, false},
        {"acceptanceInvalidatedBeforePost", [](auto&, State&, State&) {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        auto current = docsState("Notes");
        auto rendered = current;
        injectionRead = current;
        routeAllows = true;
        c.edit(*this, current, rendered);
        auto other = current;
        other.surfaceID = "googleDocs.chrome:x";
        const auto result = inject(injectionFor(c.forOtherSurface ? other : current), current, rendered, c.postAllowed,
                                   c.shouldContinue);
        EXPECT_EQ(result.reason(), c.reason);
        EXPECT_FALSE(result.attempted());
        EXPECT_FALSE(result.succeeded());
    }
    EXPECT_TRUE(injector->texts.empty());
    EXPECT_EQ(fullReads, 0);
    EXPECT_TRUE(injectedTexts.empty());
    EXPECT_EQ(completions, 0);
}

TEST_F(GoogleDocsChromeOutputExecutorTest, TypesThroughTheInjectorAndReportsOnlyAPostedText) {
    const auto proof = docsState("Notes");
    injectionRead = proof;
    const auto posted = inject(injectionFor(proof), proof, proof);
    EXPECT_TRUE(posted.succeeded()) << posted.reason();
    EXPECT_EQ(injector->texts, std::vector<std::string>{" today"});
    EXPECT_EQ(injectedTexts, std::vector<std::string>{" today"});
    EXPECT_EQ(completions, 1);

    injector->answer = NativeTextInjectionResult::failed("eventCreationFailed");
    const auto failed = inject(injectionFor(proof), proof, proof);
    EXPECT_FALSE(failed.posted());
    EXPECT_EQ(failed.reason(), "eventCreationFailed");
    EXPECT_EQ(injectedTexts.size(), 1u);
    EXPECT_EQ(completions, 1);
}

TEST_F(GoogleDocsChromeOutputExecutorTest, AFullLiveReadStandsInOnlyWhereAllowedAndIsProvenToo) {
    output = makeOutput(true);
    const auto proof = docsState("Notes");
    injectionRead = docsState("Notes.");
    fullRead = docsState("Notes..");
    EXPECT_EQ(inject(injectionFor(proof), proof, proof).reason(), "surfaceProofRejectedBeforeInjection");
    EXPECT_EQ(fullReads, 1);
    fullRead = proof;
    EXPECT_TRUE(inject(injectionFor(proof), proof, proof).succeeded());
    EXPECT_EQ(fullReads, 2);
}

// The hand-off coordinator over the executor, its reads bound to the Chrome facade on the Calibri
// document end, with a journal of its own. The journal's process keys the capture fences; it is
// a fresh one, since the fences are process-wide and outlive the simulated desktop.
class GoogleDocsChromeOutputEndToEndTest : public GoogleDocsPageTest {
public:
    void SetUp() override {
        desktop.setScreens({desktop::Screen{.frame = {{0, 0}, {1440, 900}}, .visibleFrame = {{0, 0}, {1440, 875}}, .backingScaleFactor = 2}});
        launch("Chrome/calibri-document-end.json");
        desktop.activate(processIdentifier);
        const auto read = adapter.suggestionSurfaceState(root(), std::nullopt, 5);
        ASSERT_TRUE(read && read->readyPlacement());
        proof = *read;
        journal.surfaceID = proof.surfaceID;
        journal.scope.expectedDocumentID = "1AbC_dEf-123";
        journal.start(std::string(proof.draft));

        output = Executor::make({
            .textInjector = std::make_shared<NativeKeyboardTextInjector>(),
            .didInjectText = [this](const std::string& text,
                                    const std::string& surfaceID) { injectedTexts.push_back(text + "@" + surfaceID); },
            .didInject = [this](const SuggestionAuthorizedInjection& injection,
                                const State&) { completed.push_back(injection.textToInject()); },
            .canInjectIntoSurface = [](const State&) { return true; },
            .liveSurfaceProvider = [this](uint64_t revision) { return adapter.suggestionSurfaceState(root(), std::nullopt, revision); },
            .liveInjectionSurfaceProvider =
                [this](const State& current, const State& rendered) {
                    return adapter.injectionSurfaceState(root(), std::nullopt, current.revisionId, current, rendered,
                                                         journal.journal.snapshot());
                },
            .renderSurfaceAuthorizationProvider =
                [this](const State& current, const State& rendered) {
                    auto result = adapter.renewingRenderSurfaceAuthorizationResult(
                        root(), std::nullopt, current.revisionId, current, rendered, journal.journal);
                    if (afterAuthorization) afterAuthorization();
                    return result;
                },
            .diagnosticAppBundleId = "com.google.Chrome",
            .diagnosticBrowserKind = "chrome",
        });
        coordinator = SuggestionHandoffCoordinator::make(output, SuggestionHandoffCoordinator::ungatedDeferral(),
                                                         SuggestionHandoffCoordinator::ungatedClaimProvider(),
                                                         SuggestionHandoffCoordinator::ungatedCommitter());
    }

    template <class T>
    T run(std::function<Async<T>()> body) {
        auto task = Task<T>::start(std::move(body));
        executor.runUntilIdle();
        return task.result();
    }

    void show(const SuggestionDisplayPlan& plan) {
        run<SuggestionDisplayApplyOutcome>([&]() -> Async<SuggestionDisplayApplyOutcome> {
            co_return co_await coordinator->apply(
                SuggestionDisplayCommand::show(plan), proof, [] { return true; },
                [](const auto&) { return true; });
        });
    }

    // Tab: the visible plan's acceptance reserved, bound and typed.
    SuggestionInjectionResult accept(const SuggestionDisplayPlan& plan, bool postAllowed = true) {
        const auto rendered = *coordinator->currentSurfaceProof();
        const auto reservation = run<std::optional<SuggestionAcceptanceReservation>>(
            [&]() -> Async<std::optional<SuggestionAcceptanceReservation>> {
                co_return co_await coordinator->reserveAcceptance(plan.nextAcceptanceToken(), nullptr,
                                                                  [] { return true; });
            });
        EXPECT_TRUE(reservation);
        if (!reservation) return SuggestionInjectionResult::notAttempted("notReserved");
        const auto injection = injectionFor(proof, plan.suggestionText());
        EXPECT_TRUE(coordinator->prepareInjection(injection, proof, rendered, *reservation));
        const auto authorization = postingTo(processIdentifier, postAllowed);
        return run<SuggestionInjectionResult>([&]() -> Async<SuggestionInjectionResult> {
            co_return co_await coordinator->inject(
                injection, proof, rendered, *reservation, authorization,
                [](const auto&) {}, [] { return true; });
        });
    }

    std::vector<eventservices::SimulatedInputSystem::Posting> postings() const {
        return eventservices::SimulatedInputSystem::shared().postings();
    }

    GoogleDocsChromeSurfaceAdapter adapter;
    ScriptedDocsJournal journal;
    State proof;
    std::shared_ptr<Executor> output;
    std::shared_ptr<SuggestionHandoffCoordinator> coordinator;
    std::function<void()> afterAuthorization;
    std::vector<std::string> injectedTexts;
    std::vector<std::string> completed;
};

TEST_F(GoogleDocsChromeOutputEndToEndTest, ShowsAtTheCaretTypesOnTabAndClears) {
    const auto plan = planFor(proof);
    show(plan);
    ASSERT_EQ(coordinator->currentDisplayPlan(), plan);
    EXPECT_EQ(output->visibleDisplayPlan(), plan);
    const auto panels = desktop.visiblePanels();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].content.text, " today");
    EXPECT_EQ(panels[0].content.color, desktop::Color::white(0.45, 1));
    // The panel's corner on the whole point at the caret's right edge and top.
    const auto anchor = AppKitGhostTextOverlayLayout::anchor(coordinator->currentSurfaceProof()->placement()->caretRect);
    EXPECT_EQ(panels[0].frame.minX(), std::floor(anchor.snappedX));
    EXPECT_EQ(panels[0].frame.maxY(), std::ceil(anchor.snappedY));

    const auto result = accept(plan);
    EXPECT_TRUE(result.succeeded()) << result.reason();
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    const auto posted = postings();
    ASSERT_EQ(posted.size(), 2u);
    for (const auto& posting : posted) {
        EXPECT_EQ(posting.destinationProcess, processIdentifier);
        EXPECT_EQ(posting.event.unicodeString(), u" today");
        EXPECT_TRUE(CorvalineEventUserData::isGeneratedByCorvaline(posting.event));
    }
    EXPECT_EQ(injectedTexts, std::vector<std::string>{" today@" + proof.surfaceID});
    EXPECT_EQ(completed, std::vector<std::string>{" today"});

    EXPECT_TRUE(run<bool>([&]() -> Async<bool> { co_return co_await coordinator->clear(std::nullopt); }));
    EXPECT_TRUE(desktop.visiblePanels().empty());
    EXPECT_FALSE(output->visibleDisplayPlan());
}

TEST_F(GoogleDocsChromeOutputEndToEndTest, PhysicalInputAfterTheAuthorizationPreventsTheShow) {
    afterAuthorization = [this] { Physical::State::recordCapture(journal.process); };
    show(planFor(proof));
    EXPECT_TRUE(desktop.visiblePanels().empty());
    EXPECT_FALSE(output->visibleDisplayPlan());
    EXPECT_FALSE(coordinator->currentDisplayPlan());
    Physical::State::recordDispositionResolved(journal.process);
}

TEST_F(GoogleDocsChromeOutputEndToEndTest, AKeystrokeTheHostHasNotSettledCancelsTheRenderBeforeCommit) {
    const auto plan = planFor(proof);
    show(plan);
    const auto panels = desktop.visiblePanels();
    ASSERT_EQ(panels.size(), 1u);

    journal.type(" t", false);
    int handled = 0;
    auto commit = std::make_shared<SuggestionRenderCommit>(
        [&](const State&, const auto&, const auto&) { return ++handled, SuggestionRenderResult::rejected(); },
        [&](const auto&, const auto&) { return ++handled, SuggestionRenderResult::rejected(); },
        [&](const State&, const auto&) { return ++handled, SuggestionRenderResult::rejected(); });
    const auto result = run<SuggestionRenderResult>([&]() -> Async<SuggestionRenderResult> {
        co_return co_await output->render(planFor(proof, " tomorrow"), proof, commit);
    });
    EXPECT_EQ(result, SuggestionRenderResult::cancelledBeforeCommit());
    EXPECT_FALSE(commit->wasConsumed());
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(desktop.visiblePanels(), panels);
    EXPECT_EQ(output->visibleDisplayPlan(), plan);
}

TEST_F(GoogleDocsChromeOutputEndToEndTest, ARefusedPostTypesNothingAndReportsNothing) {
    const auto plan = planFor(proof);
    show(plan);
    ASSERT_EQ(coordinator->currentDisplayPlan(), plan);
    const auto result = accept(plan, false);
    EXPECT_FALSE(result.attempted());
    EXPECT_EQ(result.reason(), "acceptanceInvalidatedBeforePost");
    EXPECT_TRUE(postings().empty());
    EXPECT_TRUE(injectedTexts.empty());
    EXPECT_TRUE(completed.empty());
}

}  // namespace
}  // namespace corvaline::testing
