#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "Tests/SuggestionHandoff/HandoffFixtures.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace testing_fixtures;

TEST(SuggestionSurfaceProofKind, ConvertsOnlyExactRawValues) {
    EXPECT_EQ(name(SuggestionSurfaceProofKind::live), "live");
    EXPECT_EQ(name(SuggestionSurfaceProofKind::projected), "projected");
    EXPECT_EQ(suggestionSurfaceProofKind("projected"), SuggestionSurfaceProofKind::projected);
    EXPECT_EQ(suggestionSurfaceProofKind("live"), SuggestionSurfaceProofKind::live);
    EXPECT_EQ(suggestionSurfaceProofKind("Live"), std::nullopt);
    EXPECT_EQ(suggestionSurfaceProofKind(""), std::nullopt);
}

TEST(SuggestionPlacementReadiness, PlacementAndDescription) {
    const auto absent = liveSurface("draft", std::nullopt);
    EXPECT_TRUE(absent.placementReadiness.is<SuggestionPlacementReadiness::RetryableUnavailable>());
    EXPECT_EQ(absent.placement(), std::nullopt);
    EXPECT_EQ(absent.readyPlacement(), nullptr);

    const auto ready = liveSurface("draft");
    EXPECT_EQ(ready.placement(), basePlacement());
    EXPECT_EQ(ready.placementReadiness.diagnosticDescription(), "ready");
    EXPECT_EQ(absent.placementReadiness.diagnosticDescription(), "retryableUnavailable");
    EXPECT_EQ(SuggestionPlacementReadiness::definitiveUnavailable().diagnosticDescription(), "definitiveUnavailable");
    EXPECT_EQ(SuggestionPlacementReadiness::definitiveUnavailable().placement(), std::nullopt);
}

TEST(SuggestionSurfaceState, DraftsCompareAsBytesAndIdentifiersAsStrings) {
    EXPECT_NE(liveSurface("caf\u00E9"), liveSurface("cafe\u0301"));
    EXPECT_EQ(liveSurface("caf\u00E9"), liveSurface("caf\u00E9"));

    SuggestionSurfaceState composed = liveSurface("draft");
    SuggestionSurfaceState decomposed = composed;
    composed.surfaceID = "notes:caf\u00E9";
    decomposed.surfaceID = "notes:cafe\u0301";
    EXPECT_EQ(composed, decomposed);
    decomposed.projectionBaseDraft = "caf\u00E9";
    composed.projectionBaseDraft = "cafe\u0301";
    EXPECT_NE(composed, decomposed);
}

TEST(SuggestionSurfaceState, EveryFieldTakesPart) {
    const SuggestionSurfaceState base = liveSurface("draft");
    const std::vector<std::pair<const char*, std::function<void(SuggestionSurfaceState&)>>> changes = {
        {"surface", [](auto& s) { s.surfaceID = "slack:3f2b"; }},
        {"revision", [](auto& s) { s.revisionId += 1; }},
        {"context revision present", [](auto& s) { s.surroundingContextObservationRevision = 1; }},
        {"readiness case",
         [](auto& s) { s.placementReadiness = SuggestionPlacementReadiness::definitiveUnavailable(); }},
        {"placement", [](auto& s) { s.placementReadiness.value = SuggestionPlacementReadiness::Ready{[] {
                                        auto p = basePlacement();
                                        p.caretRect.x += 0.001;
                                        return p;
                                    }()}; }},
        {"can inject", [](auto& s) { s.canInject = false; }},
        {"proof kind", [](auto& s) { s.proofKind = SuggestionSurfaceProofKind::projected; }},
        {"empty base draft", [](auto& s) { s.projectionBaseDraft = ""; }},
    };
    for (const auto& [label, change] : changes) {
        SuggestionSurfaceState changed = base;
        change(changed);
        EXPECT_NE(base, changed) << label;
    }

    SuggestionSurfaceState retryable = liveSurface("draft", std::nullopt);
    SuggestionSurfaceState definitive = retryable;
    definitive.placementReadiness = SuggestionPlacementReadiness::definitiveUnavailable();
    EXPECT_NE(retryable, definitive);
}

TEST(SuggestionPlacement, EqualityIsExact) {
    const SuggestionPlacement base = basePlacement();
    const std::vector<std::pair<const char*, std::function<void(SuggestionPlacement&)>>> changes = {
        {"frame x", [](auto& p) { p.composeFrame.x += 1e-9; }},
        {"frame height", [](auto& p) { p.composeFrame.height -= 1e-9; }},
        {"caret y", [](auto& p) { p.caretRect.y += 1e-9; }},
        {"caret width", [](auto& p) { p.caretRect.width += 1e-9; }},
        {"remaining width", [](auto& p) { p.remainingInlineWidth += 1e-9; }},
        {"line height absent", [](auto& p) { p.lineHeight.reset(); }},
        {"font size", [](auto& p) { p.fontSize = 13.0001; }},
        {"font name absent", [](auto& p) { p.fontName.reset(); }},
        {"font name case", [](auto& p) { p.fontName = "inter"; }},
    };
    for (const auto& [label, change] : changes) {
        SuggestionPlacement changed = base;
        change(changed);
        EXPECT_NE(base, changed) << label;
    }
    EXPECT_EQ(base, basePlacement());

    SuggestionPlacement composed = base;
    SuggestionPlacement decomposed = base;
    composed.fontName = "Caf\u00E9 Sans";
    decomposed.fontName = "Cafe\u0301 Sans";
    EXPECT_EQ(composed, decomposed);
}

TEST(SuggestionRect, StandardizedMeasures) {
    const SuggestionRect flipped{.x = 10, .y = 20, .width = -4, .height = -6};
    EXPECT_EQ(flipped.minX(), 6);
    EXPECT_EQ(flipped.minY(), 14);
    EXPECT_EQ(flipped.maxX(), 10);
    EXPECT_EQ(flipped.standardized(), (SuggestionRect{.x = 6, .y = 14, .width = 4, .height = 6}));
}

}  // namespace
}  // namespace corvaline
