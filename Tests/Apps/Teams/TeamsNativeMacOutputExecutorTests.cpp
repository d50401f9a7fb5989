#include "Tests/Apps/Teams/TeamsTestSupport.h"

#include "Apps/Teams/Output/TeamsNativeMacOutputExecutor.h"
#include "Apps/Teams/Output/TeamsNativeMacOutputValidation.h"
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

class TeamsNativeMacOutputExecutorTest : public testing::TeamsSurfaceTest {
protected:
    void open(std::string_view fixture) {
        launch(fixture);
        desktop.activate(processIdentifier);
        // Typing reaches the composer only while it holds the keyboard focus.
        desktop.focus(processIdentifier, "compose");
        output = TeamsNativeMacOutputExecutor::make(adapter, std::make_shared<NativeKeyboardTextInjector>(),
                                                    [this] { return std::optional<AXUIElement>(root()); });
    }

    SuggestionSurfaceState liveState(uint64_t revision = 7) {
        return *adapter.suggestionSurfaceState(optionalRoot(), revision);
    }

    static SuggestionDisplayPlan planFor(const SuggestionSurfaceState& surface, std::string suggestion = " now") {
        const auto token = *SuggestionAcceptanceToken::make(3, surface.surfaceID, surface.revisionId, 1, suggestion);
        return *SuggestionDisplayPlan::make(
            3, surface.surfaceID, surface.revisionId, surface.draft, suggestion, {suggestion}, 20,
            SuggestionAcceptanceCaptureContract{.token = token,
                                                .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready});
    }

    template <class T>
    T run(std::function<Async<T>()> body) {
        auto task = Task<T>::start(std::move(body));
        executor.runUntilIdle();
        return task.result();
    }

    SuggestionInjectionResult inject(const SuggestionSurfaceState& proof, std::string text = " now") {
        const auto injection = *SuggestionAuthorizedInjection::make(3, proof.surfaceID, proof.revisionId, 1, text, text);
        const auto authorization = SuggestionInjectionPostAuthorization::withUncheckedDestinationAndPasteboard(
            SuggestionKeyboardEventPostDestination::processIdentifier(processIdentifier),
            [](const auto& step) { return step(); });
        return run<SuggestionInjectionResult>([&]() -> Async<SuggestionInjectionResult> {
            co_return co_await output->inject(injection, proof, proof, authorization, [] { return true; });
        });
    }

    bool clearOf(std::optional<std::string> surfaceID) {
        auto commit = std::make_shared<SuggestionClearCommit>([](const auto& physicalClear) {
            physicalClear();
            return true;
        });
        return run<bool>([&]() -> Async<bool> { co_return co_await output->clearSuggestion(surfaceID, commit); });
    }

    size_t visiblePanels() const { return desktop.visiblePanels().size(); }

    std::shared_ptr<TeamsNativeMacOutputExecutor> output;
};

TEST_F(TeamsNativeMacOutputExecutorTest, RendersThroughTheCoordinatorKeepsOtherSurfacesAndTypesWithTheRealInjector) {
    open("chat-compose.json");
    auto coordinator = SuggestionHandoffCoordinator::make(
        output, SuggestionHandoffCoordinator::ungatedDeferral(), SuggestionHandoffCoordinator::ungatedClaimProvider(),
        SuggestionHandoffCoordinator::ungatedCommitter());
    const auto proof = liveState();
    const auto plan = planFor(proof);
    run<SuggestionDisplayApplyOutcome>([&]() -> Async<SuggestionDisplayApplyOutcome> {
        co_return co_await coordinator->apply(
            SuggestionDisplayCommand::show(plan), proof, [] { return true; },
            [](const auto&) { return true; });
    });
    ASSERT_EQ(coordinator->currentDisplayPlan(), plan);
    ASSERT_EQ(visiblePanels(), 1u);
    // The panel starts at the marker caret.
    EXPECT_NEAR(desktop.visiblePanels()[0].frame.origin.x, 392, 1);
    EXPECT_EQ(output->visibleDisplayPlan(), plan);

    EXPECT_TRUE(clearOf(std::string("teams:other")));
    EXPECT_EQ(visiblePanels(), 1u);

    const auto result = inject(proof);
    EXPECT_TRUE(result.succeeded()) << result.reason();
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    EXPECT_EQ(desktop.focusedField(processIdentifier)->text, "Looks good now");

    EXPECT_TRUE(clearOf(proof.surfaceID));
    EXPECT_EQ(visiblePanels(), 0u);
    EXPECT_FALSE(output->visibleDisplayPlan());
}

TEST_F(TeamsNativeMacOutputExecutorTest, AQuotedPrefixLetsTheCaretSitTwoUnitsBeforeTheDraftEnd) {
    open("quoted-reply-compose.json");
    setValue("AXSelectedTextRange", ax::Value::range({16, 0}));
    const auto proof = liveState();
    EXPECT_EQ(proof.draft, "Yes ok");
    const auto result = inject(proof, "!");
    EXPECT_TRUE(result.succeeded()) << result.reason();
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    EXPECT_EQ(desktop.focusedField(processIdentifier)->text, "Grace: Ship?Yes !ok");

    // Any selection is no target.
    setValue("AXSelectedTextRange", ax::Value::range({16, 1}));
    EXPECT_EQ(inject(proof).reason(), "injectionTargetMissing");
}

TEST_F(TeamsNativeMacOutputExecutorTest, WithoutAQuotedPrefixOnlyTheDraftEndIsATarget) {
    open("chat-compose.json");
    const auto proof = liveState();
    setValue("AXSelectedTextRange", ax::Value::range({8, 0}));
    const auto result = inject(proof);
    EXPECT_FALSE(result.attempted());
    EXPECT_EQ(result.reason(), "injectionTargetMissing");
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    EXPECT_TRUE(eventservices::SimulatedInputSystem::shared().postings().empty());
    EXPECT_EQ(TeamsGhostTextOverlay::configuration().diagnosticScope.appBundleId, "com.microsoft.teams2");
}

TEST(TeamsNativeMacOutputValidationTest, InjectsOnlyIntoAProvenTarget) {
    TestExecutor executor;
    const auto surface = SuggestionSurfaceState{.surfaceID = "teams:1",
                                                .revisionId = 4,
                                                .surroundingContextObservationRevision = std::nullopt,
                                                .draft = "Looks good",
                                                .placementReadiness = SuggestionPlacementReadiness::ready(
                                                    SuggestionPlacement{.composeFrame = {300, 800, 800, 60},
                                                                        .caretRect = {392, 818, 1, 20},
                                                                        .remainingInlineWidth = 707,
                                                                        .lineHeight = 20,
                                                                        .fontName = "Helvetica",
                                                                        .fontSize = 14}),
                                                .canInject = true,
                                                .proofKind = SuggestionSurfaceProofKind::live,
                                                .projectionBaseDraft = std::nullopt};
    const auto injection = *SuggestionAuthorizedInjection::make(3, "teams:1", 4, 1, " now", " now");
    const auto check = [&](std::optional<SuggestionSurfaceState> target) {
        auto task = Task<TeamsNativeMacInjectionValidationReport>::start(
            [&]() -> Async<TeamsNativeMacInjectionValidationReport> {
                co_return co_await TeamsNativeMacOutputValidation::inject(
                    injection, surface, surface, target, [&](uint64_t) { return surface; },
                    NativeTextInjectionResult::posted());
            });
        executor.runUntilIdle();
        return task.result();
    };
    EXPECT_EQ(check(surface), (TeamsNativeMacInjectionValidationReport{true, {" now"}, {}}));
    EXPECT_EQ(check(std::nullopt), (TeamsNativeMacInjectionValidationReport{false, {}, {}}));
}

}  // namespace
}  // namespace corvaline
