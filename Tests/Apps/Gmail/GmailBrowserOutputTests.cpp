#include "Tests/Apps/Gmail/GmailTestSupport.h"

#include "Apps/Gmail/Diagnostics/GmailBrowserOutputValidation.h"
#include "Apps/Gmail/Output/GmailBrowserOutputExecutor.h"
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

struct BrowserPage {
    const char* fixture;
    GmailBrowserKind kind;
    const char* url;
    const char* draft;
};

const BrowserPage chromeReply{"chrome-conversation-reply.json", GmailBrowserKind::chrome,
                              "https://mail.google.com/mail/u/0/#inbox/FMfcgzQXJWDsKmdp", "Sounds good"};
const BrowserPage safariCompose{"safari-compose.json", GmailBrowserKind::safari,
                                "https://mail.google.com/mail/u/0/?compose=new", ""};

class GmailBrowserOutputExecutorTest : public testing::GmailSurfaceTest {
protected:
    void start(const BrowserPage& page) {
        launch(page.fixture);
        desktop.activate(processIdentifier);
        adapter = GmailBrowserSurfaceAdapter(page.kind);
        url = page.url;
        output = GmailBrowserOutputExecutor::make(
            adapter, std::make_shared<NativeKeyboardTextInjector>(),
            [this] { return std::optional<AXUIElement>(root()); }, [this] { return url; });
    }

    SuggestionSurfaceState liveState(uint64_t revision = 7) {
        return *adapter.suggestionSurfaceState(optionalRoot(), url, revision);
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
        std::function<bool()> shouldContinue = [] { return true; }) {
        const auto authorization = SuggestionInjectionPostAuthorization::withUncheckedDestinationAndPasteboard(
            SuggestionKeyboardEventPostDestination::processIdentifier(processIdentifier),
            [current](const auto& step) { return current && step(); });
        return run<SuggestionInjectionResult>(executor, [&]() -> Async<SuggestionInjectionResult> {
            co_return co_await output->inject(injectionFor(proof), proof, proof, authorization, shouldContinue);
        });
    }

    std::string bodyText() const { return *reader.stringAttribute("AXValue", element("body"), 0.05f); }
    size_t visiblePanels() const { return desktop.visiblePanels().size(); }
    bool nothingPosted() const {
        return eventservices::SimulatedInputSystem::shared().waitUntilIdle() &&
               eventservices::SimulatedInputSystem::shared().postings().empty();
    }

    GmailBrowserSurfaceAdapter adapter{GmailBrowserKind::chrome};
    std::optional<std::string> url;
    std::shared_ptr<GmailBrowserOutputExecutor> output;
    std::vector<std::string> calls;
};

TEST_F(GmailBrowserOutputExecutorTest, DrawsGreyAtTheCaretAndTypesIntoTheLiveFieldInBothBrowsers) {
    for (const auto& page : {chromeReply, safariCompose}) {
        SCOPED_TRACE(page.fixture);
        desktop.reset();
        calls.clear();
        start(page);
        const auto proof = liveState();
        EXPECT_EQ(proof.draft, page.draft);
        const auto plan = planFor(proof);
        ASSERT_TRUE(render(plan, proof).rendered()) << (calls.empty() ? "" : calls.back());
        ASSERT_EQ(visiblePanels(), 1u);
        const auto panel = desktop.visiblePanels()[0];
        EXPECT_NEAR(panel.frame.origin.x, proof.readyPlacement()->caretRect.x, 1);
        EXPECT_EQ(panel.content.text, " soon");
        EXPECT_EQ(panel.content.color, desktop::Color::white(0.45, 1.0));
        EXPECT_EQ(output->visibleDisplayPlan(), plan);

        const auto result = inject(proof);
        EXPECT_TRUE(result.succeeded()) << result.reason();
        ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        EXPECT_EQ(bodyText(), std::string(page.draft) + " soon");
    }
}

TEST_F(GmailBrowserOutputExecutorTest, RejectedRendersTakeTheGhostTextDown) {
    start(chromeReply);
    const auto proof = liveState();
    const auto plan = planFor(proof);
    ASSERT_TRUE(render(plan, proof).rendered());
    // The tab left Gmail: no current surface.
    url = "https://example.com/";
    EXPECT_EQ(render(plan, proof).rejectionReason,
              SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::currentSurfaceMissing));
    EXPECT_EQ(visiblePanels(), 0u);
    EXPECT_FALSE(output->visibleDisplayPlan());

    // A current surface without a placement.
    auto unplaced = proof;
    unplaced.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
    output = GmailBrowserOutputExecutor::make(
        adapter, std::make_shared<NativeKeyboardTextInjector>(),
        std::make_shared<GmailGhostTextOverlay>(GmailBrowserKind::chrome),
        [this] { return std::optional<AXUIElement>(root()); },
        [unplaced](const AXUIElement&, uint64_t) { return std::optional(unplaced); }, nullptr);
    // The proof rule refuses a surface without a placement before the executor's own check.
    EXPECT_EQ(render(plan, proof).rejectionReason,
              SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::surfacePlacementMissing));
    EXPECT_EQ(visiblePanels(), 0u);

    // Built without a render surface provider: nothing current can ever be read.
    output = GmailBrowserOutputExecutor::make(
        adapter, std::make_shared<NativeKeyboardTextInjector>(),
        std::make_shared<GmailGhostTextOverlay>(GmailBrowserKind::chrome),
        [this] { return std::optional<AXUIElement>(root()); }, nullptr, nullptr);
    EXPECT_EQ(render(plan, proof).rejectionReason,
              SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::currentSurfaceMissing));
}

TEST_F(GmailBrowserOutputExecutorTest, ClearOfAnotherSurfaceKeepsThePanel) {
    start(chromeReply);
    const auto proof = liveState();
    ASSERT_TRUE(render(planFor(proof), proof).rendered());
    EXPECT_TRUE(clearOf(std::string("gmail:other")));
    EXPECT_EQ(visiblePanels(), 1u);
    EXPECT_TRUE(clearOf(proof.surfaceID));
    EXPECT_EQ(visiblePanels(), 0u);
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "clear", "clear"}));
}

TEST_F(GmailBrowserOutputExecutorTest, InjectionStopsAtTheFirstUnprovenStep) {
    start(chromeReply);
    const auto proof = liveState();
    EXPECT_EQ(inject(proof, false).reason(), "acceptanceInvalidatedBeforePost");
    EXPECT_EQ(inject(proof, true, [] { return false; }).reason(), "cancelledBeforeWrite");
    // The page changed since the render: the fresh read no longer proves the surface.
    ASSERT_EQ(ax::setAttributeValue(element("body"), "AXValue", ax::Value::string("Sounds good!")), ax::success);
    EXPECT_EQ(inject(proof).reason(), "surfaceProofRejectedBeforePost");
    url = std::nullopt;
    EXPECT_EQ(inject(proof).reason(), "injectionTargetMissing");
    EXPECT_TRUE(nothingPosted());
    EXPECT_EQ(bodyText(), "Sounds good!");
}

TEST_F(GmailBrowserOutputExecutorTest, TheExecutorsReadsShareTheRuntimesLease) {
    start(chromeReply);
    const auto proof = liveState();
    const auto leased = adapter.retainedSurfaceCandidateLeaseSnapshot();
    ASSERT_TRUE(leased.activeLeaseGeneration);
    const auto searches = requests("application", "AXFocusedUIElement");
    ASSERT_TRUE(render(planFor(proof), proof).rendered());
    EXPECT_EQ(requests("application", "AXFocusedUIElement"), searches);
    EXPECT_EQ(adapter.retainedSurfaceCandidateLeaseSnapshot(), leased);
    // The executor never reads the conversation around the body.
    EXPECT_EQ(requests("subject-heading", "AXRole") + requests("message", "AXDOMClassList"), 0u);
}

// The self-checks, over recording doubles only.
class GmailBrowserOutputValidationTest : public ::testing::Test {
protected:
    SuggestionSurfaceState surface(bool withPlacement = true) const {
        return SuggestionSurfaceState{
            .surfaceID = "gmail:1",
            .revisionId = 4,
            .surroundingContextObservationRevision = 1,
            .draft = "Sounds good",
            .placementReadiness = withPlacement ? SuggestionPlacementReadiness::ready(placement)
                                                : SuggestionPlacementReadiness::retryableUnavailable(),
            .canInject = true,
            .proofKind = SuggestionSurfaceProofKind::live,
            .projectionBaseDraft = std::nullopt};
    }

    GmailBrowserRenderValidationReport renderCheck(std::function<std::optional<SuggestionSurfaceState>(uint64_t)> current) {
        const auto proof = surface();
        return run<GmailBrowserRenderValidationReport>(executor, [&]() -> Async<GmailBrowserRenderValidationReport> {
            co_return co_await GmailBrowserOutputValidation::render(GmailBrowserKind::safari, planFor(proof), proof,
                                                                    current);
        });
    }

    GmailBrowserInjectionValidationReport injectCheck(std::optional<SuggestionSurfaceState> target) {
        const auto proof = surface();
        return run<GmailBrowserInjectionValidationReport>(executor, [&]() -> Async<GmailBrowserInjectionValidationReport> {
            co_return co_await GmailBrowserOutputValidation::inject(GmailBrowserKind::chrome, injectionFor(proof), proof,
                                                                    proof, target, [&](uint64_t) { return proof; });
        });
    }

    TestExecutor executor;
    SuggestionPlacement placement{.composeFrame = {420, 420, 600, 200},
                                  .caretRect = {501, 424, 0, 18},
                                  .remainingInlineWidth = 519,
                                  .lineHeight = 18,
                                  .fontName = "ArialMT",
                                  .fontSize = 13};
};

TEST_F(GmailBrowserOutputValidationTest, RenderCheckReportsWhatTheOverlayWasAskedToShow) {
    const auto missing = renderCheck([](uint64_t) { return std::nullopt; });
    EXPECT_EQ(missing.result.rejectionReason, SuggestionRenderRejectionReason::renderProof(
                                                  SuggestionRenderProofRejection::currentSurfaceMissing));
    EXPECT_EQ(missing.showCount, 0);
    EXPECT_EQ(missing.hideCount, 1);
    EXPECT_EQ(missing.requestedRevisionIds, std::vector<uint64_t>{4});

    const auto shown = renderCheck([this](uint64_t) { return surface(); });
    EXPECT_EQ(shown.result.renderedSurfaceProof, surface());
    EXPECT_EQ(shown.showCount, 1);
    EXPECT_EQ(shown.hideCount, 0);
    EXPECT_EQ(shown.shownText, " soon");
    EXPECT_EQ(shown.shownPlacement, placement);
}

TEST_F(GmailBrowserOutputValidationTest, InjectCheckPostsOnceIntoAProvenTargetOnly) {
    EXPECT_EQ(injectCheck(surface()), (GmailBrowserInjectionValidationReport{true, {" soon"}, {}}));
    EXPECT_EQ(injectCheck(std::nullopt), (GmailBrowserInjectionValidationReport{false, {}, {}}));
    EXPECT_EQ(injectCheck(surface(false)), (GmailBrowserInjectionValidationReport{false, {}, {}}));
}

TEST(GmailGhostTextOverlayTest, ConfigurationNamesTheBrowser) {
    const auto safari = GmailGhostTextOverlay::configuration(GmailBrowserKind::safari);
    EXPECT_EQ(safari.diagnosticScope, (GhostTextRenderDiagnostics::Scope{"gmail.surface.render.placement",
                                                                         "surface.gmail.safari", "com.apple.Safari"}));
    EXPECT_EQ(GmailGhostTextOverlay::configuration(GmailBrowserKind::chrome).diagnosticScope.appBundleId,
              "com.google.Chrome");
    EXPECT_EQ(safari.textColor, desktop::Color::white(0.45, 1.0));
    EXPECT_EQ(safari.verticalAlignment, AppKitGhostTextVerticalAlignment::centeredIntegral);
}

}  // namespace
}  // namespace corvaline
