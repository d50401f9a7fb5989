#include "SuggestionHandoff/SuggestionInjectionProofResolver.h"
#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"
#include "SuggestionHandoff/SuggestionRenderProofResolver.h"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "Tests/SuggestionHandoff/HandoffFixtures.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace testing_fixtures;
using Rejection = SuggestionRenderProofRejection;
using Resolution = SuggestionRenderProofResolution;

// The field as last read ("Thanks for the up") and the projection after typing
// "d": the projected caret has advanced over the typed letter and the line has
// that much less room, while the line still ends at the same place.
const std::string baseDraft = "Thanks for the up";
const std::string expected = "Thanks for the upd";
constexpr double requiredWidth = 80;

SuggestionPlacement advanced(double advance) {
    SuggestionPlacement placement = basePlacement();
    placement.caretRect.x += advance;
    placement.remainingInlineWidth -= advance;
    return placement;
}

SuggestionSurfaceState projection(double advance = 7) {
    return projectedSurface(expected, baseDraft, advanced(advance));
}

SuggestionSurfaceState withContext(SuggestionSurfaceState surface, std::optional<uint64_t> revision) {
    surface.surroundingContextObservationRevision = revision;
    return surface;
}

SuggestionSurfaceState withPlacement(SuggestionSurfaceState surface, std::optional<SuggestionPlacement> placement) {
    surface.placementReadiness = SuggestionPlacementReadiness::forPlacement(std::move(placement));
    return surface;
}

SuggestionSurfaceState withSurfaceID(SuggestionSurfaceState surface, std::string surfaceID) {
    surface.surfaceID = std::move(surfaceID);
    return surface;
}

SuggestionSurfaceState withoutInjection(SuggestionSurfaceState surface) {
    surface.canInject = false;
    return surface;
}

SuggestionSurfaceState withBase(SuggestionSurfaceState surface, std::optional<std::string> base) {
    surface.projectionBaseDraft = std::move(base);
    return surface;
}

SuggestionPlacement jittered(SuggestionPlacement placement, const std::function<void(SuggestionPlacement&)>& change) {
    change(placement);
    return placement;
}

struct RenderCase {
    const char* label;
    SuggestionSurfaceState proof;
    std::optional<SuggestionSurfaceState> current;
    double width;
    Resolution resolution;
};

std::vector<RenderCase> renderCases() {
    const auto live = liveSurface(expected);
    const auto nearCaret = jittered(basePlacement(), [](auto& p) { p.caretRect.x += 1; p.caretRect.y -= 0.5; });
    const auto farCaret = jittered(basePlacement(), [](auto& p) { p.caretRect.x += 5; });
    const auto narrowLine = jittered(basePlacement(), [](auto& p) { p.remainingInlineWidth = 60; });
    const auto roomyLine = jittered(basePlacement(), [](auto& p) { p.remainingInlineWidth = 100; });
    const auto lagging = liveSurface(baseDraft);
    return {
        // A live proof against the field as read again.
        {"live caught up", live, live, requiredWidth, Resolution::ready(live)},
        {"live jittered within tolerance", live, liveSurface(expected, nearCaret), requiredWidth,
         Resolution::ready(liveSurface(expected, nearCaret))},
        {"live jittered beyond tolerance", live, liveSurface(expected, farCaret), requiredWidth,
         Resolution::placementChanged(liveSurface(expected, farCaret))},
        {"live line too narrow for the suggestion", live, liveSurface(expected, narrowLine), requiredWidth,
         Resolution::placementChanged(liveSurface(expected, narrowLine))},
        {"live line narrower but with room", live, liveSurface(expected, roomyLine), requiredWidth,
         Resolution::ready(liveSurface(expected, roomyLine))},
        {"live field lagging", live, lagging, requiredWidth, Resolution::rejected(Rejection::currentSurfaceDraftLaggingExpected)},
        {"live field diverged", live, liveSurface("Thanks for the upx"), requiredWidth,
         Resolution::rejected(Rejection::currentSurfaceDraftDiverged)},
        {"live proof for another draft", liveSurface("Thanks"), live, requiredWidth,
         Resolution::rejected(Rejection::expectedDraftMismatch)},
        // Context revisions.
        {"context revision changed", withContext(live, 4), withContext(live, 5), requiredWidth,
         Resolution::rejected(Rejection::surroundingContextChanged)},
        {"context revision appeared", live, withContext(live, 5), requiredWidth,
         Resolution::rejected(Rejection::surroundingContextChanged)},
        {"context revision unchanged", withContext(live, 5), withContext(live, 5), requiredWidth,
         Resolution::ready(withContext(live, 5))},
        {"fresh read tracks no context", withContext(live, 5), live, requiredWidth, Resolution::ready(live)},
        // Steps before the drafts, first failing one decides.
        {"proof cannot inject", withoutInjection(live), std::nullopt, requiredWidth,
         Resolution::rejected(Rejection::surfaceCannotRender)},
        {"proof has no placement", withPlacement(live, std::nullopt), std::nullopt, requiredWidth,
         Resolution::rejected(Rejection::surfacePlacementMissing)},
        {"field could not be read", live, std::nullopt, requiredWidth, Resolution::rejected(Rejection::currentSurfaceMissing)},
        {"another field", live, withoutInjection(withSurfaceID(live, "slack:3f2b")), requiredWidth,
         Resolution::rejected(Rejection::wrongSurface)},
        {"field cannot inject", live, withoutInjection(withContext(live, std::nullopt)), requiredWidth,
         Resolution::rejected(Rejection::surfaceCannotRender)},
        {"field has no placement", live, withPlacement(liveSurface("other"), std::nullopt), requiredWidth,
         Resolution::rejected(Rejection::surfacePlacementMissing)},

        // A projected proof: the app has caught up, or still lags behind it.
        {"projected caught up", projection(), liveSurface(expected, advanced(7)), requiredWidth,
         Resolution::ready(liveSurface(expected, advanced(7)))},
        {"projected caught up at a stale caret", projection(), liveSurface(expected), requiredWidth,
         Resolution::placementChanged(liveSurface(expected))},
        {"projected lagging at the base draft", projection(), lagging, requiredWidth, Resolution::ready(projection())},
        {"projected lagging jittered within 0.25", projection(),
         liveSurface(baseDraft, jittered(basePlacement(), [](auto& p) { p.caretRect.y += 0.25; p.composeFrame.width -= 0.25; })),
         requiredWidth, Resolution::ready(projection())},
        {"projected lagging caret moved down", projection(),
         liveSurface(baseDraft, jittered(basePlacement(), [](auto& p) { p.caretRect.y += 0.5; })), requiredWidth,
         Resolution::rejected(Rejection::placementChangedRequiresRefit)},
        {"projected lagging frame moved", projection(),
         liveSurface(baseDraft, jittered(basePlacement(), [](auto& p) { p.composeFrame.x += 1; })), requiredWidth,
         Resolution::rejected(Rejection::placementChangedRequiresRefit)},
        {"projected lagging line end moved", projection(),
         liveSurface(baseDraft, jittered(basePlacement(), [](auto& p) { p.remainingInlineWidth += 1; })), requiredWidth,
         Resolution::rejected(Rejection::placementChangedRequiresRefit)},
        {"projected lagging font size changed", projection(),
         liveSurface(baseDraft, jittered(basePlacement(), [](auto& p) { p.fontSize = 13.0625; })), requiredWidth,
         Resolution::rejected(Rejection::placementChangedRequiresRefit)},
        {"projected lagging, suggestion wider than the projected line", projection(), lagging, 293.75,
         Resolution::rejected(Rejection::placementChangedRequiresRefit)},
        {"projected lagging, NaN width", projection(), lagging, std::numeric_limits<double>::quiet_NaN(),
         Resolution::rejected(Rejection::placementChangedRequiresRefit)},
        {"projected lagging behind its base", projection(), liveSurface("Thanks for the "), requiredWidth,
         Resolution::rejected(Rejection::currentSurfaceDraftLaggingExpected)},
        {"projected field diverged", projection(), liveSurface("Thanks for thx"), requiredWidth,
         Resolution::rejected(Rejection::currentSurfaceDraftDiverged)},
        {"projected field ran past the projection", projection(), liveSurface(expected + "a"), requiredWidth,
         Resolution::rejected(Rejection::currentSurfaceDraftDiverged)},
        {"projection of another draft", projectedSurface("Thanks for the upx", baseDraft, advanced(7)), lagging,
         requiredWidth, Resolution::rejected(Rejection::projectedDraftMismatch)},
        {"projection without base", withBase(projection(), std::nullopt), lagging, requiredWidth,
         Resolution::rejected(Rejection::projectedSurfaceProofMissing)},
        {"projection with empty base", withBase(projection(), ""), lagging, requiredWidth,
         Resolution::rejected(Rejection::projectedSurfaceProofMissing)},
        {"projection not extending its base", withBase(projection(), "Hello"), lagging, requiredWidth,
         Resolution::rejected(Rejection::projectedSurfaceProofMissing)},
        {"projection with context revision changed", withContext(projection(), 4), withContext(lagging, 5),
         requiredWidth, Resolution::rejected(Rejection::surroundingContextChanged)},
    };
}

TEST(SuggestionRenderProofResolver, Resolve) {
    for (const RenderCase& c : renderCases()) {
        EXPECT_EQ(SuggestionRenderProofResolver::resolve(c.proof, expected, c.current, c.width), c.resolution) << c.label;
    }
    // Drafts compare as bytes: a field whose draft differs only in normalization has diverged.
    EXPECT_EQ(SuggestionRenderProofResolver::resolve(liveSurface("caf\u00E9"), "caf\u00E9", liveSurface("cafe\u0301"),
                                                     requiredWidth),
              Resolution::rejected(Rejection::currentSurfaceDraftDiverged));
    EXPECT_EQ(SuggestionRenderProofResolver::resolve(liveSurface("cafe\u0301"), "caf\u00E9", liveSurface("caf\u00E9"),
                                                     requiredWidth),
              Resolution::rejected(Rejection::expectedDraftMismatch));
}

TEST(SuggestionRenderProofResolver, CurrentSurfaceDraftRejection) {
    EXPECT_EQ(SuggestionRenderProofResolver::currentSurfaceDraftRejection("Thanks", ""),
              Rejection::currentSurfaceDraftLaggingExpected);
    EXPECT_EQ(SuggestionRenderProofResolver::currentSurfaceDraftRejection("Thanks", "Than"),
              Rejection::currentSurfaceDraftLaggingExpected);
    EXPECT_EQ(SuggestionRenderProofResolver::currentSurfaceDraftRejection("Thanks", "Thanks"),
              Rejection::currentSurfaceDraftDiverged);
    EXPECT_EQ(SuggestionRenderProofResolver::currentSurfaceDraftRejection("caf\u00E9", "cafe"),
              Rejection::currentSurfaceDraftDiverged);
}

struct InjectCase {
    const char* label;
    SuggestionSurfaceState live;
    SuggestionSurfaceState current;
    SuggestionSurfaceState rendered;
    bool canInject;
};

std::vector<InjectCase> injectCases() {
    const auto live = liveSurface(expected);
    // Earlier Tabs moved the field on from the draft the suggestion was rendered against.
    const auto renderedEarlier = liveSurface("Thanks for the");
    const auto near = jittered(basePlacement(), [](auto& p) { p.caretRect.x += 3; });
    const auto far = jittered(basePlacement(), [](auto& p) { p.caretRect.x += 5; });
    // A one-letter projection whose caret stays within the injection tolerance of the live one.
    const auto projected = projection(3);
    const auto lagging = liveSurface(baseDraft);
    return {
        {"live all equal", live, live, live, true},
        {"live rendered against an earlier draft", live, live, renderedEarlier, true},
        {"live field changed", liveSurface("Thanks for the upx"), live, live, false},
        {"live field jittered within tolerance", liveSurface(expected, near), live, live, true},
        {"live field jittered beyond tolerance", liveSurface(expected, far), live, live, false},
        {"live field without placement", withPlacement(live, std::nullopt), live, live, false},
        {"live proof without placement", live, withPlacement(live, std::nullopt), live, false},
        {"live field of another surface", withSurfaceID(live, "slack:3f2b"), live, live, false},
        {"live rendered on another surface", live, live, withSurfaceID(live, "slack:3f2b"), false},
        {"live field cannot inject", withoutInjection(live), live, live, false},
        {"live rendered proof cannot inject", live, live, withoutInjection(live), false},
        {"context unchanged", withContext(live, 5), withContext(live, 5), withContext(live, 5), true},
        {"context changed since render", withContext(live, 5), withContext(live, 5), withContext(live, 4), false},
        {"context untracked by rendered proof", withContext(live, 5), withContext(live, 5), live, false},
        {"fresh read tracks no context", live, withContext(live, 5), withContext(live, 4), true},

        {"projected caught up", liveSurface(expected, advanced(3)), projected, projected, true},
        {"projected lagging, rendered against the projection", lagging, projected, projected, true},
        {"projected lagging, rendered before the projection", lagging, projected, liveSurface(baseDraft, advanced(3)),
         true},
        {"projected lagging, rendered against another draft", lagging, projected, liveSurface("Thanks for the ux"),
         false},
        {"projected field behind the base", liveSurface("Thanks for the "), projected, projected, false},
        {"projected field diverged", liveSurface("Thanks for thx"), projected, projected, false},
        {"projected without base", lagging, withBase(projected, std::nullopt), projected, false},
        {"projected with empty base", lagging, withBase(projected, ""), projected, false},
        {"projected field without placement", withPlacement(lagging, std::nullopt), projected, projected, false},
        {"projected field cannot inject", withoutInjection(lagging), projected, projected, false},
        {"projected field of another surface", withSurfaceID(lagging, "slack:3f2b"), projected, projected, false},
        {"projected field far from the rendered caret",
         liveSurface(baseDraft, jittered(basePlacement(), [](auto& p) { p.caretRect.x += 8; })), projected, projected,
         false},
    };
}

TEST(SuggestionInjectionProofResolver, CanInject) {
    for (const InjectCase& c : injectCases()) {
        EXPECT_EQ(SuggestionInjectionProofResolver::canInject(c.live, c.current, c.rendered,
                                                              SuggestionInjectionPlacementCompatibility::isCompatible),
                  c.canInject)
            << c.label;
    }
}

TEST(SuggestionInjectionProofResolver, UsesTheGivenPlacementTest) {
    const auto live = liveSurface(expected);
    int calls = 0;
    const auto refuseAll = [&](const SuggestionPlacement&, const SuggestionPlacement&) {
        ++calls;
        return false;
    };
    EXPECT_FALSE(SuggestionInjectionProofResolver::canInject(live, live, live, refuseAll));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(SuggestionInjectionProofResolver::canInject(live, live, live, nullptr));
}

}  // namespace
}  // namespace corvaline
