#include "Apps/GoogleDocs/Proofs/GoogleDocsRenderProofResolver.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsProofTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Attempt = GoogleDocsRenderProofAttempt;
using Source = GoogleDocsRenderProofSource;
using PlacementSource = GoogleDocsRenderPlacementSource;
using Rejection = SuggestionRenderProofRejection;
using State = SuggestionSurfaceState;

// What an attempt must come to.
struct Expect {
    enum class Kind { ready,
                      placementChanged,
                      rejected } kind;
    std::optional<Source> source{};
    std::optional<PlacementSource> placementSource{};
    std::optional<SuggestionPlacement> placement{};
    std::optional<Rejection> rejection{};
};
Expect readyAt(Source source, PlacementSource placementSource, SuggestionPlacement placement) {
    return {Expect::Kind::ready, source, placementSource, placement};
}
Expect changedTo(SuggestionPlacement placement) { return {Expect::Kind::placementChanged, {}, {}, placement}; }
Expect rejectedWith(Rejection rejection) { return {Expect::Kind::rejected, {}, {}, {}, rejection}; }

struct Case {
    const char* name;
    State proof;
    std::string expectedDraft;
    std::optional<State> current;
    std::optional<GoogleDocsPlacementProof> live;
    Expect expect;
    double requiredInlineWidth = 30;
};

void check(const Case& c) {
    SCOPED_TRACE(c.name);
    const auto attempt = GoogleDocsRenderProofResolver::resolveAttempt(c.proof, c.expectedDraft, c.current, c.live,
                                                                       c.requiredInlineWidth);
    switch (c.expect.kind) {
        case Expect::Kind::ready: {
            const auto* ready = attempt.as<Attempt::Ready>();
            ASSERT_TRUE(ready);
            const auto& resolution = ready->resolution;
            EXPECT_EQ(resolution.source, *c.expect.source);
            EXPECT_EQ(resolution.renderPlacementSource, *c.expect.placementSource);
            EXPECT_EQ(resolution.renderPlacement, *c.expect.placement);
            EXPECT_EQ(resolution.surface.placement(), c.expect.placement);
            EXPECT_EQ(resolution.surface.draft, c.expectedDraft);
            EXPECT_EQ(resolution.currentSurface, c.current);
            EXPECT_EQ(resolution.livePlacementProof, c.live);
            break;
        }
        case Expect::Kind::placementChanged: {
            const auto* changed = attempt.as<Attempt::PlacementChanged>();
            ASSERT_TRUE(changed);
            EXPECT_EQ(changed->surface.placement(), c.expect.placement);
            EXPECT_TRUE(changed->surface.canInject);
            EXPECT_EQ(changed->surface.draft, c.expectedDraft);
            break;
        }
        case Expect::Kind::rejected:
            EXPECT_EQ(attempt, Attempt::rejected(*c.expect.rejection));
            break;
    }
}

State withContextRevision(State state, uint64_t revision) {
    state.surroundingContextObservationRevision = revision;
    return state;
}

GoogleDocsPlacementProof liveProof(SuggestionPlacement placement, std::string surfaceID = std::string(proofSurfaceID)) {
    return GoogleDocsPlacementProof{.surfaceID = std::move(surfaceID), .placement = placement};
}

// "Hello" is the last authoritative read; " world" was typed since.
const std::string base = "Hello";
const std::string expected = "Hello world";

TEST(GoogleDocsRenderProofTest, TrustsALiveReadThatAgrees) {
    const auto jittered = docsPlacement(401, 199);
    const Case cases[] = {
        {"the current read's placement", docsState(expected), expected, docsState(expected, jittered), std::nullopt,
         readyAt(Source::liveSurface, PlacementSource::currentSurface, jittered)},
        {"a live proof's placement first", docsState(expected), expected, docsState(expected, jittered),
         liveProof(docsPlacement(402, 198)),
         readyAt(Source::liveSurface, PlacementSource::livePlacementProof, docsPlacement(402, 198))},
        {"a lagging read of a live proof", docsState(expected), expected, docsState("Hello wo"), std::nullopt,
         rejectedWith(Rejection::currentSurfaceDraftLaggingExpected)},
        {"a diverged read of a live proof", docsState(expected), expected, docsState("Hello there"), std::nullopt,
         rejectedWith(Rejection::currentSurfaceDraftDiverged)},
        // 40 points of room where the plan was fitted to 60, and 45 needed.
        {"less room than the suggestion needs", docsState(expected, docsPlacement(400, 60)), expected,
         docsState(expected, docsPlacement(400, 40)), std::nullopt, changedTo(docsPlacement(400, 40)), 45},
        {"the proof cannot inject",
         [] {
             auto proof = docsState(expected);
             proof.canInject = false;
             return proof;
         }(),
         expected, docsState(expected), std::nullopt, rejectedWith(Rejection::surfaceCannotRender)},
        {"the proof has no placement", docsState(expected, std::nullopt), expected, docsState(expected), std::nullopt,
         rejectedWith(Rejection::surfacePlacementMissing)},
        {"a live proof of another draft", docsState("Hello"), expected, docsState(expected), std::nullopt,
         rejectedWith(Rejection::expectedDraftMismatch)},
        {"a projected proof of another draft", projectedDocsState("Hello", base), expected, docsState(expected),
         std::nullopt, rejectedWith(Rejection::projectedDraftMismatch)},
        {"another surface", docsState(expected), expected,
         [] {
             auto other = docsState(expected);
             other.surfaceID = "googleDocs.chrome:other";
             return other;
         }(),
         std::nullopt, rejectedWith(Rejection::wrongSurface)},
    };
    for (const auto& c : cases) check(c);
}

TEST(GoogleDocsRenderProofTest, TrustsAProjectionOverALaggingRead) {
    const auto anchor = docsPlacement(400, 200);
    // The projected caret 5 points right of the read's, the room 5 points smaller.
    const auto forward = docsPlacement(405, 195);
    const auto lagging = docsState("Hello wo", anchor);
    const Case cases[] = {
        {"an exact forward projection", projectedDocsState(expected, base, forward), expected, lagging, std::nullopt,
         readyAt(Source::authorizedProofWithLaggingLiveDraft, PlacementSource::exactLocalProjection, forward)},
        {"a read showing only the base", projectedDocsState(expected, base, forward), expected,
         docsState(base, anchor), std::nullopt,
         readyAt(Source::authorizedProofWithLaggingLiveDraft, PlacementSource::exactLocalProjection, forward)},
        {"the room shrank by 10 for a 5 point advance", projectedDocsState(expected, base, docsPlacement(405, 190)),
         expected, lagging, std::nullopt,
         readyAt(Source::authorizedProofWithLaggingLiveDraft, PlacementSource::currentSurface, anchor)},
        {"an advance of exactly 0.75", projectedDocsState(expected, base, docsPlacement(400.75, 199.25)), expected,
         lagging, std::nullopt,
         readyAt(Source::authorizedProofWithLaggingLiveDraft, PlacementSource::currentSurface, anchor)},
        {"an advance with the room unchanged", projectedDocsState(expected, base, docsPlacement(405, 200)), expected,
         lagging, std::nullopt,
         readyAt(Source::authorizedProofWithLaggingLiveDraft, PlacementSource::currentSurface, anchor)},
        {"a live proof anchors the projection", projectedDocsState(expected, base, forward), expected, lagging,
         liveProof(anchor),
         readyAt(Source::authorizedProofWithLaggingLiveDraft, PlacementSource::exactLocalProjection, forward)},
        // A live proof that disagrees ends the lagging path; nothing else is tried.
        {"a live proof of another surface", projectedDocsState(expected, base, forward), expected, lagging,
         liveProof(anchor, "googleDocs.chrome:other"), rejectedWith(Rejection::placementChangedRequiresRefit)},
        {"a live proof elsewhere on the page", projectedDocsState(expected, base, forward), expected, lagging,
         liveProof(docsPlacement(600)), rejectedWith(Rejection::placementChangedRequiresRefit)},
        {"a read shorter than the base", projectedDocsState(expected, base, forward), expected,
         docsState("Hell", anchor), std::nullopt, rejectedWith(Rejection::currentSurfaceDraftLaggingExpected)},
        {"no projection base", projectedDocsState(expected, "", forward), expected, lagging, std::nullopt,
         rejectedWith(Rejection::projectedSurfaceProofMissing)},
        // The read has no placement yet; a live proof of the surface stands in for it.
        {"a lagging read without a placement", projectedDocsState(expected, base, forward), expected,
         docsState("Hello wo", std::nullopt), liveProof(forward),
         readyAt(Source::authorizedProjectedProof, PlacementSource::livePlacementProof, forward)},
    };
    for (const auto& c : cases) check(c);
}

TEST(GoogleDocsRenderProofTest, TrustsAProjectionTheHandOffRuleRefusedOnlyWhereTheReadAgrees) {
    const auto placement = docsPlacement();
    const Case cases[] = {
        // The hand-off rule sees a changed surrounding context; the read is the expected draft.
        {"another context revision", withContextRevision(projectedDocsState(expected, base), 7), expected,
         withContextRevision(docsState(expected, docsPlacement(401)), 8), std::nullopt,
         readyAt(Source::authorizedProjectedProof, PlacementSource::currentSurface, docsPlacement(401))},
        {"another context revision on a live proof", withContextRevision(docsState(expected), 7), expected,
         withContextRevision(docsState(expected), 8), std::nullopt,
         rejectedWith(Rejection::surroundingContextChanged)},
        {"a read ahead by a line feed", projectedDocsState(expected, base), expected, docsState(expected + "\n"),
         std::nullopt, readyAt(Source::authorizedProofWithLiveDraftReadAhead, PlacementSource::currentSurface, placement)},
        {"a read ahead by a letter", projectedDocsState(expected, base), expected, docsState(expected + "s"),
         std::nullopt, rejectedWith(Rejection::currentSurfaceDraftDiverged)},
        {"a read ahead elsewhere on the page", projectedDocsState(expected, base), expected,
         docsState(expected + "\n", docsPlacement(600)), std::nullopt,
         rejectedWith(Rejection::currentSurfaceDraftDiverged)},
    };
    for (const auto& c : cases) check(c);
}

TEST(GoogleDocsRenderProofTest, WithoutAReadOnlyALivePlacementProofOfTheSurfaceHelps) {
    const auto proven = docsPlacement(401);
    const Case cases[] = {
        {"no read and no live proof", docsState(expected), expected, std::nullopt, std::nullopt,
         rejectedWith(Rejection::currentSurfaceMissing)},
        {"a live proof of the surface", docsState(expected), expected, std::nullopt, liveProof(proven),
         readyAt(Source::authorizedProofWithMissingLiveSurface, PlacementSource::livePlacementProof, proven)},
        {"the same for a projected proof", projectedDocsState(expected, base), expected, std::nullopt,
         liveProof(proven),
         readyAt(Source::authorizedProofWithMissingLiveSurface, PlacementSource::livePlacementProof, proven)},
        {"a live proof of another surface", docsState(expected), expected, std::nullopt,
         liveProof(proven, "googleDocs.chrome:other"), rejectedWith(Rejection::currentSurfaceMissing)},
    };
    for (const auto& c : cases) check(c);
}

TEST(GoogleDocsRenderProofTest, AnUnusableRequiredWidthPassesOnlyWhereTheLineKeptItsRoom) {
    const double widths[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1};
    for (const double width : widths) {
        SCOPED_TRACE(width);
        check({"as much room as fitted", docsState(expected, docsPlacement(400, 60)), expected,
               docsState(expected, docsPlacement(400, 59.5)), std::nullopt,
               readyAt(Source::liveSurface, PlacementSource::currentSurface, docsPlacement(400, 59.5)), width});
        check({"less room than fitted", docsState(expected, docsPlacement(400, 60)), expected,
               docsState(expected, docsPlacement(400, 59)), std::nullopt, changedTo(docsPlacement(400, 59)), width});
    }
}

TEST(GoogleDocsRenderProofTest, SourcesReadBackFromTheirExactNames) {
    EXPECT_EQ(fromRawValue<GoogleDocsRenderProofSource>("liveSurface"), Source::liveSurface);
    EXPECT_EQ(fromRawValue<GoogleDocsRenderProofSource>("LiveSurface"), std::nullopt);
    EXPECT_EQ(fromRawValue<GoogleDocsRenderProofSource>(name(Source::authorizedProjectedProof)), Source::authorizedProjectedProof);
    EXPECT_EQ(fromRawValue<GoogleDocsRenderPlacementSource>("exactLocalProjection"), PlacementSource::exactLocalProjection);
    EXPECT_EQ(fromRawValue<GoogleDocsRenderPlacementSource>("currentsurface"), std::nullopt);
}

}  // namespace
}  // namespace corvaline::testing
