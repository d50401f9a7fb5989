#include <gtest/gtest.h>

#include <limits>

#include "Tests/AutoComplete/AutocompleteTestSupport.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteSession.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Session = AutocompleteSession;
using testing::decisionNames;
using testing::handoffPlan;
using testing::makeSession;
using testing::readySurface;

// An active suggestion on surface "a" whose display `displayID` is rendered.
Session::ActiveSuggestion renderedActive(uint64_t displayID = 3) {
    Session::ActiveSuggestion active{.opportunityID = AutocompleteOpportunityID::sessionGenerated(40),
                                     .surfaceID = "a",
                                     .displayID = displayID};
    active.renderedDisplayPlan = Session::DisplayPlan{.displayID = displayID, .surfaceID = "a"};
    return active;
}

TEST(AutocompleteSessionLifecycleTest, FreshSessionIsIdleAndEveryIdentifierStartsAtOne) {
    Session session = makeSession();
    EXPECT_FALSE(session.hasContextSensitiveWork());
    EXPECT_EQ(session.currentSurfaceID(), std::nullopt);
    EXPECT_EQ(session.surfaceRefreshCoordinator.textMutationLaggingReadRetryLimit, 12);
    EXPECT_EQ(session.surfaceRefreshCoordinator.missingTextMutationReadRecoveryRetryLimit, 8);
    EXPECT_EQ(session.surfaceRefreshCoordinator.placementLaggingReadRetryLimit, 24);
    EXPECT_EQ(session.surfaceRefreshCoordinator.geometryStabilityRetryLimit, 4);
    EXPECT_EQ(session.surfaceRefreshCoordinator.postResolutionStaleReadRetryLimit, 4);
    EXPECT_EQ(session.surfaceRefreshCoordinator.staleDraftHistoryLimitPerSurface, 12);
    EXPECT_EQ(session.surfaceRefreshCoordinator.staleDraftHistorySurfaceLimit, 3);

    EXPECT_EQ(session.takeRequestID(), 1u);
    EXPECT_EQ(session.takeDisplayID(), 1u);
    EXPECT_EQ(session.beginPhysicalDisplayClear(std::nullopt), AutocompleteDisplayOperationID{1});
    EXPECT_EQ(session.requireFullContextRecovery("a").id, 1u);
    EXPECT_EQ(session.makeOpportunityID(), AutocompleteOpportunityID::sessionGenerated(1));
    EXPECT_EQ(session.makeOpportunityID(), AutocompleteOpportunityID::sessionGenerated(2));
}

TEST(AutocompleteSessionLifecycleTest, WrappingCountersSkipZero) {
    uint64_t counter = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(sessionrules::takeWrapping(counter), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(sessionrules::takeWrapping(counter), 1u);
    EXPECT_EQ(sessionrules::takeWrapping(counter), 2u);
    counter = 0;
    EXPECT_EQ(sessionrules::takeWrapping(counter), 1u);
    EXPECT_EQ(counter, 2u);
}

TEST(AutocompleteSessionLifecycleTest, NotedOpportunityTagsEveryIdentifierWithoutAdvancingTheCounter) {
    Session session = makeSession();
    const SuggestionOpportunity opportunity{.physicalInputTimestampUptimeNanoseconds = 5};
    session.noteSuggestionOpportunity(opportunity);
    EXPECT_EQ(session.currentSuggestionOpportunity(), opportunity);
    EXPECT_EQ(session.makeOpportunityID(), AutocompleteOpportunityID::physical(opportunity.id));
    EXPECT_EQ(session.makeOpportunityID(), AutocompleteOpportunityID::physical(opportunity.id));
    EXPECT_EQ(session.nextSessionGeneratedOpportunityID, 1u);
}

TEST(AutocompleteSessionLifecycleTest, OneObligationAtATimePerSurface) {
    Session session = makeSession();
    const AutocompleteFullContextRecoveryObligation first = session.requireFullContextRecovery("a");
    EXPECT_EQ(session.requireFullContextRecovery("a"), first);
    const AutocompleteFullContextRecoveryObligation second = session.requireFullContextRecovery("b");
    EXPECT_EQ(second, (AutocompleteFullContextRecoveryObligation{.id = 2, .surfaceID = "b"}));
    EXPECT_EQ(session.fullContextRecoveryObligation, second);

    session.fulfillFullContextRecovery("a");
    EXPECT_EQ(session.fullContextRecoveryObligation, second);
    session.fulfillFullContextRecovery("b");
    EXPECT_EQ(session.fullContextRecoveryObligation, std::nullopt);
    session.requireFullContextRecovery("c");
    session.cancelFullContextRecovery();
    EXPECT_EQ(session.fullContextRecoveryObligation, std::nullopt);
}

TEST(AutocompleteSessionLifecycleTest, PhysicalAcceptanceCopyNeedsAVisibleRenderedDisplay) {
    Session rendered = makeSession();
    rendered.state = Session::State::active(renderedActive());
    Session current = makeSession();
    current.nextRequestID = 9;
    current.nextFullContextRecoveryObligationID = 4;
    current.requireFullContextRecovery("a");
    current.beginPhysicalDisplayClear("a");

    const std::optional<Session> copy = rendered.physicalAcceptanceSession(current);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->state, rendered.state);
    EXPECT_EQ(copy->nextRequestID, 9u);
    EXPECT_EQ(copy->nextPhysicalDisplayOperationID, 2u);
    EXPECT_EQ(copy->nextFullContextRecoveryObligationID, 5u);
    EXPECT_EQ(copy->fullContextRecoveryObligation, current.fullContextRecoveryObligation);
    EXPECT_EQ(copy->physicalDisplayLedger, current.physicalDisplayLedger);

    Session::ActiveSuggestion suspended = renderedActive();
    suspended.displaySuspendedUntilSurfaceProof = true;
    rendered.state = Session::State::active(suspended);
    EXPECT_EQ(rendered.physicalAcceptanceSession(current), std::nullopt);
    Session::ActiveSuggestion unrendered = renderedActive();
    unrendered.renderedDisplayPlan.reset();
    rendered.state = Session::State::active(unrendered);
    EXPECT_EQ(rendered.physicalAcceptanceSession(current), std::nullopt);
}

TEST(AutocompleteSessionLifecycleTest, AdoptingAnAcceptedCopyNeverReissuesAnIdentifier) {
    Session live = makeSession();
    live.state = Session::State::active(renderedActive());
    std::optional<Session> accepted = live.physicalAcceptanceSession(live);
    ASSERT_TRUE(accepted);
    accepted->takeRequestID();
    accepted->takeDisplayID();

    // Meanwhile the live session opens an obligation and records a clear.
    EXPECT_EQ(live.requireFullContextRecovery("a").id, 1u);
    live.beginPhysicalDisplayClear("a");
    live.takeRequestID();
    live.takeRequestID();
    const AutocompletePhysicalDisplayLedger liveLedger = live.physicalDisplayLedger;

    live.adoptCommittedPhysicalAcceptanceState(*accepted);
    EXPECT_EQ(live.state, accepted->state);
    EXPECT_EQ(live.nextRequestID, 3u);
    EXPECT_EQ(live.nextDisplayID, 2u);
    EXPECT_EQ(live.nextPhysicalDisplayOperationID, 2u);
    EXPECT_EQ(live.physicalDisplayLedger, liveLedger);
    // The obligation is the accepted copy's (none), but its identifier is not handed out again.
    EXPECT_EQ(live.fullContextRecoveryObligation, std::nullopt);
    EXPECT_EQ(live.requireFullContextRecovery("a").id, 2u);
}

TEST(AutocompleteSessionLifecycleTest, ResetForgetsTheWorkButKeepsCountersAndLedger) {
    Session session = makeSession();
    session.state = Session::State::active(renderedActive());
    session.noteSuggestionOpportunity(SuggestionOpportunity{});
    session.requireFullContextRecovery("a");
    session.surfaceRefreshCoordinator.pendingPlacementReadiness =
        AutocompleteSurfaceRefreshCoordinator::PendingPlacementReadiness{.surfaceID = "a", .draft = "Hi"};
    session.takeRequestID();
    const SuggestionDisplayPlan plan = handoffPlan(3, "a", 1, "Hi", {" there"});
    const AutocompleteDisplayOperationID show = session.beginPhysicalDisplayShow(plan, readySurface("a", 1, "Hi"), std::nullopt);
    session.receivePhysicalDisplayEvent(AutocompletePhysicalDisplayEvent::showCommitted(show, plan, readySurface("a", 1, "Hi")));

    const AutocompleteSessionUpdate update = session.reset("a", "runtime.reset");
    EXPECT_EQ(update.display, AutocompleteDisplayUpdate::clear());
    EXPECT_EQ(update.modelRequest, std::nullopt);
    EXPECT_EQ(update.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::cancelActiveRequest);
    EXPECT_EQ(update.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_EQ(update.surfaceProof, std::nullopt);
    EXPECT_EQ(update.clearSurfaceID, "a");
    EXPECT_EQ(update.requiredReadScope, AutocompleteReadScope::fullContext);
    EXPECT_EQ(update.tabCapture, AutocompleteTabCaptureUpdate::unavailable());
    EXPECT_EQ(decisionNames(update), (std::vector<std::string>{"session.reset"}));

    EXPECT_FALSE(session.hasContextSensitiveWork());
    EXPECT_EQ(session.currentSuggestionOpportunity(), std::nullopt);
    EXPECT_EQ(session.fullContextRecoveryObligation, std::nullopt);
    EXPECT_EQ(session.surfaceRefreshCoordinator, AutocompleteSurfaceRefreshCoordinator(session.configuration.surfaceSettlementPolicy()));
    EXPECT_EQ(session.takeRequestID(), 2u);
    EXPECT_EQ(session.physicalDisplayLedgerSnapshot().committedDisplayPlan, plan);

    // The cache policy is judged on the state before the reset.
    EXPECT_EQ(session.reset("a", "again").cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache);
    session.state = Session::State::active(renderedActive());
    EXPECT_EQ(session.reset("b", "other").cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache);
    session.state = Session::State::active(renderedActive());
    EXPECT_EQ(session.reset(std::nullopt, "any").cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
}

TEST(AutocompleteSessionLifecycleTest, ShowsAreTaggedWithTheActiveSuggestionsOpportunityOnlyForItsDisplay) {
    Session session = makeSession();
    session.state = Session::State::active(renderedActive(3));

    const AutocompleteDisplayOperationID current =
        session.beginPhysicalDisplayShow(handoffPlan(3, "a", 1, "Hi", {" there"}), readySurface("a", 1, "Hi"), std::nullopt);
    const AutocompleteDisplayOperationID other =
        session.beginPhysicalDisplayShow(handoffPlan(8, "a", 1, "Hi", {" there"}), readySurface("a", 1, "Hi"), std::nullopt);
    const SuggestionOpportunity opportunity{};
    const AutocompleteDisplayOperationID given =
        session.beginPhysicalDisplayShow(handoffPlan(3, "a", 1, "Hi", {" there"}), readySurface("a", 1, "Hi"), opportunity);
    EXPECT_EQ(current, AutocompleteDisplayOperationID{1});
    EXPECT_EQ(other, AutocompleteDisplayOperationID{2});
    EXPECT_EQ(given, AutocompleteDisplayOperationID{3});

    const auto& pending = session.physicalDisplayLedger.pendingOperations;
    using Show = AutocompletePhysicalDisplayLedger::PendingOperation::Show;
    EXPECT_EQ(pending.at(current).as<Show>()->opportunityID, AutocompleteOpportunityID::sessionGenerated(40));
    EXPECT_EQ(pending.at(other).as<Show>()->opportunityID, AutocompleteOpportunityID::sessionGenerated(1));
    EXPECT_EQ(pending.at(given).as<Show>()->opportunityID, AutocompleteOpportunityID::physical(opportunity.id));
    EXPECT_EQ(session.nextSessionGeneratedOpportunityID, 2u);

    session.bootstrapCommittedPhysicalDisplay(handoffPlan(9, "a", 1, "Hi", {" there"}), readySurface("a", 1, "Hi"));
    EXPECT_EQ(session.physicalDisplayLedgerSnapshot().committedOpportunityID, AutocompleteOpportunityID::sessionGenerated(2));
    EXPECT_TRUE(session.physicalDisplayLedger.recentResolutions.empty());
    EXPECT_EQ(session.physicalDisplayLedgerSnapshot().pendingOperationCount, 3);
}

}  // namespace
}  // namespace corvaline
