#include "Tests/Apps/Messages/MessagesTestSupport.h"

#include "Apps/Messages/Output/MessagesNativeMacOutputExecutor.h"
#include "Apps/Messages/Output/MessagesNativeMacOutputValidation.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

class MessagesNativeMacOutputExecutorTest : public testing::MessagesSurfaceTest {
protected:
    void SetUp() override {
        launch("conversation.json");
        desktop.activate(processIdentifier);
        output = MessagesNativeMacOutputExecutor::make(adapter, std::make_shared<NativeKeyboardTextInjector>(),
                                                       [this] { return std::optional<AXUIElement>(root()); });
    }

    SuggestionSurfaceState liveState(uint64_t revision = 7) { return *adapter.suggestionSurfaceState(optionalRoot(), revision); }

    SuggestionDisplayPlan planFor(const SuggestionSurfaceState& surface, std::string suggestion = " noon") {
        const auto token = *SuggestionAcceptanceToken::make(3, surface.surfaceID, surface.revisionId, 1, suggestion);
        return *SuggestionDisplayPlan::make(3, surface.surfaceID, surface.revisionId, surface.draft, suggestion,
                                            {suggestion}, 20, SuggestionAcceptanceCaptureContract{.token = token, .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready});
    }

    std::shared_ptr<SuggestionRenderCommit> recordingCommit() {
        return std::make_shared<SuggestionRenderCommit>(
            [this](const SuggestionSurfaceState& proof, const auto& physicalShow, const auto&) {
                calls.push_back("show");
                return physicalShow() ? SuggestionRenderResult::rendered(proof) : SuggestionRenderResult::rejected();
            },
            [this](const SuggestionRenderRejectionReason& reason, const auto& physicalClear) {
                calls.push_back("reject:" + reason.rawValue());
                physicalClear();
                return SuggestionRenderResult::rejected(reason);
            },
            [this](const SuggestionSurfaceState& proof, const auto& physicalClear) {
                calls.push_back("placementChanged");
                physicalClear();
                return SuggestionRenderResult::placementChanged(proof);
            });
    }

    std::shared_ptr<SuggestionClearCommit> clearCommit() {
        return std::make_shared<SuggestionClearCommit>([this](const auto& physicalClear) {
            calls.push_back("clear");
            physicalClear();
            return true;
        });
    }

    template <class T>
    T run(std::function<Async<T>()> body) {
        auto task = Task<T>::start(std::move(body));
        executor.runUntilIdle();
        return task.result();
    }

    SuggestionRenderResult render(const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& proof) {
        auto commit = recordingCommit();
        return run<SuggestionRenderResult>([&]() -> Async<SuggestionRenderResult> {
            co_return co_await output->render(plan, proof, commit);
        });
    }

    SuggestionInjectionResult inject(const SuggestionSurfaceState& proof, const SuggestionSurfaceState& rendered,
                                     std::shared_ptr<const SuggestionInjectionPostAuthorization> authorization,
                                     std::string text = " noon") {
        const auto injection = *SuggestionAuthorizedInjection::make(3, proof.surfaceID, proof.revisionId, 1, text, text);
        return run<SuggestionInjectionResult>([&]() -> Async<SuggestionInjectionResult> {
            co_return co_await output->inject(injection, proof, rendered, authorization, [] { return true; });
        });
    }

    std::shared_ptr<const SuggestionInjectionPostAuthorization> toMessages(bool current = true) {
        return SuggestionInjectionPostAuthorization::withUncheckedDestinationAndPasteboard(
            SuggestionKeyboardEventPostDestination::processIdentifier(processIdentifier),
            [current](const auto& step) { return current && step(); });
    }

    size_t visiblePanels() const { return desktop.visiblePanels().size(); }

    std::shared_ptr<MessagesNativeMacOutputExecutor> output;
    std::vector<std::string> calls;
};

TEST_F(MessagesNativeMacOutputExecutorTest, RendersThroughTheCoordinatorAtTheCaretAndTypesWithTheRealInjector) {
    auto coordinator = SuggestionHandoffCoordinator::make(
        output, SuggestionHandoffCoordinator::ungatedDeferral(), SuggestionHandoffCoordinator::ungatedClaimProvider(),
        SuggestionHandoffCoordinator::ungatedCommitter());
    const auto proof = liveState();
    const auto plan = planFor(proof);
    const auto outcome = run<SuggestionDisplayApplyOutcome>([&]() -> Async<SuggestionDisplayApplyOutcome> {
        co_return co_await coordinator->apply(
            SuggestionDisplayCommand::show(plan), proof, [] { return true; },
            [](const auto&) { return true; });
    });
    ASSERT_EQ(coordinator->currentDisplayPlan(), plan);
    (void)outcome;
    ASSERT_EQ(visiblePanels(), 1u);
    // The panel's left edge sits on the caret (ten characters in from the field's inset).
    EXPECT_NEAR(desktop.visiblePanels()[0].frame.origin.x, 220 + 8 + 70, 1);
    EXPECT_EQ(output->visibleDisplayPlan(), plan);

    const auto result = inject(proof, proof, toMessages());
    EXPECT_TRUE(result.succeeded()) << result.reason();
    EXPECT_EQ(result.reason(), "postedUnicodeKeyboardEvents");
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    EXPECT_EQ(desktop.focusedField(processIdentifier)->text, "See you at noon");

    const auto after = liveState(8);
    EXPECT_TRUE(inject(after, after, toMessages(), "\nBring a map").succeeded());
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    EXPECT_EQ(desktop.focusedField(processIdentifier)->text, "See you at noon\nBring a map");
}

// While the gate would refuse any commit (a typed key still in flight), the render ends before its
// read with the refusal's own answer: nothing read, nothing committed, nothing drawn. Once the
// gate lets commits through, the same render reads and draws.
TEST_F(MessagesNativeMacOutputExecutorTest, ARenderTheGateMustRefuseReadsNothing) {
    bool refusing = true;
    int commits = 0;
    auto coordinator = SuggestionHandoffCoordinator::make(
        output, SuggestionHandoffCoordinator::ungatedDeferral(), SuggestionHandoffCoordinator::ungatedClaimProvider(),
        [&](const SuggestionPhysicalDisplayClaim&, const std::optional<SuggestionAcceptanceCaptureContract>&,
            const SuggestionHandoffCoordinator::PhysicalDisplayMutation& mutation) {
            ++commits;
            return refusing ? SuggestionPhysicalDisplayCommitOutcome::rejectedClaim()
                            : SuggestionPhysicalDisplayCommitOutcome::committed(mutation());
        },
        [&] { return refusing; });
    const auto proof = liveState();
    const auto plan = planFor(proof);
    const auto show = [&] {
        return run<SuggestionDisplayApplyOutcome>([&]() -> Async<SuggestionDisplayApplyOutcome> {
            co_return co_await coordinator->apply(
                SuggestionDisplayCommand::show(plan), proof, [] { return true; },
                [](const auto&) { return true; });
        });
    };

    host->clearRequests();
    EXPECT_EQ(show(), SuggestionDisplayApplyOutcome::unchanged());
    EXPECT_TRUE(host->requests().empty()) << host->requests().size() << " requests for a draw that could not land";
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(visiblePanels(), 0u);
    EXPECT_FALSE(coordinator->currentDisplayPlan());

    refusing = false;
    show();
    EXPECT_FALSE(host->requests().empty());
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(visiblePanels(), 1u);
    EXPECT_EQ(coordinator->currentDisplayPlan(), plan);
}

TEST_F(MessagesNativeMacOutputExecutorTest, RenderRejectsOrReportsEveryUnprovenSurfaceWithAClear) {
    const auto proof = liveState();
    const auto plan = planFor(proof);
    ASSERT_TRUE(render(plan, proof).rendered());
    ASSERT_EQ(visiblePanels(), 1u);

    // A moved caret on the same draft: the placement changed, and the ghost text comes down.
    double shift = 0;
    const auto shown = output;
    output = MessagesNativeMacOutputExecutor::make(
        adapter, std::make_shared<NativeKeyboardTextInjector>(), shown->overlay(),
        [this] { return std::optional<AXUIElement>(root()); },
        [this, &shift](const AXUIElement& application, uint64_t revision) {
            auto state = adapter.suggestionSurfaceState(std::optional<AXUIElement>(application), revision);
            if (state && state->readyPlacement()) {
                auto placement = *state->readyPlacement();
                placement.caretRect.y += shift;
                placement.composeFrame.y += shift;
                state->placementReadiness = SuggestionPlacementReadiness::ready(placement);
            }
            return state;
        },
        MessagesNativeMacOutputExecutor::standardInjectionTargetProvider(adapter));
    ASSERT_TRUE(render(plan, proof).rendered());
    shift = 40;
    const auto moved = render(plan, proof);
    EXPECT_TRUE(moved.changedPlacementSurfaceProof) << calls.back();
    EXPECT_EQ(calls.back(), "placementChanged");
    EXPECT_EQ(visiblePanels(), 0u);
    EXPECT_FALSE(output->visibleDisplayPlan());

    setValue("compose", "AXValue", ax::Value::string("See you at 5"));
    EXPECT_EQ(render(plan, proof).rejectionReason,
              SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::currentSurfaceDraftDiverged));

    setValue("compose", "AXValue", ax::Value::string("See you at"));
    fail("compose", "AXBoundsForRange");
    // The hand-off's proof rule refuses a field without a caret rectangle before the executor's own
    // readiness check is reached.
    EXPECT_EQ(render(plan, proof).rejectionReason,
              SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::surfacePlacementMissing));
    EXPECT_EQ(calls.back(), "reject:renderProof.surfacePlacementMissing");

    const auto noRoot = MessagesNativeMacOutputExecutor::make(adapter, std::make_shared<NativeKeyboardTextInjector>(),
                                                              [] { return std::optional<AXUIElement>(); });
    output = noRoot;
    EXPECT_EQ(render(plan, proof).rejectionReason,
              SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::currentSurfaceMissing));
}

TEST_F(MessagesNativeMacOutputExecutorTest, ClearOfAnotherSurfaceKeepsThePanel) {
    const auto proof = liveState();
    ASSERT_TRUE(render(planFor(proof), proof).rendered());
    const auto clearOf = [&](std::optional<std::string> surfaceID) {
        auto commit = clearCommit();
        return run<bool>([&]() -> Async<bool> { co_return co_await output->clearSuggestion(surfaceID, commit); });
    };
    EXPECT_TRUE(clearOf(std::string("messages:other")));
    EXPECT_EQ(visiblePanels(), 1u);
    EXPECT_TRUE(output->visibleDisplayPlan());
    EXPECT_TRUE(clearOf(proof.surfaceID));
    EXPECT_EQ(visiblePanels(), 0u);
    EXPECT_FALSE(output->visibleDisplayPlan());

    // With nothing shown a clear still goes through its commit.
    auto commit = clearCommit();
    EXPECT_TRUE(run<bool>([&]() -> Async<bool> { co_return co_await output->clear(planFor(proof), commit); }));
    EXPECT_EQ(calls.back(), "clear");
}

TEST_F(MessagesNativeMacOutputExecutorTest, InjectionStopsAtTheFirstUnprovenStep) {
    const auto proof = liveState();
    struct Case {
        const char* name;
        std::function<void()> change;
        bool current;
        std::string text;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"refusing authorization", [] {}, false, " noon", "acceptanceInvalidatedBeforePost"},
        {"edited field", [this] { setValue("compose", "AXValue", ax::Value::string("See you")); }, true, " noon",
         "surfaceProofRejectedBeforePost"},
        {"focus moved", [this] {
             host->setAttribute(processIdentifier, "compose", "AXIdentifier",
                                ax::Answer::of(ax::Value::string("searchField")));
         },
         true, " noon", "injectionTargetMissing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const auto result = inject(proof, proof, toMessages(c.current), c.text);
        EXPECT_FALSE(result.attempted());
        EXPECT_FALSE(result.posted());
        EXPECT_EQ(result.reason(), c.reason);
    }
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    EXPECT_TRUE(eventservices::SimulatedInputSystem::shared().postings().empty());
}

}  // namespace
}  // namespace corvaline

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST(MessagesNativeMacOutputValidationTest, InjectsOnlyIntoAProvenTarget) {
    TestExecutor executor;
    const auto surface = SuggestionSurfaceState{.surfaceID = "messages:1",
                                                .revisionId = 4,
                                                .surroundingContextObservationRevision = std::nullopt,
                                                .draft = "See you at",
                                                .placementReadiness = SuggestionPlacementReadiness::ready(
                                                    SuggestionPlacement{.composeFrame = {220, 540, 400, 36},
                                                                        .caretRect = {298, 550, 0, 16},
                                                                        .remainingInlineWidth = 322,
                                                                        .lineHeight = 16,
                                                                        .fontName = "Helvetica",
                                                                        .fontSize = 13}),
                                                .canInject = true,
                                                .proofKind = SuggestionSurfaceProofKind::live,
                                                .projectionBaseDraft = std::nullopt};
    const auto injection = *SuggestionAuthorizedInjection::make(3, "messages:1", 4, 1, " noon", " noon");
    const auto run = [&](std::optional<SuggestionSurfaceState> target) {
        auto task = Task<MessagesNativeMacInjectionValidationReport>::start(
            [&]() -> Async<MessagesNativeMacInjectionValidationReport> {
                co_return co_await MessagesNativeMacOutputValidation::inject(
                    injection, surface, surface, target, [&](uint64_t) { return surface; },
                    NativeTextInjectionResult::posted());
            });
        executor.runUntilIdle();
        return task.result();
    };
    EXPECT_EQ(run(surface), (MessagesNativeMacInjectionValidationReport{true, {" noon"}, {}}));
    EXPECT_EQ(run(std::nullopt), (MessagesNativeMacInjectionValidationReport{false, {}, {}}));
}

}  // namespace
}  // namespace corvaline
