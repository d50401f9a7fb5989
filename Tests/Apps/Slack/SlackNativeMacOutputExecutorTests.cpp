#include "Tests/Apps/Slack/SlackTestSupport.h"

#include "Apps/Slack/Output/SlackNativeMacOutputExecutor.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// Answers what it was told to and remembers what it saw.
class ScriptedInjector final : public NativeTextInjecting {
public:
    using NativeTextInjecting::inject;
    NativeTextInjectionResult inject(std::string_view text, const SuggestionKeyboardEventPostDestination&,
                                     const ShouldContinue& shouldContinue) const override {
        texts.push_back(std::string(text));
        sawDispatchAllowed = shouldContinue();
        return answer;
    }
    NativeTextInjectionResult answer = NativeTextInjectionResult::posted();
    mutable std::vector<std::string> texts;
    mutable std::optional<bool> sawDispatchAllowed;
};

class SlackOutputTest : public testing::SlackSurfaceTest {
public:
    void SetUp() override {
        // One screen at twice the pixels: the main display, accessibility y 0 at its top.
        desktop.setScreens({desktop::Screen{.frame = {{0, 0}, {1440, 900}},
                                            .visibleFrame = {{0, 0}, {1440, 875}},
                                            .backingScaleFactor = 2}});
        launch("channel-compose.json");
        desktop.activate(processIdentifier);
        output = makeOutput(std::make_shared<NativeKeyboardTextInjector>());
    }

    std::shared_ptr<SlackNativeMacOutputExecutor> makeOutput(std::shared_ptr<const NativeTextInjecting> injector,
                                                             bool withRoot = true) {
        return SlackNativeMacOutputExecutor::make(adapter, std::move(injector), [this, withRoot] {
            return withRoot ? std::optional<AXUIElement>(root()) : std::nullopt;
        });
    }

    SuggestionSurfaceState liveState(uint64_t revision = 7) { return *adapter.suggestionSurfaceState(optionalRoot(), revision); }

    static SuggestionDisplayPlan planFor(const SuggestionSurfaceState& surface, std::string suggestion = "ate") {
        const auto token = *SuggestionAcceptanceToken::make(3, surface.surfaceID, surface.revisionId, 1, suggestion);
        return *SuggestionDisplayPlan::make(
            3, surface.surfaceID, surface.revisionId, surface.draft, suggestion, {suggestion}, 20,
            SuggestionAcceptanceCaptureContract{.token = token,
                                                .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready});
    }

    std::shared_ptr<SuggestionRenderCommit> recordingCommit() {
        return std::make_shared<SuggestionRenderCommit>(
            [](const SuggestionSurfaceState& proof, const auto& physicalShow, const auto&) {
                return physicalShow() ? SuggestionRenderResult::rendered(proof) : SuggestionRenderResult::rejected();
            },
            [](const SuggestionRenderRejectionReason& reason, const auto& physicalClear) {
                physicalClear();
                return SuggestionRenderResult::rejected(reason);
            },
            [](const SuggestionSurfaceState& proof, const auto& physicalClear) {
                physicalClear();
                return SuggestionRenderResult::placementChanged(proof);
            });
    }

    std::shared_ptr<SuggestionClearCommit> clearCommit() {
        return std::make_shared<SuggestionClearCommit>([](const auto& physicalClear) {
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
        return run<SuggestionRenderResult>(
            [&]() -> Async<SuggestionRenderResult> { co_return co_await output->render(plan, proof, commit); });
    }

    bool clearSuggestion(std::optional<std::string> surfaceID) {
        auto commit = clearCommit();
        return run<bool>([&]() -> Async<bool> { co_return co_await output->clearSuggestion(surfaceID, commit); });
    }

    SuggestionInjectionResult inject(const SuggestionSurfaceState& proof,
                                     std::shared_ptr<const SuggestionInjectionPostAuthorization> authorization,
                                     std::string text = "ate", bool shouldContinue = true) {
        const auto made = SuggestionAuthorizedInjection::make(3, proof.surfaceID, proof.revisionId, 1, "ate", text);
        EXPECT_TRUE(made);
        if (!made) return SuggestionInjectionResult::notAttempted("noInjection");
        const auto& injection = *made;
        const std::function<bool()> caller = [shouldContinue] { return shouldContinue; };
        return run<SuggestionInjectionResult>([&]() -> Async<SuggestionInjectionResult> {
            co_return co_await output->inject(injection, proof, proof, authorization, caller);
        });
    }

    // Posts to Slack's process while `current`; the dispatch check answers `dispatch`.
    std::shared_ptr<const SuggestionInjectionPostAuthorization> toSlack(bool current = true, bool dispatch = true) {
        return std::make_shared<const SuggestionInjectionPostAuthorization>(
            SuggestionKeyboardEventPostDestination::processIdentifier(processIdentifier),
            [current](const auto& step) { return current && step(); }, [dispatch] { return dispatch; }, nullptr);
    }

    std::vector<desktop::PanelRecord> visiblePanels() const { return desktop.visiblePanels(); }

    std::shared_ptr<SlackNativeMacOutputExecutor> output;
};

TEST_F(SlackOutputTest, TheCoordinatorShowsAcceptsAndClearsThroughTheRealInjector) {
    auto coordinator = SuggestionHandoffCoordinator::make(
        output, SuggestionHandoffCoordinator::ungatedDeferral(), SuggestionHandoffCoordinator::ungatedClaimProvider(),
        SuggestionHandoffCoordinator::ungatedCommitter());
    const auto proof = liveState();
    ASSERT_EQ(proof.draft, "Thanks for the upd");
    const auto plan = planFor(proof);
    host->clearRequests();
    run<SuggestionDisplayApplyOutcome>([&]() -> Async<SuggestionDisplayApplyOutcome> {
        co_return co_await coordinator->apply(
            SuggestionDisplayCommand::show(plan), proof, [] { return true; },
            [](const auto&) { return true; });
    });
    ASSERT_EQ(coordinator->currentDisplayPlan(), plan);
    EXPECT_EQ(output->visibleDisplayPlan(), plan);
    // The render re-read the composer and nothing of the conversation.
    EXPECT_EQ(host->requestCount("AXDOMClassList"), 0u);

    const auto panels = visiblePanels();
    ASSERT_EQ(panels.size(), 1u);
    // The caret's right edge 277 at accessibility y 720 is desktop y 180, on the pixel grid already.
    EXPECT_EQ(panels[0].frame.minX(), 277);
    EXPECT_EQ(panels[0].frame.maxY(), 180);
    EXPECT_EQ(panels[0].content.text, "ate");
    EXPECT_EQ(panels[0].content.color, desktop::Color::placeholderText());
    EXPECT_EQ(panels[0].level, desktop::WindowLevel::floating);
    EXPECT_TRUE(panels[0].ignoresMouseEvents);

    auto& input = eventservices::SimulatedInputSystem::shared();
    const auto result = inject(proof, toSlack());
    EXPECT_TRUE(result.succeeded()) << result.reason();
    ASSERT_TRUE(input.waitUntilIdle());
    const auto postings = input.postings();
    ASSERT_EQ(postings.size(), 2u);
    for (const auto& posting : postings) EXPECT_EQ(posting.destinationProcess, processIdentifier);
    EXPECT_EQ(desktop.focusedField(processIdentifier)->text, "Thanks for the update");
    // Typing leaves the ghost text to the hand-off.
    EXPECT_EQ(visiblePanels().size(), 1u);

    auto commit = clearCommit();
    EXPECT_TRUE(run<bool>([&]() -> Async<bool> { co_return co_await output->clear(plan, commit); }));
    EXPECT_TRUE(visiblePanels().empty());
    EXPECT_FALSE(output->visibleDisplayPlan());
}

TEST_F(SlackOutputTest, RendersAreRefusedInOrderAndAlwaysClear) {
    const auto proof = liveState();
    const auto plan = planFor(proof);
    ASSERT_TRUE(render(plan, proof).rendered());
    ASSERT_EQ(visiblePanels().size(), 1u);

    // The composer no longer reads: another field has the focus.
    host->modifyElement(processIdentifier, "compose", [](ax::SimulatedElement& compose) {
        compose.faults.insert_or_assign("AXFocused", ax::SimulatedFault{.error = ax::noValue});
    });
    const auto missing =
        SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::currentSurfaceMissing);
    EXPECT_EQ(render(plan, proof).rejectionReason, missing);
    EXPECT_TRUE(visiblePanels().empty());
    EXPECT_FALSE(output->visibleDisplayPlan());
    host->modifyElement(processIdentifier, "compose",
                        [](ax::SimulatedElement& compose) { compose.faults.erase("AXFocused"); });

    output = makeOutput(std::make_shared<NativeKeyboardTextInjector>(), false);
    EXPECT_EQ(render(plan, proof).rejectionReason, missing);

    // A composer without any caret geometry: the proof rule refuses before the readiness test.
    output = makeOutput(std::make_shared<NativeKeyboardTextInjector>());
    fail("compose", "AXBoundsForTextMarkerRange");
    fail("compose", "AXBoundsForRange");
    EXPECT_EQ(render(plan, proof).rejectionReason,
              SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::surfacePlacementMissing));
}

TEST_F(SlackOutputTest, AClearForAnotherSurfaceLeavesTheGhostText) {
    const auto proof = liveState();
    ASSERT_TRUE(render(planFor(proof), proof).rendered());
    EXPECT_TRUE(clearSuggestion(std::string("slack:other")));
    EXPECT_EQ(visiblePanels().size(), 1u);
    EXPECT_TRUE(output->visibleDisplayPlan());
    EXPECT_TRUE(clearSuggestion(std::nullopt));
    EXPECT_TRUE(visiblePanels().empty());
    EXPECT_FALSE(output->visibleDisplayPlan());
}

TEST_F(SlackOutputTest, InjectionStopsAtTheFirstUnprovenStep) {
    struct Case {
        const char* name;
        std::function<void(SlackOutputTest&)> change;
        std::string text;
        bool current = true;
        bool shouldContinue = true;
        NativeTextInjectionResult answer = NativeTextInjectionResult::posted();
        bool withRoot = true;
        // attempted, posted, succeeded
        std::array<bool, 3> flags{};
        std::string reason;
        bool injectorRan = false;
    };
    const auto edited = [](SlackOutputTest& test) { test.setValue("AXValue", ax::Value::string("Thanks")); };
    const auto unfocused = [](SlackOutputTest& test) {
        test.host->modifyElement(test.processIdentifier, "compose", [](ax::SimulatedElement& compose) {
            compose.faults.insert_or_assign("AXFocused", ax::SimulatedFault{.error = ax::noValue});
        });
    };
    const auto none = [](SlackOutputTest&) {};
    // An authorized injection never carries an empty text (its record refuses one), so the
    // executor's "emptyText" step has no case here.
    const std::vector<Case> cases{
        {.name = "no root", .change = none, .text = "ate", .withRoot = false, .reason = "rootMissing"},
        {.name = "no target", .change = unfocused, .text = "ate", .reason = "injectionTargetMissing"},
        {.name = "proof rejected", .change = edited, .text = "ate", .reason = "surfaceProofRejectedBeforePost"},
        {.name = "caller stops", .change = none, .text = "ate", .shouldContinue = false, .reason = "cancelledBeforeWrite"},
        {.name = "refused post", .change = none, .text = "ate", .current = false, .reason = "acceptanceInvalidatedBeforePost"},
        {.name = "success without a reason", .change = none, .text = "ate", .answer = NativeTextInjectionResult{.attempted = true, .succeeded = true, .reason = ""}, .flags = {true, true, true}, .reason = "unknown", .injectorRan = true},
        {.name = "failure after an authorized post", .change = none, .text = "ate", .answer = NativeTextInjectionResult::failed("keyboardEventPostFailed"), .flags = {true, false, false}, .reason = "keyboardEventPostFailed", .injectorRan = true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        desktop.reset();
        desktop.setScreens({desktop::Screen{.frame = {{0, 0}, {1440, 900}}, .backingScaleFactor = 2}});
        launch("channel-compose.json");
        adapter = SlackNativeMacSurfaceAdapter{};
        const auto live = liveState();
        auto injector = std::make_shared<ScriptedInjector>();
        injector->answer = test.answer;
        output = makeOutput(injector, test.withRoot);
        test.change(*this);
        const auto result = inject(live, toSlack(test.current, /*dispatch*/ true), test.text, test.shouldContinue);
        EXPECT_EQ((std::array<bool, 3>{result.attempted(), result.posted(), result.succeeded()}), test.flags);
        EXPECT_EQ(result.reason(), test.reason);
        EXPECT_EQ(injector->texts.empty(), !test.injectorRan);
        if (test.injectorRan) {
            EXPECT_EQ(injector->sawDispatchAllowed, true);
        }
    }
}

TEST_F(SlackOutputTest, TheInjectorSeesTheDispatchCheckNotTheCaller) {
    auto injector = std::make_shared<ScriptedInjector>();
    output = makeOutput(injector);
    const auto proof = liveState();
    // The dispatch check refuses: the authorization does not run the body at all.
    EXPECT_EQ(inject(proof, toSlack(true, false)).reason(), "acceptanceInvalidatedBeforePost");
    EXPECT_TRUE(injector->texts.empty());
}

// The overlay on its own, on the 2x screen of the fixture.
class SlackGhostTextOverlayTest : public SlackOutputTest {
public:
    void SetUp() override {
        SlackOutputTest::SetUp();
        overlay = std::make_shared<SlackGhostTextOverlay>();
    }

    static SuggestionPlacement at(double caretRight, double remaining, std::optional<double> lineHeight = 20) {
        return SuggestionPlacement{.composeFrame = {50, 700, 600, 40},
                                   .caretRect = {caretRight, 710, 0, 20},
                                   .remainingInlineWidth = remaining,
                                   .lineHeight = lineHeight,
                                   .fontName = "Helvetica",
                                   .fontSize = 15};
    }

    static desktop::Font fontFor(const SuggestionPlacement& placement) {
        return AppKitSuggestionFontResolver::resolve(placement.fontName, placement.fontSize, placement.lineHeight)
            ->renderedFont;
    }

    std::shared_ptr<SlackGhostTextOverlay> overlay;
};

TEST_F(SlackGhostTextOverlayTest, ThePanelSnapsToTheBackingPixelsAndFitsTheWidthLeft) {
    const auto width = fontFor(at(100, 1)).width("ate");
    struct Case {
        double caretRight;
        double remaining;
        std::optional<double> panelLeft;  // absent: refused
        double drawX;
    };
    // 100.3 snaps to 100.5, taking 0.2 off the width; 100.2 snaps back to 100.0 and keeps it.
    for (const auto& test : {Case{100.3, width + 0.3, 100, 0.5}, Case{100.3, width + 0.1, std::nullopt, 0},
                             Case{100.2, width + 0.1, 100, 0}, Case{100.2, width - 0.1, std::nullopt, 0},
                             Case{100, 0, std::nullopt, 0}}) {
        SCOPED_TRACE(::testing::PrintToString(test.caretRight) + " " + ::testing::PrintToString(test.remaining));
        const auto prepared = overlay->prepareShow("ate", at(test.caretRight, test.remaining), std::nullopt);
        ASSERT_EQ(prepared.has_value(), test.panelLeft.has_value());
        if (!prepared) continue;
        ASSERT_TRUE((*prepared)());
        const auto& panel = overlay->panelLifecycle()->activePanel()->record();
        EXPECT_EQ(panel.frame.minX(), *test.panelLeft);
        EXPECT_DOUBLE_EQ(panel.content.drawRect.minX(), test.drawX);
    }
}

TEST_F(SlackGhostTextOverlayTest, ContentHeightFollowsTheLineHeightAndCentresTheText) {
    const auto font = fontFor(at(100, 300, 22));
    // A text 17 high in a 22-point line: two points above it after flooring.
    const auto metrics = SlackGhostTextOverlayLayout::metrics(desktop::Size{30, 17}, font, {{0, 0}, {30, 22}});
    EXPECT_EQ(metrics.drawRect, (desktop::Rect{{0, 2}, {30, 17}}));
    EXPECT_EQ(metrics.baselineOffsetFromTop, 2 + font.ascender());

    const auto measured = font.size("ate").height;
    ASSERT_TRUE(overlay->show("ate", at(100, 300, 22), std::nullopt));
    EXPECT_EQ(overlay->panelLifecycle()->activePanel()->frame().size.height, std::max(std::ceil(measured), 22.0) + 1);
    const auto unlined = at(100, 300, std::nullopt);
    ASSERT_TRUE(overlay->show("ate", unlined, std::nullopt));
    EXPECT_EQ(overlay->panelLifecycle()->activePanel()->frame().size.height,
              std::ceil(fontFor(unlined).size("ate").height) + 1);

    // An empty text is an empty panel two points wide.
    ASSERT_TRUE(overlay->show("", at(100, 300), std::nullopt));
    EXPECT_EQ(overlay->panelLifecycle()->activePanel()->frame().size.width, 2);
    EXPECT_EQ(overlay->panelLifecycle()->activePanel()->record().content.text, "");
    EXPECT_EQ(visiblePanels().size(), 1u);
}

TEST_F(SlackGhostTextOverlayTest, ADisplacedPanelIsNeverShownAndAnOldHideSparesANewerPanel) {
    desktop.setPanelPlacement([](const desktop::Rect& requested) {
        return desktop::Rect{{requested.minX() + 3, requested.minY()}, requested.size};
    });
    EXPECT_FALSE(overlay->prepareShow("ate", at(100, 300), std::nullopt));
    EXPECT_TRUE(visiblePanels().empty());
    desktop.setPanelPlacement(nullptr);

    ASSERT_TRUE(overlay->show("ate", at(100, 300), std::nullopt));
    const auto hideFirst = overlay->prepareHide();
    ASSERT_TRUE(overlay->show("ated", at(100, 300), std::nullopt));
    hideFirst();
    ASSERT_EQ(visiblePanels().size(), 1u);
    EXPECT_EQ(visiblePanels()[0].content.text, "ated");
    overlay->hide();
    EXPECT_TRUE(visiblePanels().empty());
}

TEST_F(SlackGhostTextOverlayTest, ARefusedOverlayIsARejectedRender) {
    const auto proof = liveState();
    ASSERT_TRUE(render(planFor(proof), proof).rendered());
    ASSERT_TRUE(output->visibleDisplayPlan());
    // Wider than the composer has room for: refused, and what was shown comes down.
    const auto plan = planFor(proof, std::string(200, 'w'));
    EXPECT_EQ(render(plan, proof).rejectionReason, SuggestionRenderRejectionReason::overlayRejected());
    EXPECT_FALSE(output->visibleDisplayPlan());
    EXPECT_TRUE(visiblePanels().empty());
}

}  // namespace
}  // namespace corvaline
