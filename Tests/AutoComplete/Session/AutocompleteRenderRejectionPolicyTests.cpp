#include "AutoComplete/Policy/AutocompleteRenderRejectionPolicy.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Recovery = AutocompleteRenderRejectionRecovery;
using Rejection = SuggestionRenderProofRejection;
using Reason = SuggestionRenderRejectionReason;

TEST(AutocompleteRenderRejectionPolicy, RenderProofRejections) {
    const std::vector<std::pair<Rejection, Recovery>> table = {
        {Rejection::currentSurfaceMissing, Recovery::surfaceSettling},
        {Rejection::wrongSurface, Recovery::definitiveContradiction},
        {Rejection::surfaceCannotRender, Recovery::surfaceSettling},
        {Rejection::surfacePlacementMissing, Recovery::surfaceSettling},
        {Rejection::expectedDraftMismatch, Recovery::definitiveContradiction},
        {Rejection::projectedDraftMismatch, Recovery::definitiveContradiction},
        {Rejection::projectedSurfaceProofMissing, Recovery::definitiveContradiction},
        {Rejection::currentSurfaceDraftLaggingExpected, Recovery::surfaceSettling},
        {Rejection::currentSurfaceDraftDiverged, Recovery::definitiveContradiction},
        {Rejection::surroundingContextChanged, Recovery::definitiveContradiction},
        {Rejection::placementChangedRequiresRefit, Recovery::requiresRefit},
    };
    for (const auto& [rejection, recovery] : table) {
        EXPECT_EQ(AutocompleteRenderRejectionPolicy::recovery(rejection), recovery) << name(rejection);
        // Carried by a render-proof reason, the same answer.
        EXPECT_EQ(AutocompleteRenderRejectionPolicy::recovery(Reason::renderProof(rejection)), recovery) << name(rejection);
    }
}

TEST(AutocompleteRenderRejectionPolicy, RejectionReasonsOfTheirOwn) {
    const std::vector<std::pair<Reason, Recovery>> table = {
        {Reason::surfaceIDMismatch(), Recovery::definitiveContradiction},
        {Reason::revisionMismatch(), Recovery::definitiveContradiction},
        {Reason::expectedDraftMismatch(), Recovery::definitiveContradiction},
        {Reason::missingPlacement(), Recovery::surfaceSettling},
        {Reason::cannotInject(), Recovery::surfaceSettling},
        {Reason::renderRejected(), Recovery::definitiveContradiction},
        {Reason::surfaceReadMissing(), Recovery::surfaceSettling},
        {Reason::renderProofRejected(), Recovery::definitiveContradiction},
        {Reason::overlayRejected(), Recovery::definitiveContradiction},
        {Reason::invalidRenderedSurfaceProof(), Recovery::definitiveContradiction},
        {Reason::supersededRenderClearedPriorDisplay(), Recovery::surfaceSettling},
        {Reason::inputReplayRequiredClear(), Recovery::surfaceSettling},
    };
    for (const auto& [reason, recovery] : table) {
        EXPECT_EQ(AutocompleteRenderRejectionPolicy::recovery(reason), recovery) << reason.rawValue();
    }
}

TEST(AutocompleteRenderRejectionPolicy, RecoveriesUseTheirCaseNames) {
    for (Recovery recovery : {Recovery::surfaceSettling, Recovery::requiresRefit, Recovery::definitiveContradiction}) {
        EXPECT_EQ(autocompleteRenderRejectionRecovery(name(recovery)), recovery);
    }
    EXPECT_EQ(name(Recovery::requiresRefit), "requiresRefit");
    EXPECT_EQ(autocompleteRenderRejectionRecovery("refit"), std::nullopt);
}

}  // namespace
}  // namespace corvaline
