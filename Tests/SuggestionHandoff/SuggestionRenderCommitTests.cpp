#include "SuggestionHandoff/SuggestionRenderCommit.h"

#include <memory>

#include <gtest/gtest.h>

#include "Tests/SuggestionHandoff/HandoffFixtures.h"
#include "SuggestionHandoff/SuggestionDisplayCommand.h"
#include "SuggestionHandoff/SuggestionInjectionResult.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace testing_fixtures;

struct CommitProbe {
    int showHandlerCalls = 0;
    int rejectHandlerCalls = 0;
    int placementHandlerCalls = 0;
    int physicalShows = 0;
    int physicalClears = 0;
    std::shared_ptr<SuggestionRenderCommit> commit;

    CommitProbe() {
        commit = std::make_shared<SuggestionRenderCommit>(
            [this](const SuggestionSurfaceState& proof, const auto& physicalShow, const auto&) {
                ++showHandlerCalls;
                return physicalShow() ? SuggestionRenderResult::rendered(proof) : SuggestionRenderResult::rejected();
            },
            [this](const SuggestionRenderRejectionReason& reason, const auto& physicalClear) {
                ++rejectHandlerCalls;
                physicalClear();
                return SuggestionRenderResult::rejected(reason);
            },
            [this](const SuggestionSurfaceState& proof, const auto& physicalClear) {
                ++placementHandlerCalls;
                physicalClear();
                return SuggestionRenderResult::placementChanged(proof);
            });
    }

    SuggestionRenderResult show() {
        return commit->show(
            liveSurface("d"), [this] { return ++physicalShows > 0; }, [] {});
    }
    SuggestionRenderResult reject() {
        return commit->reject(SuggestionRenderRejectionReason::overlayRejected(), [this] { ++physicalClears; });
    }
    SuggestionRenderResult reportPlacementChange() {
        return commit->reportPlacementChange(liveSurface("d"), [this] { ++physicalClears; });
    }
};

TEST(SuggestionRenderCommit, ActsOnceWhicheverOperationComesSecond) {
    const auto cancelled = SuggestionRenderResult::cancelledBeforeCommit();
    {
        CommitProbe probe;
        EXPECT_FALSE(probe.commit->wasConsumed());
        EXPECT_TRUE(probe.show().rendered());
        EXPECT_TRUE(probe.commit->wasConsumed());
        EXPECT_EQ(probe.show(), cancelled);
        EXPECT_EQ(probe.reject(), cancelled);
        EXPECT_EQ(probe.reportPlacementChange(), cancelled);
        EXPECT_EQ(probe.showHandlerCalls, 1);
        EXPECT_EQ(probe.physicalShows, 1);
        EXPECT_EQ(probe.rejectHandlerCalls + probe.placementHandlerCalls + probe.physicalClears, 0);
    }
    {
        CommitProbe probe;
        EXPECT_EQ(probe.reportPlacementChange().changedPlacementSurfaceProof, liveSurface("d"));
        EXPECT_EQ(probe.show(), cancelled);
        EXPECT_EQ(probe.reject(), cancelled);
        EXPECT_EQ(probe.physicalShows, 0);
        EXPECT_EQ(probe.physicalClears, 1);
    }
}

TEST(SuggestionRenderCommit, ACallFromInsideTheHandlerIsAlreadyCancelled) {
    std::shared_ptr<SuggestionRenderCommit> commit;
    std::optional<SuggestionRenderResult> nested;
    int physicalClears = 0;
    commit = std::make_shared<SuggestionRenderCommit>(
        nullptr,
        [&](const SuggestionRenderRejectionReason& reason, const auto&) {
            nested = commit->reject(reason, [&] { ++physicalClears; });
            return SuggestionRenderResult::rejected(reason);
        },
        nullptr);
    const auto result = commit->reject(SuggestionRenderRejectionReason::renderRejected(), [] {});
    EXPECT_EQ(result, SuggestionRenderResult::rejected());
    EXPECT_EQ(nested, SuggestionRenderResult::cancelledBeforeCommit());
    EXPECT_EQ(physicalClears, 0);
}

TEST(SuggestionRenderCommit, HandlerMayDropTheLastReferenceToItsCommit) {
    std::shared_ptr<SuggestionRenderCommit> commit;
    commit = std::make_shared<SuggestionRenderCommit>(
        nullptr, nullptr, [&commit](const SuggestionSurfaceState& proof, const auto&) {
            commit.reset();
            return SuggestionRenderResult::placementChanged(proof);
        });
    const auto result = commit->reportPlacementChange(liveSurface("d"), [] {});
    EXPECT_EQ(result.changedPlacementSurfaceProof, liveSurface("d"));
    EXPECT_EQ(commit, nullptr);
}

TEST(SuggestionClearCommit, ConsumedCommitAnswersFalseWithoutClearing) {
    int handlerCalls = 0;
    int physicalClears = 0;
    SuggestionClearCommit commit([&](const auto& physicalClear) {
        ++handlerCalls;
        physicalClear();
        return true;
    });
    EXPECT_TRUE(commit.perform([&] { ++physicalClears; }));
    EXPECT_FALSE(commit.perform([&] { ++physicalClears; }));
    EXPECT_TRUE(commit.wasConsumed());
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(physicalClears, 1);
}

TEST(SuggestionRenderResult, NamedResultsSetOneFieldEach) {
    const auto rejected = SuggestionRenderResult::rejected();
    EXPECT_EQ(rejected.rejectionReason, SuggestionRenderRejectionReason::renderRejected());
    EXPECT_FALSE(rejected.wasCancelledBeforeCommit);
    EXPECT_FALSE(rejected.rendered());

    const auto cancelled = SuggestionRenderResult::cancelledBeforeCommit();
    EXPECT_TRUE(cancelled.wasCancelledBeforeCommit);
    EXPECT_FALSE(cancelled.renderedSurfaceProof || cancelled.changedPlacementSurfaceProof || cancelled.rejectionReason);

    const auto rendered = SuggestionRenderResult::rendered(liveSurface("d"));
    EXPECT_TRUE(rendered.rendered());
    EXPECT_FALSE(rendered.changedPlacementSurfaceProof || rendered.rejectionReason || rendered.wasCancelledBeforeCommit);
}

TEST(SuggestionRenderRejectionReason, RawValues) {
    using Reason = SuggestionRenderRejectionReason;
    EXPECT_EQ(Reason::renderProof(SuggestionRenderProofRejection::wrongSurface).rawValue(), "renderProof.wrongSurface");
    EXPECT_EQ(Reason::renderProof(SuggestionRenderProofRejection::placementChangedRequiresRefit).rawValue(),
              "renderProof.placementChangedRequiresRefit");
    EXPECT_EQ(Reason::surfaceIDMismatch().rawValue(), "surfaceIDMismatch");
    EXPECT_EQ(Reason::supersededRenderClearedPriorDisplay().rawValue(), "supersededRenderClearedPriorDisplay");
    EXPECT_EQ(Reason::inputReplayRequiredClear().rawValue(), "inputReplayRequiredClear");

    EXPECT_EQ(suggestionRenderProofRejection("currentSurfaceDraftLaggingExpected"),
              SuggestionRenderProofRejection::currentSurfaceDraftLaggingExpected);
    EXPECT_EQ(suggestionRenderProofRejection("renderProof.wrongSurface"), std::nullopt);
    EXPECT_EQ(suggestionClearOutcome("deferredForPhysicalInput"), SuggestionClearOutcome::deferredForPhysicalInput);
    EXPECT_EQ(suggestionClearOutcome("Cleared"), std::nullopt);
    EXPECT_TRUE(didClear(SuggestionClearOutcome::cleared));
    EXPECT_FALSE(didClear(SuggestionClearOutcome::notCommitted));
    EXPECT_FALSE(didClear(SuggestionClearOutcome::deferredForPhysicalInput));
}

TEST(SuggestionInjectionResult, ConstructorsNormalise) {
    struct Case {
        SuggestionInjectionResult result;
        bool attempted, posted, succeeded;
        std::string_view reason, completionKind;
    };
    const Case cases[] = {
        {SuggestionInjectionResult(false, false, true, ""), true, true, true, "unknown", "posted"},
        {SuggestionInjectionResult(false, true, false, "typedPrefix"), true, true, false, "typedPrefix",
         "postedThenFailed"},
        {SuggestionInjectionResult::posted("typed", {{"bytes", "4"}}), true, true, true, "typed", "posted"},
        {SuggestionInjectionResult::notAttempted(""), false, false, false, "unknown", "notAttempted"},
        {SuggestionInjectionResult::failedBeforePosting("staleSurface", false), false, false, false, "staleSurface",
         "notAttempted"},
        {SuggestionInjectionResult::failedBeforePosting("eventRefused", true), true, false, false, "eventRefused",
         "attemptedBeforePostFailed"},
        {SuggestionInjectionResult::failedAfterPosting("stopped"), true, true, false, "stopped", "postedThenFailed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(c.result.attempted(), c.attempted);
        EXPECT_EQ(c.result.posted(), c.posted);
        EXPECT_EQ(c.result.succeeded(), c.succeeded);
        EXPECT_EQ(c.result.reason(), c.reason);
        EXPECT_EQ(c.result.completionKind(), c.completionKind);
    }
    EXPECT_EQ(SuggestionInjectionResult::posted("typed", {{"a", "b"}}), SuggestionInjectionResult::posted("typed"));
    EXPECT_NE(SuggestionInjectionResult::posted("typed"), SuggestionInjectionResult::posted("pasted"));
}

TEST(SuggestionDisplayApplyOutcome, CarriedInteractionsTakePart) {
    const auto dismiss = SuggestionDisplayApplyOutcome::resolved(SuggestionInteraction::dismiss("slack:3f2a", 7));
    EXPECT_EQ(dismiss, SuggestionDisplayApplyOutcome::resolved(SuggestionInteraction::dismiss("slack:3f2a", 7)));
    EXPECT_NE(dismiss, SuggestionDisplayApplyOutcome::resolved(SuggestionInteraction::dismiss("slack:3f2a", 8)));
    EXPECT_NE(SuggestionDisplayApplyOutcome::unchanged(), SuggestionDisplayApplyOutcome::deferredForAcceptance());
    EXPECT_EQ(SuggestionDisplayCommand::show(plan(SuggestionAcceptanceDispatchReadiness::ready)),
              SuggestionDisplayCommand::show(plan(SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof)));
    EXPECT_NE(SuggestionDisplayCommand::unchanged(), SuggestionDisplayCommand::clear());
}

}  // namespace
}  // namespace corvaline
