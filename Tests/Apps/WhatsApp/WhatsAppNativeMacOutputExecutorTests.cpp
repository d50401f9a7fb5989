#include "Tests/Apps/WhatsApp/WhatsAppTestSupport.h"

#include "Apps/WhatsApp/Output/WhatsAppNativeMacOutputExecutor.h"
#include "Apps/WhatsApp/Output/WhatsAppNativeMacOutputValidation.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

class WhatsAppNativeMacOutputExecutorTest : public testing::WhatsAppSurfaceTest {
protected:
    void SetUp() override {
        launch("chat-compose.json");
        desktop.activate(processIdentifier);
        output = WhatsAppNativeMacOutputExecutor::make(adapter, std::make_shared<NativeKeyboardTextInjector>(),
                                                       [this] { return std::optional<AXUIElement>(root()); });
    }

    template <class T>
    T run(std::function<Async<T>()> body) {
        auto task = Task<T>::start(std::move(body));
        executor.runUntilIdle();
        return task.result();
    }

    std::shared_ptr<WhatsAppNativeMacOutputExecutor> output;
};

TEST_F(WhatsAppNativeMacOutputExecutorTest, RendersThroughTheCoordinatorKeepsOtherSurfacesAndTypesWithTheRealInjector) {
    auto coordinator = SuggestionHandoffCoordinator::make(
        output, SuggestionHandoffCoordinator::ungatedDeferral(), SuggestionHandoffCoordinator::ungatedClaimProvider(),
        SuggestionHandoffCoordinator::ungatedCommitter());
    const auto proof = *adapter.suggestionSurfaceState(optionalRoot(), 7);
    const std::string suggestion = "re at noon";
    const auto token = *SuggestionAcceptanceToken::make(3, proof.surfaceID, proof.revisionId, 1, suggestion);
    const auto plan = *SuggestionDisplayPlan::make(
        3, proof.surfaceID, proof.revisionId, proof.draft, suggestion, {suggestion}, 20,
        SuggestionAcceptanceCaptureContract{.token = token,
                                            .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready});
    host->clearRequests();
    run<SuggestionDisplayApplyOutcome>([&]() -> Async<SuggestionDisplayApplyOutcome> {
        co_return co_await coordinator->apply(
            SuggestionDisplayCommand::show(plan), proof, [] { return true; },
            [](const auto&) { return true; });
    });
    ASSERT_EQ(coordinator->currentDisplayPlan(), plan);
    ASSERT_EQ(desktop.visiblePanels().size(), 1u);
    EXPECT_NEAR(desktop.visiblePanels()[0].frame.origin.x, 498, 1);
    // The render re-read the composer without the conversation.
    EXPECT_EQ(requestsBelowTable(), 0u);

    const auto clearOf = [&](std::optional<std::string> surfaceID) {
        auto commit = std::make_shared<SuggestionClearCommit>([](const auto& physicalClear) {
            physicalClear();
            return true;
        });
        return run<bool>([&]() -> Async<bool> { co_return co_await output->clearSuggestion(surfaceID, commit); });
    };
    EXPECT_TRUE(clearOf(std::string("whatsapp:other")));
    EXPECT_EQ(desktop.visiblePanels().size(), 1u);

    const auto injection =
        *SuggestionAuthorizedInjection::make(3, proof.surfaceID, proof.revisionId, 1, suggestion, suggestion);
    const auto authorization = SuggestionInjectionPostAuthorization::withUncheckedDestinationAndPasteboard(
        SuggestionKeyboardEventPostDestination::processIdentifier(processIdentifier),
        [](const auto& step) { return step(); });
    const auto result = run<SuggestionInjectionResult>([&]() -> Async<SuggestionInjectionResult> {
        co_return co_await output->inject(injection, proof, proof, authorization, [] { return true; });
    });
    EXPECT_TRUE(result.succeeded()) << result.reason();
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    EXPECT_EQ(desktop.focusedField(processIdentifier)->text, "See you there at noon");

    EXPECT_TRUE(clearOf(proof.surfaceID));
    EXPECT_TRUE(desktop.visiblePanels().empty());
    EXPECT_FALSE(output->visibleDisplayPlan());

    // Typing moved on: the target no longer proves the old surface.
    const auto stale = run<SuggestionInjectionResult>([&]() -> Async<SuggestionInjectionResult> {
        co_return co_await output->inject(injection, proof, proof, authorization, [] { return true; });
    });
    EXPECT_EQ(stale.reason(), "surfaceProofRejectedBeforePost");
    EXPECT_EQ(WhatsAppGhostTextOverlay::configuration().diagnosticScope.eventName, "whatsapp.surface.render.placement");
}

TEST(WhatsAppNativeMacOutputValidationTest, InjectsOnlyIntoAProvenTarget) {
    TestExecutor executor;
    const auto surface = SuggestionSurfaceState{.surfaceID = "whatsapp:1",
                                                .revisionId = 4,
                                                .surroundingContextObservationRevision = std::nullopt,
                                                .draft = "See you the",
                                                .placementReadiness = SuggestionPlacementReadiness::ready(
                                                    SuggestionPlacement{.composeFrame = {400, 800, 700, 40},
                                                                        .caretRect = {498, 811, 0, 18},
                                                                        .remainingInlineWidth = 602,
                                                                        .lineHeight = 18,
                                                                        .fontName = "Helvetica",
                                                                        .fontSize = 14}),
                                                .canInject = true,
                                                .proofKind = SuggestionSurfaceProofKind::live,
                                                .projectionBaseDraft = std::nullopt};
    const auto injection = *SuggestionAuthorizedInjection::make(3, "whatsapp:1", 4, 1, "re", "re");
    const auto check = [&](std::optional<SuggestionSurfaceState> target) {
        auto task = Task<WhatsAppNativeMacInjectionValidationReport>::start(
            [&]() -> Async<WhatsAppNativeMacInjectionValidationReport> {
                co_return co_await WhatsAppNativeMacOutputValidation::inject(
                    injection, surface, surface, target, [&](uint64_t) { return surface; },
                    NativeTextInjectionResult::posted());
            });
        executor.runUntilIdle();
        return task.result();
    };
    EXPECT_EQ(check(surface), (WhatsAppNativeMacInjectionValidationReport{true, {"re"}, {}}));
    EXPECT_EQ(check(std::nullopt), (WhatsAppNativeMacInjectionValidationReport{false, {}, {}}));
}

}  // namespace
}  // namespace corvaline
