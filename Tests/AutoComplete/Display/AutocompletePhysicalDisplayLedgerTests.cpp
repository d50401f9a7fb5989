#include <gtest/gtest.h>

#include "Tests/AutoComplete/AutocompleteTestSupport.h"
#include "AutoComplete/Display/AutocompletePhysicalDisplayLedger.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Event = AutocompletePhysicalDisplayEvent;
using Kind = AutocompletePhysicalDisplayResolutionKind;
using testing::handoffPlan;
using testing::readySurface;

AutocompleteDisplayOperationID op(uint64_t value) {
    return {value};
}

const AutocompleteOpportunityID opportunity = AutocompleteOpportunityID::sessionGenerated(7);

// A ledger with plan `displayID` of surface "a" committed by operation `operation`.
AutocompletePhysicalDisplayLedger committedLedger(uint64_t displayID = 1, uint64_t operation = 1) {
    AutocompletePhysicalDisplayLedger ledger;
    const SuggestionDisplayPlan plan = handoffPlan(displayID, "a", 1, "Hi", {" there"});
    ledger.beginShow(op(operation), opportunity, plan, readySurface("a", 1, "Hi"));
    ledger.receive(Event::showCommitted(op(operation), plan, readySurface("a", 1, "Hi")));
    return ledger;
}

TEST(AutocompletePhysicalDisplayLedgerTest, CommittedShowIsReportedByTheSnapshot) {
    const AutocompletePhysicalDisplayLedger ledger = committedLedger();
    const AutocompletePhysicalDisplayLedgerSnapshot snapshot = ledger.snapshot();
    EXPECT_EQ(snapshot.committedDisplayPlan, handoffPlan(1, "a", 1, "Hi", {" there"}));
    EXPECT_EQ(snapshot.committedSurfaceProof, readySurface("a", 1, "Hi"));
    EXPECT_EQ(snapshot.committedOpportunityID, opportunity);
    EXPECT_EQ(snapshot.pendingOperationCount, 0);
    EXPECT_EQ(snapshot.recentResolutions,
              (std::vector<AutocompletePhysicalDisplayResolution>{{op(1), opportunity, 1, Kind::showCommitted}}));
}

TEST(AutocompletePhysicalDisplayLedgerTest, KeepsExactlyTheSixteenNewestResolutions) {
    AutocompletePhysicalDisplayLedger ledger;
    for (uint64_t operation = 1; operation <= 17; ++operation) {
        ledger.beginClear(op(operation), std::nullopt);
        ledger.receive(Event::clearDeferred(op(operation)));
    }
    ASSERT_EQ(ledger.recentResolutions.size(), 16u);
    for (std::size_t index = 0; index < 16; ++index) {
        EXPECT_EQ(ledger.recentResolutions[index].operationID, op(index + 2));
    }
}

TEST(AutocompletePhysicalDisplayLedgerTest, AbsorbsReportsThatDoNotFitTheirOperation) {
    AutocompletePhysicalDisplayLedger ledger = committedLedger();
    const AutocompletePhysicalDisplayLedger committed = ledger;

    // Never begun: nothing changes.
    ledger.receive(Event::clearCommitted(op(9)));
    EXPECT_EQ(ledger, committed);

    // A different plan than requested: the pending show is consumed, nothing recorded.
    ledger.beginShow(op(2), opportunity, handoffPlan(2, "a", 1, "Hi", {" there"}), readySurface("a", 1, "Hi"));
    ledger.receive(Event::showCommitted(op(2), handoffPlan(2, "a", 1, "Hi", {" you"}), readySurface("a", 1, "Hi")));
    EXPECT_EQ(ledger, committed);

    // The wrong family, and a second report of the same operation.
    ledger.beginShow(op(3), opportunity, handoffPlan(3, "a", 1, "Hi", {" there"}), readySurface("a", 1, "Hi"));
    ledger.receive(Event::clearCommitted(op(3)));
    ledger.receive(Event::showRejected(op(3), 3));
    EXPECT_EQ(ledger, committed);

    // A show outcome naming another display.
    ledger.beginShow(op(4), opportunity, handoffPlan(4, "a", 1, "Hi", {" there"}), readySurface("a", 1, "Hi"));
    ledger.receive(Event::showDeferred(op(4), 5));
    EXPECT_EQ(ledger, committed);
}

TEST(AutocompletePhysicalDisplayLedgerTest, RejectedShowOfThePendingPlanClearsAnEarlierCommittedDisplay) {
    AutocompletePhysicalDisplayLedger ledger = committedLedger();
    ledger.beginShow(op(2), opportunity, handoffPlan(2, "a", 1, "Hi", {" you"}), readySurface("a", 1, "Hi"));
    EXPECT_EQ(ledger.snapshot().pendingOperationCount, 1);
    ledger.receive(Event::showRejected(op(2), 2));
    EXPECT_EQ(ledger.committedDisplay, std::nullopt);
    EXPECT_EQ(ledger.recentResolutions.back(), (AutocompletePhysicalDisplayResolution{op(2), opportunity, 2, Kind::showRejected}));

    ledger = committedLedger();
    ledger.beginShow(op(2), opportunity, handoffPlan(2, "a", 1, "Hi", {" you"}), readySurface("a", 1, "Hi"));
    ledger.receive(Event::showDeferred(op(2), 2));
    EXPECT_NE(ledger.committedDisplay, std::nullopt);
    EXPECT_EQ(ledger.recentResolutions.back().kind, Kind::showDeferred);
}

TEST(AutocompletePhysicalDisplayLedgerTest, ClearsRemoveOnlyTheDisplayOfTheirSurface) {
    AutocompletePhysicalDisplayLedger ledger = committedLedger(1);
    ledger.beginClear(op(2), "b");
    ledger.receive(Event::clearCommitted(op(2)));
    EXPECT_NE(ledger.committedDisplay, std::nullopt);
    EXPECT_EQ(ledger.recentResolutions.back(),
              (AutocompletePhysicalDisplayResolution{op(2), std::nullopt, std::nullopt, Kind::clearCommitted}));

    ledger.beginClear(op(3), "a");
    ledger.receive(Event::clearRejected(op(3)));
    EXPECT_NE(ledger.committedDisplay, std::nullopt);
    EXPECT_EQ(ledger.recentResolutions.back(), (AutocompletePhysicalDisplayResolution{op(3), opportunity, 1, Kind::clearRejected}));

    ledger.beginClear(op(4), "a");
    ledger.receive(Event::clearCommitted(op(4)));
    EXPECT_EQ(ledger.committedDisplay, std::nullopt);

    ledger = committedLedger(1);
    ledger.beginClear(op(5), std::nullopt);
    ledger.receive(Event::clearCommitted(op(5)));
    EXPECT_EQ(ledger.committedDisplay, std::nullopt);
    EXPECT_EQ(ledger.recentResolutions.back(), (AutocompletePhysicalDisplayResolution{op(5), opportunity, 1, Kind::clearCommitted}));
}

}  // namespace
}  // namespace corvaline
