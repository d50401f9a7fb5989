#include "Apps/GoogleDocs/Proofs/GoogleDocsDraftProofCompatibility.h"
#include "Apps/GoogleDocs/Proofs/GoogleDocsInjectionProofResolver.h"
#include "Apps/GoogleDocs/Proofs/GoogleDocsSuggestionPlacementCompatibility.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsProofTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

namespace placements = GoogleDocsSuggestionPlacementCompatibility;
using Resolver = GoogleDocsInjectionProofResolution;
using Path = GoogleDocsInjectionProofResolution::AcceptedPath;
using Requirement = GoogleDocsInjectionProofRequirement;

SuggestionPlacement caret(double x, double y, double width, double height) {
    auto placement = docsPlacement();
    placement.caretRect = {.x = x, .y = y, .width = width, .height = height};
    return placement;
}

TEST(GoogleDocsPlacementCompatibilityTest, CaretTolerancesGrowWithTheCaretAboveTwelvePoints) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        SuggestionPlacement a;
        SuggestionPlacement b;
        bool compatible;
    };
    const Case cases[] = {
        {"10 pt: x 6 apart", caret(100, 300, 1, 10), caret(106, 300, 1, 10), true},
        {"10 pt: x 6.01 apart", caret(100, 300, 1, 10), caret(106.01, 300, 1, 10), false},
        {"10 pt: height 6 apart", caret(100, 300, 1, 10), caret(100, 300, 1, 4), true},
        {"20 pt: y 7 apart", caret(100, 300, 1, 20), caret(100, 307, 1, 20), true},
        {"20 pt: y 7.01 apart", caret(100, 300, 1, 20), caret(100, 307.01, 1, 20), false},
        {"20 pt: width 10 apart", caret(100, 300, 1, 20), caret(100, 300, 11, 20), true},
        {"20 pt: width 10.01 apart", caret(100, 300, 1, 20), caret(100, 300, 11.01, 20), false},
        {"the taller caret sets the tolerance", caret(100, 300, 1, 12), caret(107, 300, 1, 20), true},
        {"a NaN position never passes", caret(nan, 300, 1, 10), caret(100, 300, 1, 10), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placements::hasCompatibleCaretGeometry(c.a, c.b), c.compatible);
        EXPECT_EQ(placements::hasCompatibleCaretGeometry(c.b, c.a), c.compatible);
    }
}

TEST(GoogleDocsPlacementCompatibilityTest, StyleMustAgreeClosely) {
    struct Case {
        const char* name;
        std::function<void(SuggestionPlacement&)> edit;
        bool compatible;
    };
    const Case cases[] = {
        {"the same", [](SuggestionPlacement&) {}, true},
        {"font names differ in case only", [](SuggestionPlacement& p) { p.fontName = "ARIAL"; }, true},
        {"another font", [](SuggestionPlacement& p) { p.fontName = "Calibri"; }, false},
        {"11.2 pt", [](SuggestionPlacement& p) { p.fontSize = 11.2; }, true},
        {"11.3 pt", [](SuggestionPlacement& p) { p.fontSize = 11.3; }, false},
        {"no font size on one side", [](SuggestionPlacement& p) { p.fontSize = std::nullopt; }, false},
        {"line height 0.5 apart", [](SuggestionPlacement& p) { p.lineHeight = 20.5; }, true},
        {"line height 0.6 apart", [](SuggestionPlacement& p) { p.lineHeight = 20.6; }, false},
        {"caret 7 points right", [](SuggestionPlacement& p) { p.caretRect.x += 7; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto other = docsPlacement();
        c.edit(other);
        EXPECT_EQ(placements::hasCompatiblePositionAndStyle(other, docsPlacement()), c.compatible);
    }
    // Injection: the line may have lost the larger of 12 points and the caret's height of room.
    EXPECT_TRUE(placements::isCompatibleForInjection(docsPlacement(400, 185), docsPlacement(400, 200)));
    EXPECT_FALSE(placements::isCompatibleForInjection(docsPlacement(400, 184.9), docsPlacement(400, 200)));
    EXPECT_TRUE(placements::isCompatibleForInjection(docsPlacement(404, 400), docsPlacement(400, 200)));
}

TEST(GoogleDocsDraftProofCompatibilityTest, OnlyABlankOrZeroWidthTailOfAtMostTwoUnitsIsIgnorable) {
    struct Case {
        const char* name;
        std::string live;
        bool ignorable;
    };
    const Case cases[] = {
        {"a zero-width space", "Next steps\u200B", true},
        {"one line feed", "Next steps\n", true},
        {"a byte order mark and a space", "Next steps\uFEFF ", true},
        {"a carriage return and a line feed", "Next steps\r\n", true},
        {"a no-break space", "Next steps\u00A0", true},
        {"a letter", "Next stepsa", false},
        {"three spaces", "Next steps   ", false},
        {"equal drafts", "Next steps", false},
        {"shorter", "Next step", false},
        {"diverged before the tail", "Next stops ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GoogleDocsDraftProofCompatibility::hasIgnorableLiveDraftReadAhead(c.live, "Next steps"), c.ignorable);
    }
}

TEST(GoogleDocsInjectionProofTest, AcceptsTheStandardRetainedProjectedAndReadAheadPaths) {
    const std::string base = "Notes: ";
    const auto projected = projectedDocsState(base + "abc", base);
    struct Case {
        const char* name;
        SuggestionSurfaceState live;
        SuggestionSurfaceState current;
        SuggestionSurfaceState rendered;
        std::optional<Path> path;
    };
    auto liveRendered = docsState(base + "abc");
    auto laterProjection = projected;
    laterProjection.revisionId = 9;
    const Case cases[] = {
        {"live proofs", docsState("Notes"), docsState("Notes"), docsState("Notes"), Path::standard},
        // The read has caught up with only the first typed character, and has no placement yet.
        {"a lagging read without a placement", docsState(base + "a", std::nullopt), projected, projected,
         Path::retainedProjected},
        {"a read that shows only the base", docsState(base, std::nullopt), projected, projected,
         Path::retainedProjected},
        {"a read shorter than the base", docsState("Notes:", std::nullopt), projected, projected, std::nullopt},
        {"rendered for a later projection", docsState(base + "a", std::nullopt), projected, laterProjection,
         std::nullopt},
        // A live rendered proof keeps the retained path out; the read-ahead path still accepts.
        {"a read ahead by a zero-width space", docsState(base + "abc\u200B"), projected, liveRendered,
         Path::ignorableLiveDraftReadAhead},
        {"a read ahead without a placement", docsState(base + "abc\u200B", std::nullopt), projected, liveRendered,
         std::nullopt},
        {"a read ahead by a letter", docsState(base + "abcd"), projected, liveRendered, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GoogleDocsInjectionProofResolver::canInject(c.live, c.current, c.rendered), c.path.has_value());
        const auto resolution =
            GoogleDocsInjectionProofResolver::resolve(c.live, c.current, c.rendered, Requirement::standardProofs());
        EXPECT_EQ(resolution.acceptedPath, c.path);
        EXPECT_EQ(resolution.standardProofAccepted, c.path == Path::standard);
        EXPECT_EQ(resolution.retainedProjectedProofAccepted, c.path == Path::retainedProjected);
        EXPECT_EQ(resolution.ignorableLiveDraftReadAheadAccepted, c.path == Path::ignorableLiveDraftReadAhead);
        EXPECT_FALSE(resolution.exactAuthoritativeDraftRequired);
        // Confirmed, since no exact draft was asked for, accepted or not.
        EXPECT_TRUE(resolution.exactAuthoritativeDraftConfirmed);
        EXPECT_EQ(resolution.rejectionReason == "none", c.path.has_value());
    }
    EXPECT_EQ(fromRawValue<Path>("retainedProjected"), Path::retainedProjected);
    EXPECT_EQ(fromRawValue<Path>("Standard"), std::nullopt);
}

TEST(GoogleDocsInjectionProofTest, NamesTheFirstFailedCheck) {
    using Edit = std::function<void(SuggestionSurfaceState & live, SuggestionSurfaceState & current,
                                    SuggestionSurfaceState & rendered)>;
    struct Case {
        const char* reason;
        Edit edit;
        bool projected = false;
    };
    using S = SuggestionSurfaceState;
    const Case cases[] = {
        {"liveSurfaceIDMismatch", [](S& live, S&, S&) { live.surfaceID = "googleDocs.chrome:other"; }},
        {"renderedSurfaceIDMismatch", [](S&, S&, S& rendered) { rendered.surfaceID = "googleDocs.chrome:other"; }},
        {"currentProofCannotInject", [](S& live, S& current, S&) {
             current.canInject = false;
             live.canInject = false;
         }},
        {"renderedProofCannotInject", [](S&, S&, S& rendered) { rendered.canInject = false; }},
        {"liveSurfaceCannotInject", [](S& live, S&, S&) { live.canInject = false; }},
        {"currentPlacementMissing", [](S&, S& current, S&) { current.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable(); }},
        {"renderedPlacementMissing", [](S&, S&, S& rendered) { rendered.placementReadiness = SuggestionPlacementReadiness::definitiveUnavailable(); }},
        {"currentRenderedCaretOrCapacityIncompatible", [](S&, S& current, S&) { current.placementReadiness = SuggestionPlacementReadiness::ready(docsPlacement(420)); }},
        {"liveCurrentDraftMismatch", [](S& live, S&, S&) { live.draft = "Notes."; }},
        {"livePlacementMissing", [](S& live, S&, S&) { live.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable(); }},
        {"liveRenderedCaretOrCapacityIncompatible", [](S& live, S&, S&) { live.placementReadiness = SuggestionPlacementReadiness::ready(docsPlacement(400, 150)); }},
        {"standardLiveProofRejected", [](S& live, S&, S&) { live.surroundingContextObservationRevision = 3; }},
        // The read lags, so that the three drafts are not all equal.
        {"projectionBaseDraftMissing", [](S& live, S& current, S&) {
             live.draft = "Notes: a";
             current.projectionBaseDraft = "";
         },
         true},
        {"currentDraftMissingProjectionBasePrefix", [](S& live, S& current, S&) {
             live.draft = "Notes: a";
             current.projectionBaseDraft = "Quarterly";
         },
         true},
        {"projectedDraftProofPathsRejected", [](S& live, S&, S&) { live.draft = "Notes: x"; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        auto live = docsState("Notes: abc");
        auto current = c.projected ? projectedDocsState("Notes: abc", "Notes: ") : docsState("Notes: abc");
        auto rendered = current;
        c.edit(live, current, rendered);
        const auto resolution =
            GoogleDocsInjectionProofResolver::resolve(live, current, rendered, Requirement::standardProofs());
        EXPECT_EQ(resolution.rejectionReason, c.reason);
        EXPECT_EQ(resolution.acceptedPath, std::nullopt);
        EXPECT_TRUE(resolution.exactAuthoritativeDraftConfirmed);
        EXPECT_FALSE(GoogleDocsInjectionProofResolver::canInject(live, current, rendered));
    }
}

TEST(GoogleDocsInjectionProofTest, AnExactPriorDraftIsConfirmedOnlyByALiveRead) {
    const auto live = docsState("Notes");
    const auto exact = Requirement::exactAuthoritativePriorDraft("Notes");

    const auto confirmed = GoogleDocsInjectionProofResolver::resolve(live, live, live, exact);
    EXPECT_EQ(confirmed.acceptedPath, Path::standard);
    EXPECT_TRUE(confirmed.exactAuthoritativeDraftRequired);
    EXPECT_TRUE(confirmed.exactAuthoritativeDraftConfirmed);
    EXPECT_EQ(confirmed.rejectionReason, "none");

    // A projected live surface never confirms, even with the drafts matching.
    auto projectedLive = projectedDocsState("Notes", "Not");
    const auto unconfirmed = GoogleDocsInjectionProofResolver::resolve(projectedLive, live, live, exact);
    EXPECT_EQ(unconfirmed.acceptedPath, std::nullopt);
    EXPECT_TRUE(unconfirmed.exactAuthoritativeDraftRequired);
    EXPECT_FALSE(unconfirmed.exactAuthoritativeDraftConfirmed);
    EXPECT_EQ(unconfirmed.rejectionReason, "exactAuthoritativePriorDraftUnconfirmed");
    EXPECT_EQ(GoogleDocsInjectionProofResolver::resolve(live, docsState("Notes."), live, exact).rejectionReason,
              "exactAuthoritativePriorDraftUnconfirmed");

    // Confirmed, only the standard path may accept: a retained projection does not.
    const auto lagging = docsState("Notes: a", std::nullopt);
    const auto confirmedProjection = projectedDocsState("Notes: a", "Notes: ");
    ASSERT_EQ(GoogleDocsInjectionProofResolver::resolve(lagging, confirmedProjection, confirmedProjection,
                                                        Requirement::standardProofs())
                  .acceptedPath,
              Path::retainedProjected);
    const auto refused = GoogleDocsInjectionProofResolver::resolve(
        lagging, confirmedProjection, confirmedProjection, Requirement::exactAuthoritativePriorDraft("Notes: a"));
    EXPECT_EQ(refused.acceptedPath, std::nullopt);
    EXPECT_TRUE(refused.exactAuthoritativeDraftConfirmed);
    EXPECT_EQ(refused.rejectionReason, "projectedDraftProofPathsRejected");
}

}  // namespace
}  // namespace corvaline::testing
