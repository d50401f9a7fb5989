#include "SuggestionHandoff/SuggestionAcceptanceToken.h"

#include "Tests/Apps/GoogleDocs/Safari/Output/GoogleDocsSafariOutputTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

class GoogleDocsSafariOutputRenderTest : public SafariDocsOutputTest {
protected:
    static SuggestionDisplayPlan planFor(const SuggestionSurfaceState& surface, std::string suggestion = " for the board") {
        const auto token = *SuggestionAcceptanceToken::make(3, surface.surfaceID, surface.revisionId, 1, suggestion);
        return *SuggestionDisplayPlan::make(
            3, surface.surfaceID, surface.revisionId, surface.draft, suggestion, {suggestion}, 20,
            SuggestionAcceptanceCaptureContract{.token = token,
                                                .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready});
    }

    SuggestionRenderResult render(const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& surface) {
        auto commit = std::make_shared<SuggestionRenderCommit>(
            [](const SuggestionSurfaceState& shown, const auto& physicalShow, const auto&) {
                return physicalShow() ? SuggestionRenderResult::rendered(shown) : SuggestionRenderResult::rejected();
            },
            [](const SuggestionRenderRejectionReason& reason, const auto& physicalClear) {
                physicalClear();
                return SuggestionRenderResult::rejected(reason);
            },
            [](const SuggestionSurfaceState& changed, const auto& physicalClear) {
                physicalClear();
                return SuggestionRenderResult::placementChanged(changed);
            });
        auto task = Task<SuggestionRenderResult>::start([this, plan, surface, commit] { return output->render(plan, surface, commit); });
        executor.runUntilIdle();
        EXPECT_TRUE(commit->wasConsumed());
        return task.result();
    }

    bool clearSuggestion(std::optional<std::string> surface) {
        auto commit = std::make_shared<SuggestionClearCommit>([](const auto& physicalClear) {
            physicalClear();
            return true;
        });
        auto task = Task<bool>::start([this, surface, commit] { return output->clearSuggestion(surface, commit); });
        executor.runUntilIdle();
        EXPECT_TRUE(commit->wasConsumed());
        return task.result();
    }
};

TEST_F(GoogleDocsSafariOutputRenderTest, DrawsAtTheLiveCaretAndClearsOnlyItsOwnSurface) {
    const auto surface = proof();
    const auto plan = planFor(surface);
    const auto result = render(plan, surface);
    ASSERT_TRUE(result.rendered());
    EXPECT_EQ(result.renderedSurfaceProof->placement(), surface.placement());
    EXPECT_EQ(overlay->shown, " for the board");
    EXPECT_EQ(output->visibleDisplayPlan(), plan);

    // Another surface's clear leaves this ghost text on screen, and still uses its commit.
    EXPECT_TRUE(clearSuggestion("googleDocs.safari:other"));
    EXPECT_EQ(overlay->shown, " for the board");
    EXPECT_EQ(output->visibleDisplayPlan(), plan);

    EXPECT_TRUE(clearSuggestion(std::string(surfaceID)));
    EXPECT_EQ(overlay->shown, std::nullopt);
    EXPECT_EQ(output->visibleDisplayPlan(), std::nullopt);
}

TEST_F(GoogleDocsSafariOutputRenderTest, RejectsWhatCannotBeDrawnAndClearsWhatWasShowing) {
    struct Case {
        const char* name;
        std::function<SuggestionSurfaceState(GoogleDocsSafariOutputRenderTest&)> arrange;
        SuggestionRenderRejectionReason reason;
    };
    const Case cases[] = {
        {"no font size at the caret",
         [](auto& t) {
             t.fontSizeKnown = false;
             return t.proof();
         },
         SuggestionRenderRejectionReason::overlayRejected()},
        {"a projection without a live read",
         [](auto& t) {
             auto surface = t.proof();
             surface.proofKind = SuggestionSurfaceProofKind::projected;
             surface.projectionBaseDraft = "Quarterly";
             t.scriptedLiveReads = {{.found = false}};
             return surface;
         },
         SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::currentSurfaceMissing)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fontSizeKnown = true;
        ASSERT_TRUE(render(planFor(proof(), " first"), proof()).rendered());
        const int hides = overlay->hides;
        const auto surface = c.arrange(*this);
        const auto result = render(planFor(surface), surface);
        EXPECT_EQ(result.rejectionReason, c.reason);
        // The panel that was showing when the render began is gone.
        EXPECT_EQ(overlay->hides, hides + 1);
        EXPECT_EQ(overlay->shown, std::nullopt);
        EXPECT_EQ(output->visibleDisplayPlan(), std::nullopt);
    }
}

}  // namespace
}  // namespace corvaline::testing
