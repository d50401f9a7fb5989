#include "Tests/Apps/Outlook/OutlookTestSupport.h"

#include "Apps/Outlook/Diagnostics/OutlookNativeMacOutputValidation.h"
#include "Apps/Outlook/Output/OutlookNativeMacOutputExecutor.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/Output/NativeMacOutputValidationSteps.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

SuggestionDisplayPlan planFor(const SuggestionSurfaceState& surface, std::string suggestion = " soon") {
    const auto token = *SuggestionAcceptanceToken::make(3, surface.surfaceID, surface.revisionId, 1, suggestion);
    return *SuggestionDisplayPlan::make(
        3, surface.surfaceID, surface.revisionId, surface.draft, suggestion, {suggestion}, 20,
        SuggestionAcceptanceCaptureContract{.token = token,
                                            .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready});
}

SuggestionAuthorizedInjection injectionFor(const SuggestionSurfaceState& surface, std::string text = " soon") {
    return *SuggestionAuthorizedInjection::make(3, surface.surfaceID, surface.revisionId, 1, text, text);
}

template <class T>
T run(TestExecutor& executor, std::function<Async<T>()> body) {
    auto task = Task<T>::start(std::move(body));
    executor.runUntilIdle();
    return task.result();
}

class OutlookNativeMacOutputExecutorTest : public testing::OutlookSurfaceTest {
protected:
    void start(std::string_view fixture) {
        launch(fixture);
        desktop.activate(processIdentifier);
        placed = true;
        output = OutlookNativeMacOutputExecutor::make(
            adapter, std::make_shared<NativeKeyboardTextInjector>(), std::make_shared<OutlookGhostTextOverlay>(AppKitGhostTextOverlayRenderer::make(OutlookGhostTextOverlay::configuration())),
            [this] { return std::optional<AXUIElement>(root()); },
            [this](const AXUIElement& application, uint64_t revision) {
                return withCaretPlacement(adapter.suggestionSurfaceState(std::optional<AXUIElement>(application), revision));
            },
            [this](const AXUIElement& application, uint64_t revision) {
                auto target = OutlookNativeMacOutputExecutor::standardInjectionTargetProvider(adapter)(application, revision);
                if (target) target->surface = *withCaretPlacement(target->surface);
                return target;
            });
    }

    // The adapter's state, without its placement unless `placed`, and `shift` lower down the screen.
    std::optional<SuggestionSurfaceState> withCaretPlacement(std::optional<SuggestionSurfaceState> state) const {
        if (!state) return state;
        if (!placed) {
            state->placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
        } else if (const auto* placement = state->readyPlacement()) {
            auto moved = *placement;
            moved.composeFrame.y += shift;
            moved.caretRect.y += shift;
            state->placementReadiness = SuggestionPlacementReadiness::ready(moved);
        }
        return state;
    }

    SuggestionSurfaceState liveState(uint64_t revision = 7) {
        return *withCaretPlacement(adapter.suggestionSurfaceState(optionalRoot(), revision));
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

    SuggestionRenderResult render(const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& proof) {
        auto commit = recordingCommit();
        return run<SuggestionRenderResult>(executor, [&]() -> Async<SuggestionRenderResult> {
            co_return co_await output->render(plan, proof, commit);
        });
    }

    bool clearOf(std::optional<std::string> surfaceID) {
        auto commit = std::make_shared<SuggestionClearCommit>([this](const auto& physicalClear) {
            calls.push_back("clear");
            physicalClear();
            return true;
        });
        return run<bool>(executor, [&]() -> Async<bool> { co_return co_await output->clearSuggestion(surfaceID, commit); });
    }

    SuggestionInjectionResult inject(
        const SuggestionSurfaceState& proof, bool current = true,
        std::function<bool()> shouldContinue = [] { return true; },
        std::string text = " soon") {
        const auto authorization = SuggestionInjectionPostAuthorization::withUncheckedDestinationAndPasteboard(
            SuggestionKeyboardEventPostDestination::processIdentifier(processIdentifier),
            [current](const auto& step) { return current && step(); });
        return run<SuggestionInjectionResult>(executor, [&]() -> Async<SuggestionInjectionResult> {
            co_return co_await output->inject(injectionFor(proof, text), proof, proof, authorization, shouldContinue);
        });
    }

    std::string bodyText() const { return *reader.stringAttribute("AXValue", element("body"), 0.05f); }
    size_t visiblePanels() const { return desktop.visiblePanels().size(); }
    bool nothingPosted() const {
        return eventservices::SimulatedInputSystem::shared().waitUntilIdle() &&
               eventservices::SimulatedInputSystem::shared().postings().empty();
    }

    bool placed = true;
    double shift = 0;
    std::shared_ptr<OutlookNativeMacOutputExecutor> output;
    std::vector<std::string> calls;
};

TEST_F(OutlookNativeMacOutputExecutorTest, DrawsAtTheCaretAndTypesTheAcceptedTextIntoTheBody) {
    start("new-message.json");
    const auto proof = liveState();
    EXPECT_EQ(proof.draft, "Sounds good, see you");
    const auto plan = planFor(proof);
    ASSERT_TRUE(render(plan, proof).rendered()) << calls.back();
    ASSERT_EQ(visiblePanels(), 1u);
    // The body's inset and twenty characters from its left edge, where the selection marker's
    // eight-point rectangle starts.
    EXPECT_NEAR(desktop.visiblePanels()[0].frame.origin.x, 120 + 8 + 20 * 7 + 8, 1);
    EXPECT_EQ(output->visibleDisplayPlan(), plan);

    const auto result = inject(proof);
    EXPECT_TRUE(result.succeeded()) << result.reason();
    EXPECT_EQ(result.reason(), "postedUnicodeKeyboardEvents");
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    EXPECT_EQ(bodyText(), "Sounds good, see you soon");
}

TEST_F(OutlookNativeMacOutputExecutorTest, AcceptedLineBreaksAreTypedIntoTheBody) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"line feed", " soon.\n\nBest,\nAna"},
        {"carriage return and line feed", " soon.\r\nAna"},
        {"paragraph separator", " soon.\u2029Ana"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.reset();
        start("new-message.json");
        const auto proof = liveState();
        const auto result = inject(
            proof, true, [] { return true; }, c.text);
        EXPECT_TRUE(result.succeeded()) << result.reason();
        ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        EXPECT_EQ(bodyText(), "Sounds good, see you" + c.text);
    }
}

TEST_F(OutlookNativeMacOutputExecutorTest, EveryRejectedRenderTakesTheGhostTextDown) {
    start("new-message.json");
    const auto proof = liveState();
    const auto plan = planFor(proof);
    const auto rejectionFor = [&](std::function<void()> change) {
        EXPECT_TRUE(render(plan, proof).rendered());
        EXPECT_EQ(visiblePanels(), 1u);
        change();
        const auto result = render(plan, proof);
        EXPECT_EQ(visiblePanels(), 0u);
        EXPECT_FALSE(output->visibleDisplayPlan());
        return result.rejectionReason;
    };
    using Rejection = SuggestionRenderProofRejection;
    // The proof rule itself refuses a current surface without a placement, before the
    // executor's own readiness check.
    EXPECT_EQ(rejectionFor([this] { placed = false; }),
              SuggestionRenderRejectionReason::renderProof(Rejection::surfacePlacementMissing));
    placed = true;
    // Focus in the subject field: there is no body to draw over.
    EXPECT_EQ(rejectionFor([this] { desktop.focus(processIdentifier, "subject"); }),
              SuggestionRenderRejectionReason::renderProof(Rejection::currentSurfaceMissing));
    desktop.focus(processIdentifier, "body");
    // A moved body is a changed placement, reported rather than refused.
    EXPECT_FALSE(rejectionFor([this] { shift = 40; }));
    EXPECT_EQ(calls.back(), "placementChanged");
}

TEST_F(OutlookNativeMacOutputExecutorTest, ClearOfAnotherSurfaceKeepsThePanel) {
    start("new-message.json");
    const auto proof = liveState();
    ASSERT_TRUE(render(planFor(proof), proof).rendered());
    EXPECT_TRUE(clearOf(std::string("outlook:other")));
    EXPECT_EQ(visiblePanels(), 1u);
    EXPECT_TRUE(output->visibleDisplayPlan());
    EXPECT_TRUE(clearOf(proof.surfaceID));
    EXPECT_EQ(visiblePanels(), 0u);
    EXPECT_FALSE(output->visibleDisplayPlan());
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "clear", "clear"}));
}

TEST_F(OutlookNativeMacOutputExecutorTest, InjectionStopsAtTheFirstUnprovenStep) {
    start("new-message.json");
    const auto proof = liveState();
    struct Case {
        const char* name;
        std::string surfaceID;
        bool current;
        bool shouldContinue;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"refusing authorization", proof.surfaceID, false, true, "acceptanceInvalidatedBeforePost"},
        {"cancelled before the write", proof.surfaceID, true, false, "cancelledBeforeWrite"},
        {"accepted on another body", "outlook:other", true, true, "surfaceProofRejectedBeforePost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto accepted = proof;
        accepted.surfaceID = c.surfaceID;
        const bool shouldContinue = c.shouldContinue;
        const auto result = inject(accepted, c.current, [shouldContinue] { return shouldContinue; });
        EXPECT_FALSE(result.attempted());
        EXPECT_FALSE(result.posted());
        EXPECT_EQ(result.reason(), c.reason);
    }
    // An edit the body's paragraph does not show leaves the draft unproven, and no target at all.
    ASSERT_EQ(ax::setAttributeValue(element("body"), "AXValue", ax::Value::string("Sounds good")), ax::success);
    host->setAttribute(processIdentifier, "p0-text-1", "AXValue", ax::Answer::of(ax::Value::string(" see you")));
    EXPECT_EQ(inject(proof).reason(), "injectionTargetMissing");
    EXPECT_TRUE(nothingPosted());
}

TEST_F(OutlookNativeMacOutputExecutorTest, TheStandardTargetIsGoneOnceFocusLeavesTheBody) {
    start("new-message.json");
    const auto proof = liveState();
    output = OutlookNativeMacOutputExecutor::make(adapter, std::make_shared<NativeKeyboardTextInjector>(),
                                                  [this] { return std::optional<AXUIElement>(root()); });
    desktop.focus(processIdentifier, "subject");
    EXPECT_EQ(inject(proof).reason(), "injectionTargetMissing");
    EXPECT_TRUE(nothingPosted());
    EXPECT_EQ(desktop.focusedField(processIdentifier)->text, "Lunch plans");
    EXPECT_EQ(bodyText(), "Sounds good, see you");
}

TEST_F(OutlookNativeMacOutputExecutorTest, RenderAndInjectionNeverReadTheSubjectOrTheQuote) {
    start("reply-quoted.json");
    host->clearRequests();
    const auto proof = liveState();
    EXPECT_EQ(proof.draft, "Thursday works");
    ASSERT_TRUE(render(planFor(proof), proof).rendered()) << calls.back();
    EXPECT_TRUE(inject(proof).succeeded());
    EXPECT_EQ(requestsOf({"subject", "p1", "q1", "q1-text-0", "q2", "q2-text-0", "q3", "q3-text-0"}), 0u);
    EXPECT_GT(requestsOf({"p0", "p0-text-0"}), 0u);
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    EXPECT_EQ(bodyText().substr(0, 20), "Thursday works soon\n");
}

// The self-checks, over recording doubles only.
class OutlookNativeMacOutputValidationTest : public ::testing::Test {
protected:
    SuggestionSurfaceState surface(bool withPlacement = true) const {
        return SuggestionSurfaceState{
            .surfaceID = "outlook:1",
            .revisionId = 4,
            .surroundingContextObservationRevision = std::nullopt,
            .draft = "Sounds good, see you",
            .placementReadiness = withPlacement ? SuggestionPlacementReadiness::ready(placement)
                                                : SuggestionPlacementReadiness::retryableUnavailable(),
            .canInject = true,
            .proofKind = SuggestionSurfaceProofKind::live,
            .projectionBaseDraft = std::nullopt};
    }

    OutlookNativeMacRenderValidationReport renderCheck(std::function<std::optional<SuggestionSurfaceState>(uint64_t)> current) {
        const auto proof = surface();
        return run<OutlookNativeMacRenderValidationReport>(executor, [&]() -> Async<OutlookNativeMacRenderValidationReport> {
            co_return co_await OutlookNativeMacOutputValidation::render(planFor(proof), proof, current);
        });
    }

    OutlookNativeMacInjectionValidationReport injectCheck(std::optional<SuggestionSurfaceState> target) {
        const auto proof = surface();
        return run<OutlookNativeMacInjectionValidationReport>(
            executor, [&]() -> Async<OutlookNativeMacInjectionValidationReport> {
                co_return co_await OutlookNativeMacOutputValidation::inject(injectionFor(proof), proof, proof, target,
                                                                            [&](uint64_t) { return proof; });
            });
    }

    TestExecutor executor;
    SuggestionPlacement placement{.composeFrame = {120, 170, 600, 400},
                                  .caretRect = {268, 178, 0, 16},
                                  .remainingInlineWidth = 452,
                                  .lineHeight = 16,
                                  .fontName = "Calibri",
                                  .fontSize = 12};
};

TEST_F(OutlookNativeMacOutputValidationTest, RenderCheckReportsWhatTheOverlayWasAskedToShow) {
    const auto missing = renderCheck([](uint64_t) { return std::nullopt; });
    EXPECT_EQ(missing.result.rejectionReason, SuggestionRenderRejectionReason::renderProof(
                                                  SuggestionRenderProofRejection::currentSurfaceMissing));
    EXPECT_EQ(missing.showCount, 0);
    EXPECT_FALSE(missing.shownText);
    EXPECT_EQ(missing.requestedRevisionIds, std::vector<uint64_t>{4});

    const auto shown = renderCheck([this](uint64_t) { return surface(); });
    EXPECT_EQ(shown.result.renderedSurfaceProof, surface());
    EXPECT_EQ(shown.showCount, 1);
    EXPECT_EQ(shown.hideCount, 0);
    EXPECT_EQ(shown.shownText, " soon");
    EXPECT_EQ(shown.shownPlacement, placement);
    EXPECT_EQ(shown.requestedRevisionIds, std::vector<uint64_t>{4});
}

TEST_F(OutlookNativeMacOutputValidationTest, InjectCheckPostsOnceIntoAProvenTargetOnly) {
    EXPECT_EQ(injectCheck(surface()), (OutlookNativeMacInjectionValidationReport{true, {" soon"}, {}}));
    EXPECT_EQ(injectCheck(std::nullopt), (OutlookNativeMacInjectionValidationReport{false, {}, {}}));
    // A target without a placement does not prove the rendered surface.
    EXPECT_EQ(injectCheck(surface(false)), (OutlookNativeMacInjectionValidationReport{false, {}, {}}));

    // The recording injector's own continuation check: no, and nothing is kept.
    RecordingNativeTextInjector injector(NativeTextInjectionResult::posted());
    EXPECT_EQ(injector.inject(" soon", [] { return false; }), NativeTextInjectionResult::cancelledBeforeAttempt());
    EXPECT_TRUE(injector.postedTexts().empty());
    EXPECT_EQ(injector.inject(" soon", [] { return true; }), NativeTextInjectionResult::posted());
    EXPECT_EQ(injector.postedTexts(), std::vector<std::string>{" soon"});
}

}  // namespace
}  // namespace corvaline
